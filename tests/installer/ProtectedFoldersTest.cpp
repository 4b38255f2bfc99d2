// The folders that no installation may take over and no uninstallation may
// empty, in every spelling, and the uninstallation's own guards: a network
// folder and a folder swapped after the user confirmed it.
#include <windows.h>

#include <functional>

#include "InstallerTestSupport.h"
#include "TestSetupWindow.h"
#include "TestSite.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "installer/Procedures.h"
#include "installer/ProtectedFolders.h"

namespace {

void SetAppDir(const std::u16string& folder) {
  TRegistryKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, W(u"Veltrim"), 0, nullptr, 0, KEY_WRITE, nullptr, key.Receive(), nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key.Get(), W(u"AppDir"), 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * 2));
}

std::u16string ShortForm(const std::u16string& path) {
  char16_t buffer[MAX_PATH + 1] = {};
  const DWORD n = GetShortPathNameW(W(path), W(buffer), MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? std::u16string(buffer, n) : std::u16string();
}

// Under Wine, the Z: spelling of an existing folder (Z: shows the host's
// whole file system there); empty elsewhere.
std::u16string HostDriveSpelling(const std::u16string& path) {
  using TUnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<TUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(W(u"kernel32.dll")), "wine_get_unix_file_name")));
  if (!unixName) return {};
  char* name = unixName(W(LongPath(path)));
  if (!name) return {};
  std::u16string result = u"Z:" + Utf8ToWide(name);
  HeapFree(GetProcessHeap(), 0, name);
  for (char16_t& c : result)
    if (c == u'/') c = u'\\';
  return WithoutTrailingSeparator(result);
}

const std::string RefusedDestinationText = "Wybrany folder nie może być folderem instalacyjnym."_cp;
const std::string MissingAppDirText =
    "Nie można kontynuować odinstalowywania, ponieważ wymagane do tego informacje zostały usunięte wcześniej."_cp;
const std::string RefusedAppDirText =
    "Nie można kontynuować odinstalowywania, ponieważ zapisana ścieżka instalacji wskazuje folder systemowy lub "
    "główny folder dysku."_cp;
const std::string NetworkAppDirText =
    "Nie można kontynuować odinstalowywania, ponieważ zapisana ścieżka instalacji wskazuje folder sieciowy."_cp;
const std::string SwappedFolderText =
    "Odinstalowywanie przerwano, ponieważ folder instalacji został zamieniony po potwierdzeniu."_cp;

// Every test starts and ends without a registered product.
class ProtectedFolders : public testing::Test {
protected:
  void SetUp() override {
    CleanRegistration();
    Settings.InstallerPath = u"C:\\somewhere\\VeltrimSetup.exe";
    Settings.Server.SiteAddress = Site.Address();
    Settings.Server.Timings = TestTimings();
    Settings.LanguageCode = "EN";
  }
  void TearDown() override { CleanRegistration(); }

  // The folder is refused as a destination and as a stored AppDir, and
  // nothing is locked, registered or deleted.
  void ExpectRefused(const std::u16string& folder) {
    const bool refused = IsProtectedFolder(folder);
    EXPECT_TRUE(refused);
    // The procedures would take a folder that is not refused for real:
    // move its files aside, or empty it.
    if (!refused) return;
    {
      TTestWindow window(folder);
      window.Source = Work / "VeltrimSetupPack_x.vsp";
      TMessageBoxRecorder boxes({IDOK});
      InstallProduct(window, Settings);
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].Text, RefusedDestinationText);
      EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
      EXPECT_TRUE(window.InputsEnabled.empty());  // never locked
      EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Veltrim"));
    }
    SetAppDir(folder);
    {
      TTestWindow window(u"");
      TMessageBoxRecorder boxes({IDCANCEL});
      UninstallProduct(window, Settings);
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      // An empty AppDir is a missing one.
      EXPECT_EQ(boxes.Boxes()[0].Text, folder.empty() ? MissingAppDirText : RefusedAppDirText);
      EXPECT_FALSE(window.Closed);
      EXPECT_TRUE(window.InputsEnabled.empty());
    }
    CleanRegistration();
  }

  TTestFolder Work{"vprot"};
  TTestSite Site;
  TProcedureSettings Settings;
};

}  // namespace

