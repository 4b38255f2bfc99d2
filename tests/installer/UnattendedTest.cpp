// The unattended mode of the real installer program: exit codes, the log,
// the relaunch from the installation folder.
#include <windows.h>

#include <functional>

#include "InstallerTestSupport.h"
#include "PackBuilder.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/Win32Text.h"
#include "installer/ShellIntegration.h"

namespace {

std::string Installer() { return ExecutableFolder() + "\\VeltrimSetup.exe"; }

// Runs a program with the items and gives its exit code (-1: did not end).
int RunProgram(const std::string& exe, const std::string& items, DWORD timeout = 60000) {
  std::u16string line = AnsiToWide("\"" + exe + "\" " + items);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -2;
  CloseHandle(pi.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, timeout) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

std::string Quoted(const std::string& item) { return "\"" + item + "\""; }

class Unattended : public testing::Test {
protected:
  void SetUp() override {
    CleanRegistration();
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), W(AnsiToWide(Work / "standin.log")));
    Product = Work / "product";
    ForceFolder(Product);
    CopyFileW(W(AnsiToWide(StandIn("Veltrim.exe"))), W(AnsiToWide(Product + "\\Veltrim.exe")), FALSE);
    CopyFileW(W(AnsiToWide(StandIn("PostInstall.exe"))), W(AnsiToWide(Product + "\\PostInstall.exe")), FALSE);
    WriteTestFile(Product + "\\readme.txt", "v1");
    Pack = Work / "VeltrimSetupPack_1.vsp";
    CreatePack(Product, Pack, nullptr);
    Destination = Work / "Program Files\\Veltrim";
    Log = Work / "install.log";
  }
  void TearDown() override {
    CleanRegistration();
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), nullptr);
  }
  std::string InstallItems() const {
    return "silent=1 accept=1 run=0 lang=PL " + Quoted("src=" + Pack) + " " + Quoted("dst=" + Destination) + " " +
           Quoted("log=" + Log);
  }

  TTestFolder Work{"vsil"};
  std::string Product, Pack, Destination, Log;
};

}  // namespace

TEST_F(Unattended, InstallsWithExitCodeZeroAndLogs) {
  ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
  EXPECT_EQ(ReadTestFile(Destination + "\\readme.txt"), "v1");
  EXPECT_NE(ReadTestFile(Log).find("installed"), std::string::npos) << ReadTestFile(Log);
  EXPECT_NE(ReadTestFile(Work / "standin.log").find("PostInstall.exe install"), std::string::npos);
  // run=0: the product was not started.
  EXPECT_EQ(ReadTestFile(Work / "standin.log").find("Veltrim.exe\r\n"), std::string::npos);
}

TEST_F(Unattended, BadOrMissingItemsGiveTwo) {
  const std::string log = Quoted("log=" + Log);
  struct Case {
    const char* what;
    std::string items;
  } cases[] = {
      {"no acceptance", "silent=1 run=0 lang=PL " + Quoted("src=" + Pack) + " " + Quoted("dst=" + Destination) + " " + log},
      {"no source", "silent=1 run=0 accept=1 lang=PL " + Quoted("dst=" + Destination) + " " + log},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(Installer(), c.items), 2) << c.what;
    EXPECT_FALSE(TestFileExists(Destination + "\\readme.txt")) << c.what;
  }
  EXPECT_NE(ReadTestFile(Log).find("accept"), std::string::npos);
}

TEST_F(Unattended, DamagedPackGivesOneAndTheMessage) {
  WriteTestFile(Pack, "not a pack at all");
  EXPECT_EQ(RunProgram(Installer(), InstallItems()), 1);
  EXPECT_NE(ReadTestFile(Log).find("Wskazany pakiet instalacyjny jest uszkodzony."), std::string::npos)
      << ReadTestFile(Log);
}

TEST_F(Unattended, UpdateFromTheInstallationFolderWaitsForItsCopy) {
  ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
  // The product runs its installer from where it is installed.
  const std::string installed = Destination + "\\VeltrimSetup.exe";
  ASSERT_TRUE(CopyFileW(W(AnsiToWide(Installer())), W(AnsiToWide(installed)), FALSE));
  WriteTestFile(Product + "\\readme.txt", "v2");
  CreatePack(Product, Pack, nullptr);
  EXPECT_EQ(RunProgram(installed, "silent=1 action=update run=0 lang=PL cvn=1 " + Quoted("src=" + Pack) + " " +
                                Quoted("log=" + Log)),
            0)
      << ReadTestFile(Log);
  EXPECT_EQ(ReadTestFile(Destination + "\\readme.txt"), "v2");
  // The failure of the copy reaches the caller too.
  WriteTestFile(Pack, "damaged");
  EXPECT_EQ(RunProgram(installed, "silent=1 action=update run=0 lang=PL " + Quoted("src=" + Pack) + " " + Quoted("log=" + Log)),
            1);
}

TEST_F(Unattended, UninstallationFromTheUninstallEntryRemovesEverything) {
  ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
  const std::string installed = Destination + "\\VeltrimSetup.exe";
  ASSERT_TRUE(CopyFileW(W(AnsiToWide(Installer())), W(AnsiToWide(installed)), FALSE));
  ForceFolder(Destination + "\\sub");
  WriteTestFile(Destination + "\\sub\\hidden.dat", "h");
  SetFileAttributesW(W(AnsiToWide(Destination + "\\sub\\hidden.dat")), FILE_ATTRIBUTE_HIDDEN);

  // The first process hands over to its copy in the temporary folder at once.
  EXPECT_EQ(RunProgram(installed, "action=uninstall silent=1 lang=PL " + Quoted("log=" + Log)), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadTestFile(Log).find("uninstalled") != std::string::npos; }))
      << ReadTestFile(Log);
  EXPECT_FALSE(TestFileExists(Destination));
  HKEY key;
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, W(u"Veltrim"), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_FALSE(TestFileExists(ShortcutPath("Common Programs", "Veltrim")));
  // The batch file removes the copy once it has ended, then itself.
  const std::string temp = ShortPath(TempFolder());
  EXPECT_TRUE(WaitFor([&] { return !TestFileExists(temp + "\\VeltrimSetup.exe"); }));
  EXPECT_TRUE(WaitFor([&] { return !TestFileExists(temp + "\\u.bat"); }));
}
