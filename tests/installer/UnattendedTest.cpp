// The unattended mode of the real installer program: exit codes, the log,
// the relaunch from the installation folder.
#include <windows.h>

#include <functional>

#include "InstallerTestSupport.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "installer/ShellIntegration.h"
#include "odb/SetupPack.h"

namespace {

std::u16string Installer() { return ExecutableFolder() + u"\\VeltrimSetup.exe"; }

// Runs a program with the items (from the current folder given, else this
// process's) and gives its exit code (-1: did not end).
int RunProgram(const std::u16string& exe, const std::u16string& items, DWORD timeout = 60000,
               const std::u16string& currentFolder = u"") {
  std::u16string line = u"\"" + exe + u"\" " + items;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr,
                      currentFolder.empty() ? nullptr : W(currentFolder), &si, &pi))
    return -2;
  const TProcessHandles program(pi);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(program.Process.Get(), timeout) == WAIT_OBJECT_0)
    GetExitCodeProcess(program.Process.Get(), &code);
  return static_cast<int>(code);
}

std::u16string Quoted(const std::u16string& item) { return u"\"" + item + u"\""; }

class Unattended : public testing::Test {
protected:
  void SetUp() override {
    CleanRegistration();
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), W(Work / "standin.log"));
    Product = Work / "product";
    ForceFolder(Product);
    CopyFileW(W(StandIn(u"Veltrim.exe")), W(Product + u"\\Veltrim.exe"), FALSE);
    CopyFileW(W(StandIn(u"PostInstall.exe")), W(Product + u"\\PostInstall.exe"), FALSE);
    WriteTestFile(Product + u"\\readme.txt", "v1");
    Pack = Work / "VeltrimSetupPack_1.vsp";
    CreatePack(Product, Pack, nullptr);
    Destination = Work / "Program Files\\Veltrim";
    Log = Work / "install.log";
  }
  void TearDown() override {
    CleanRegistration();
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), nullptr);
  }
  std::u16string UninstallItems() const { return u"action=uninstall silent=1 lang=PL " + Quoted(u"log=" + Log); }
  // The installer as the product's files hold it: the uninstall entry runs it.
  std::u16string Installed() const { return Destination + u"\\VeltrimSetup.exe"; }
  // After a completed uninstallation: no folder, no registration, no copy of
  // the installer or batch file in the temporary folder, no installer
  // running.
  void ExpectNothingLeft() const {
    EXPECT_FALSE(TestFileExists(Destination));
    TRegistryKey key;
    EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, W(u"Veltrim"), 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
    EXPECT_FALSE(TestFileExists(ShortcutPath("Common Programs", u"Veltrim").value()));
    const std::u16string temp = ShortPath(TempFolder());
    EXPECT_FALSE(TestFileExists(temp + u"\\VeltrimSetup.exe"));
    EXPECT_FALSE(TestFileExists(temp + u"\\u.bat"));
    EXPECT_EQ(CountProcesses(u"VeltrimSetup.exe"), 0);
  }
  std::u16string InstallItems() const {
    return u"silent=1 accept=1 run=0 lang=PL " + Quoted(u"src=" + Pack) + u" " + Quoted(u"dst=" + Destination) + u" " +
           Quoted(u"log=" + Log);
  }

  TTestFolder Work{"vsil"};
  std::u16string Product, Pack, Destination, Log;
};

}  // namespace

TEST_F(Unattended, InstallsWithExitCodeZeroAndLogs) {
  ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
  EXPECT_EQ(ReadTestFile(Destination + u"\\readme.txt"), "v1");
  EXPECT_NE(ReadTestFile(Log).find("installed"), std::string::npos) << ReadTestFile(Log);
  EXPECT_NE(ReadTestFile(Work / "standin.log").find("PostInstall.exe install"), std::string::npos);
  // run=0: the product was not started.
  EXPECT_EQ(ReadTestFile(Work / "standin.log").find("Veltrim.exe\r\n"), std::string::npos);
}

TEST_F(Unattended, BadOrMissingItemsGiveTwo) {
  const std::u16string log = Quoted(u"log=" + Log);
  struct Case {
    const char* what;
    std::u16string items;
  } cases[] = {
      {"no acceptance", u"silent=1 run=0 lang=PL " + Quoted(u"src=" + Pack) + u" " + Quoted(u"dst=" + Destination) + u" " + log},
      {"no source", u"silent=1 run=0 accept=1 lang=PL " + Quoted(u"dst=" + Destination) + u" " + log},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(Installer(), c.items), 2) << c.what;
    EXPECT_FALSE(TestFileExists(Destination + u"\\readme.txt")) << c.what;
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
  const std::u16string installed = Destination + u"\\VeltrimSetup.exe";
  ASSERT_TRUE(CopyFileW(W(Installer()), W(installed), FALSE));
  WriteTestFile(Product + u"\\readme.txt", "v2");
  CreatePack(Product, Pack, nullptr);
  EXPECT_EQ(RunProgram(installed, u"silent=1 action=update run=0 lang=PL cvn=1 " + Quoted(u"src=" + Pack) + u" " +
                                Quoted(u"log=" + Log)),
            0)
      << ReadTestFile(Log);
  EXPECT_EQ(ReadTestFile(Destination + u"\\readme.txt"), "v2");
  // The failure of the copy reaches the caller too.
  WriteTestFile(Pack, "damaged");
  EXPECT_EQ(RunProgram(installed, u"silent=1 action=update run=0 lang=PL " + Quoted(u"src=" + Pack) + u" " + Quoted(u"log=" + Log)),
            1);
}