TEST_F(ProtectedFolders, RefusedInEverySpelling) {
  const std::u16string windows = ExpandEnvironment(u"%SystemRoot%");
  const std::u16string profile = ExpandEnvironment(u"%USERPROFILE%");
  const std::u16string programFiles = ProgramFilesFolder();
  const std::u16string users = FolderPart(NormalPath(profile));
  ForceFolder(profile + u"\\Documents");
  ForceFolder(u"C:\\users\\Public\\Documents");
  std::vector<std::u16string> refused = {
      // The Windows folder and what is inside it.
      windows, u"C:\\Windows\\Fonts", u"C:\\Windows\\System32\\drivers", u"C:\\Windows\\Veltrim",
      // The profiles, the folder above them, their system folders as a whole.
      users, profile, profile + u"\\Desktop", profile + u"\\Documents", profile + u"\\AppData",
      profile + u"\\AppData\\Roaming", u"C:\\Users\\Public", u"C:\\Users\\Public\\Documents", DesktopFolder(),
      // The programs folder itself, its common files, the common data.
      programFiles, programFiles + u"\\Common Files", ExpandEnvironment(u"%CommonProgramFiles%"),
      ExpandEnvironment(u"%ProgramData%"), u"C:\\ProgramData",
      // Drive roots and relative paths.
      u"C:\\", u"C:", u"C:/", u"D:\\", u"Z:\\", u"relative", u"Veltrim\\x", u"\\Program Files\\Veltrim", u".", u"..",
      u"",
      // Trailing separators, "." and "..", other letter case.
      u"C:\\Windows\\", u"C:\\Windows\\\\", u"C:/Windows/", u"C:\\Users\\.", u"C:\\Users\\Public\\Documents\\",
      programFiles + u"\\", programFiles + u"\\Veltrim\\..", programFiles + u"\\.\\Common Files\\",
      u"C:\\Program Files\\Veltrim\\..\\..\\Windows", u"C:\\Veltrim\\..", u"c:\\WINDOWS", u"C:\\USERS",
      u"c:\\program files", u"C:\\PROGRAM FILES\\COMMON FILES",
      // Extended-length and share forms.
      u"\\\\?\\C:\\Windows", u"\\\\?\\C:\\windows", u"\\\\?\\C:\\", u"\\\\?\\C:\\Program Files",
      u"\\\\?\\c:\\users\\public\\documents", u"\\\\?\\UNC\\server\\share", u"\\\\server\\share",
      u"\\\\server\\share\\",
      // Administrative shares stand for a drive and its folders.
      u"\\\\localhost\\C$\\windows", u"\\\\?\\UNC\\localhost\\C$\\windows", u"\\\\127.0.0.1\\c$\\Windows\\System32",
      u"\\\\localhost\\C$\\Users", u"\\\\localhost\\C$\\Program Files", u"\\\\localhost\\C$\\.",
      u"\\\\server\\ADMIN$\\Fonts", u"//localhost/C$/Windows/",
      // The device namespace reaches any folder.
      u"\\\\.\\C:\\Windows", u"\\\\.\\C:\\Veltrim", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\Windows",
      // The temporary folder.
      ShortPath(TempFolder()), TempFolder()};
  // Short (8.3) names, where the system gives them.
  for (const std::u16string& longName :
       {programFiles, programFiles + u"\\Common Files", ExpandEnvironment(u"%ProgramData%"),
        profile + u"\\Application Data", std::u16string(u"C:\\Users\\Public\\Documents"),
        profile + u"\\Saved Games", ExpandEnvironment(u"%APPDATA%\\Microsoft\\Windows\\Start Menu"),
        windows + u"\\Microsoft.NET"}) {
    const std::u16string shortName = ShortForm(longName);
    if (!shortName.empty() && CompareTextIgnoringCase(shortName, longName) != 0) refused.push_back(shortName);
  }
  // The 8.3 spelling of the programs folder is among them.
  EXPECT_NE(ShortForm(programFiles), programFiles);
  // Under Wine the drive Z: shows the host: the Wine prefix with drive C:
  // in it, the folders that hold it, and the host's own folders.
  const std::u16string hostC = HostDriveSpelling(u"C:\\");
  if (!hostC.empty()) {
    const std::u16string prefix = FolderPart(FolderPart(hostC));  // above dosdevices\c:
    for (const std::u16string& folder :
         {hostC + u"\\windows", hostC + u"\\windows\\Veltrim", prefix + u"\\drive_c\\windows", prefix + u"\\drive_c",
          prefix + u"\\drive_c\\windows\\system32\\Veltrim", prefix + u"\\drive_c\\Program Files", prefix,
          FolderPart(prefix), prefix + u"\\dosdevices", prefix + u"\\.\\", HostDriveSpelling(DesktopFolder()),
          std::u16string(u"Z:\\etc"), std::u16string(u"Z:\\usr"), std::u16string(u"Z:\\usr\\share\\Veltrim"),
          std::u16string(u"Z:\\home"), std::u16string(u"Z:\\var\\lib"), std::u16string(u"Z:\\lib\\Veltrim"),
          std::u16string(u"Z:\\tmp"), std::u16string(u"Z:\\mnt\\disk"), std::u16string(u"z:\\ETC\\."),
          std::u16string(u"Z:\\")})
      refused.push_back(folder);
  }

  for (const std::u16string& folder : refused) {
    SCOPED_TRACE(Utf8(folder));
    ExpectRefused(folder);
  }
  EXPECT_TRUE(TestFileExists(windows + u"\\Fonts"));
  EXPECT_TRUE(TestFileExists(u"C:\\Users\\Public\\Documents"));
}

