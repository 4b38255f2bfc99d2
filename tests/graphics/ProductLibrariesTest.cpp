// The loaders of the product's libraries when the libraries are absent (they
// never ship with the installer's tests).
#include <windows.h>

#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "graphics/ProductLibraries.h"

TEST(ProductLibrariesTest, MissingMetafileLibraryMakesNoFileAndAsksNothing) {
  TTestFolder folder;
  TMessageBoxRecorder boxes;
  // The product's library takes 8-bit paths.
  const std::string input = WideToAnsi(WriteTestFile(folder / "in.rtf", "{\\rtf1 x}"));
  const std::string output = WideToAnsi(folder / "out.emf");
  EXPECT_FALSE(RtfToMetafile(input, output, 500));
  EXPECT_FALSE(RtfToMetafile(input, output, 500));  // tries again, fails again
  EXPECT_FALSE(TestFileExists(output));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The probe program calls a loader whose library is missing: it must show the
// warning and end with exit code 0 before the loader returns.
TEST(ProductLibrariesTest, MissingEditorOrPdfLibraryWarnsAndEndsTheProcess) {
  for (const char* which : {"pdf", "richedit"}) {
    SCOPED_TRACE(which);
    TTestFolder folder;
    const std::u16string report = folder / "report.txt";
    std::u16string command = u"\"" + ExecutableFolder() + u"\\graphics_library_probe.exe\" " + AnsiToWide(which) +
                             u" \"" + report + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, W(command.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    const TProcessHandles probe(process);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(probe.Process.Get(), 60000));
    DWORD exitCode = 1;
    GetExitCodeProcess(probe.Process.Get(), &exitCode);
    EXPECT_EQ(0u, exitCode);
    const std::string file = std::string(which) == "pdf" ? "Drumvex8.dll" : "Vardelin8.dll";
    const std::string text = ReadTestFile(report);
    const std::string expected = "Nie powiodło się wczytanie biblioteki \"" + file + "\":\r\n";
    EXPECT_EQ(0u, text.find("flags " + std::to_string(MB_OK | MB_ICONWARNING) + "\n" + expected)) << text;
    EXPECT_EQ(std::string::npos, text.find("returned")) << text;
  }
}