TEST_F(Unattended, UninstallationFromTheUninstallEntryRemovesEverything) {
  ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
  ASSERT_TRUE(CopyFileW(W(Installer()), W(Installed()), FALSE));
  ForceFolder(Destination + u"\\sub");
  WriteTestFile(Destination + u"\\sub\\hidden.dat", "h");
  SetFileAttributesW(W(Destination + u"\\sub\\hidden.dat"), FILE_ATTRIBUTE_HIDDEN);

  // The first process waits for its copy in the temporary folder: when it
  // ends, the uninstallation has ended, and so has the batch file that
  // removes the copy and then itself.
  EXPECT_EQ(RunProgram(Installed(), UninstallItems()), 0) << ReadTestFile(Log);
  EXPECT_NE(ReadTestFile(Log).find("uninstalled"), std::string::npos) << ReadTestFile(Log);
  ExpectNothingLeft();
}

// The started process's own file leaves the folder while its copy
// uninstalls; an uninstallation that does not complete (a file of the
// installation in use) leaves the installation as it was, that file too.
TEST_F(Unattended, AFailedUninstallationKeepsTheStartedInstaller) {
  ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
  ASSERT_TRUE(CopyFileW(W(Installer()), W(Installed()), FALSE));
  const std::string installer = ReadTestFile(Installed());
  {
    const TKernelHandle inUse(CreateFileW(W(Destination + u"\\readme.txt"), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(inUse);
    EXPECT_EQ(RunProgram(Installed(), UninstallItems()), 1) << ReadTestFile(Log);
  }
  EXPECT_TRUE(ReadTestFile(Installed()) == installer) << "the started installer's file is not back";
  EXPECT_EQ(ReadTestFile(Destination + u"\\readme.txt"), "v1");
  EXPECT_EQ(CountProcesses(u"VeltrimSetup.exe"), 0);
}

// A deployment tool uninstalls and installs again at once: each process
// ends with its work, and nothing it leaves running or lying in the
// temporary folder makes the next run fail.
TEST_F(Unattended, UninstallThenInstallAtOnceTenTimes) {
  ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    DeleteFileW(W(Log));
    ASSERT_TRUE(CopyFileW(W(Installer()), W(Installed()), FALSE));
    ASSERT_EQ(RunProgram(Installed(), UninstallItems()), 0) << ReadTestFile(Log);
    ExpectNothingLeft();
    ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
    EXPECT_EQ(ReadTestFile(Destination + u"\\readme.txt"), "v1");
  }
}

// A user in a command prompt inside the installation folder starts the
// uninstallation there: no process of the run keeps a folder of the
// installation as its current folder, so all of it goes.
TEST_F(Unattended, UninstallationStartedInsideTheInstallationFolderRemovesIt) {
  for (const std::u16string& current : {Destination, Destination + u"\\sub"}) {
    SCOPED_TRACE(WideToUtf8(current));
    ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
    ASSERT_TRUE(CopyFileW(W(Installer()), W(Installed()), FALSE));
    ASSERT_TRUE(ForceFolder(Destination + u"\\sub"));
    EXPECT_EQ(RunProgram(Installed(), UninstallItems(), 60000, current), 0) << ReadTestFile(Log);
    ExpectNothingLeft();
  }
}

// The copy works from the temporary folder; relative paths of the items
// still name the files in the caller's current folder.
TEST_F(Unattended, RelativePathsOfTheItemsAreTakenFromTheCallersFolder) {
  ASSERT_EQ(RunProgram(Installer(), InstallItems()), 0) << ReadTestFile(Log);
  ASSERT_TRUE(CopyFileW(W(Installer()), W(Installed()), FALSE));
  WriteTestFile(Product + u"\\readme.txt", "v2");
  CreatePack(Product, Pack, nullptr);
  EXPECT_EQ(RunProgram(Installed(), u"silent=1 action=update run=0 lang=PL cvn=1 src=VeltrimSetupPack_1.vsp log=relative.log",
                       60000, Work.Path()),
            0)
      << ReadTestFile(Work / "relative.log");
  EXPECT_EQ(ReadTestFile(Destination + u"\\readme.txt"), "v2");
  EXPECT_NE(ReadTestFile(Work / "relative.log").find("installed"), std::string::npos);
}