TEST_F(ProtectedFolders, AFolderThatHoldsOneIsRefused) {
  // None of these is a protected folder itself, a drive or a share: each
  // only holds one.
  const std::u16string appData = ExpandEnvironment(u"%APPDATA%");
  ForceFolder(appData + u"\\Microsoft\\Windows\\Start Menu");
  ForceFolder(appData + u"\\Microsoft\\Windows\\SendTo");
  ForceFolder(appData + u"\\Microsoft\\Windows\\Templates");
  for (const std::u16string& folder :
       {appData + u"\\Microsoft\\Windows", appData + u"\\Microsoft", appData + u"\\Microsoft\\Windows\\",
        ShortForm(appData + u"\\Microsoft\\Windows")}) {
    SCOPED_TRACE(Utf8(folder));
    ExpectRefused(folder);
  }
  // A made-up temporary folder: the folder above it holds it.
  {
    const TTempFolderOverride temp(u"C:\\Data\\Temp");
    SCOPED_TRACE("TEMP=C:\\Data\\Temp");
    ExpectRefused(u"C:\\Data");
    ExpectRefused(u"c:\\data\\");
  }
  EXPECT_FALSE(IsProtectedFolder(u"C:\\Data"));
}

TEST_F(ProtectedFolders, ProductFoldersAreAllowed) {
  const std::u16string programFiles = ProgramFilesFolder();
  // A product folder that exists, directly under the drive's root.
  const std::u16string existing = u"C:\\Veltrim test " + Utf8ToWide(std::to_string(GetCurrentProcessId()));
  ASSERT_TRUE(ForceFolder(existing + u"\\bin"));
  WriteTestFile(existing + u"\\bin\\Veltrim.exe", "a product");
  std::vector<std::u16string> allowed = {
      u"C:\\Program Files\\Veltrim", programFiles + u"\\Veltrim", programFiles + u"\\Common Files Veltrim",
      programFiles + u"\\Veltrim new\\8.0", u"D:\\Apps\\Veltrim", u"C:\\Veltrim", u"C:\\Users Veltrim",
      u"C:\\Windows2\\Veltrim", u"c:\\program files\\Nuvelto\\Veltrim", u"\\\\?\\C:\\Program Files\\Veltrim",
      u"\\\\server\\share\\Veltrim", u"\\\\server\\C$share\\Veltrim", Work / "Program Files\\Veltrim",
      Work / u"Ørsted\\Дизайн", Work / "new\\newer\\Veltrim", existing, existing + u"\\bin",
      ExpandEnvironment(u"%APPDATA%\\Veltrim")};
  // Under Wine: a product folder in the host's folder for add-on programs,
  // and the Z: spelling of a folder on C:.
  const std::u16string hostWork = HostDriveSpelling(Work.Path());
  if (!hostWork.empty()) {
    allowed.push_back(hostWork + u"\\Veltrim");
    allowed.push_back(u"Z:\\opt\\Veltrim");
  }
  for (const std::u16string& folder : allowed) {
    SCOPED_TRACE(Utf8(folder));
    EXPECT_FALSE(IsProtectedFolder(folder));
    EXPECT_FALSE(IsProtectedFolder(folder + u"\\"));
    if (IsNetworkPath(folder)) continue;  // never uninstalled (below)
    // A stored AppDir of such a folder reaches the confirmation, which is
    // cancelled here.
    SetAppDir(folder);
    TTestWindow window(u"");
    TMessageBoxRecorder boxes({IDCANCEL});
    UninstallProduct(window, Settings);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].WideText,
              TestWide("Uwaga, usunięte zostaną wszystkie pliki w ścieżce \""_cp) + folder + u"\".");
    EXPECT_FALSE(window.Closed);
    CleanRegistration();
  }
  EXPECT_EQ(ReadTestFile(existing + u"\\bin\\Veltrim.exe"), "a product");
  DeleteFolderContents(existing, true);
  RemoveDirectoryW(W(existing));
}

TEST_F(ProtectedFolders, ANetworkAppDirIsNeverEmptied) {
  for (const std::u16string& folder : {std::u16string(u"\\\\server\\share\\Veltrim"),
                                       std::u16string(u"\\\\?\\UNC\\server\\share\\Veltrim"),
                                       std::u16string(u"//server/share/Veltrim")}) {
    SCOPED_TRACE(Utf8(folder));
    EXPECT_TRUE(IsNetworkPath(folder));
    SetAppDir(folder);
    TTestWindow window(u"");
    TMessageBoxRecorder boxes({IDCANCEL});
    UninstallProduct(window, Settings);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, NetworkAppDirText);
    EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_FALSE(window.Closed);
    EXPECT_TRUE(window.InputsEnabled.empty());
    CleanRegistration();
  }
  for (const std::u16string& folder : {Work.Path(), std::u16string(u"C:\\Veltrim"), std::u16string(u"relative")})
    EXPECT_FALSE(IsNetworkPath(folder)) << Utf8(folder);
}

TEST_F(ProtectedFolders, AFolderSwappedAfterTheConfirmationIsNotEmptied) {
  // While the confirmation waits, the installation folder is renamed and
  // something else takes its name: a folder of other files, or a link to
  // one.
  const std::u16string temp = Work / "Tmp";
  ASSERT_TRUE(ForceFolder(temp));
  const TTempFolderOverride tempOverride(temp);
  enum class TSwap { Folder, Link };
  const auto swapAndUninstall = [&](TSwap swap) {
    const std::u16string folder = Work / "Veltrim";
    const std::u16string moved = Work / "Veltrim moved";
    const std::u16string other = Work / "other";
    ASSERT_TRUE(ForceFolder(folder));
    WriteTestFile(folder + u"\\Veltrim.exe", "the product");
    ASSERT_TRUE(ForceFolder(other));
    WriteTestFile(other + u"\\precious.txt", "keep me");
    SetAppDir(folder);
    TTestWindow window(u"");
    bool swapped = false;
    window.OnStatus = [&](const std::string&) {
      if (swapped) return;
      swapped = true;
      ASSERT_TRUE(MoveFileW(W(LongPath(folder)), W(LongPath(moved))));
      if (swap == TSwap::Folder) {
        ASSERT_TRUE(MoveFileW(W(LongPath(other)), W(LongPath(folder))));
      } else {
        ASSERT_TRUE(MakeHostSymbolicLink(folder, other));
      }
    };
    TMessageBoxRecorder boxes({IDOK, IDOK});
    UninstallProduct(window, Settings);
    ASSERT_TRUE(swapped);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].Text, SwappedFolderText);
    EXPECT_EQ(boxes.Boxes()[1].Flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_FALSE(window.Closed);
    EXPECT_EQ(window.InputsEnabled, (std::vector<bool>{false, true}));
    // What took the folder's place, and the folder itself, keep their files;
    // the registration stays for another attempt.
    EXPECT_EQ(ReadTestFile(folder + u"\\precious.txt"), "keep me");
    EXPECT_EQ(ReadTestFile(moved + u"\\Veltrim.exe"), "the product");
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), folder);
  };
  {
    SCOPED_TRACE("another folder");
    swapAndUninstall(TSwap::Folder);
  }
  CleanRegistration();
  DeleteFolderContents(Work.Path(), true);
  ASSERT_TRUE(ForceFolder(temp));
  if (!MakeHostSymbolicLink(Work / "link", temp)) GTEST_SKIP() << "the host makes no symbolic links here";
  RemoveLink(Work / "link");
  {
    SCOPED_TRACE("a link to another folder");
    swapAndUninstall(TSwap::Link);
  }
}
