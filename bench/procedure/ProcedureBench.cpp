// Times an installation with InstallProduct and the stand-in product (the
// programs the installer tests use), then each settings step on its own: the
// uninstall entry, the shortcuts, the product's registration programs and
// the success report to the web site, reachable or not.
//   procedure_bench [SITE-ADDRESS [SILENT-ADDRESS]]
// SITE-ADDRESS is a reachable test site, SILENT-ADDRESS a server that takes
// connections and never answers; the report is timed against each and
// against a refused port on loopback. Each time is
// printed with its share of the settings steps, and the report's time
// against the longest wait its limits allow (three attempts of the idle
// limit each and two pauses).
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "InstallerTestSupport.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"
#include "installer/HttpClient.h"
#include "installer/Procedures.h"
#include "installer/ServerClient.h"
#include "installer/ShellIntegration.h"
#include "installer/TSetupWindow.h"
#include "odb/SetupPack.h"

namespace {

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

double Timed(const std::function<void()>& step) {
  const double start = Now();
  step();
  return Now() - start;
}

// The main window's part: no window, statuses noted with their times.
class TBenchWindow : public TSetupWindow {
public:
  TBenchWindow(std::u16string destination, std::u16string source)
      : Destination(std::move(destination)), Source(std::move(source)), FHttp(nullptr) {}

  HWND Handle() const override { return nullptr; }
  THttpClient& HTTP1() override { return FHttp; }
  TMemoryStream& DownloadStream() override { return FStream; }
  void ShowStatus(const std::string& text) override { Statuses.push_back({text, Now()}); }
  void SetProgressPosition(int64_t, bool) override {}
  void DownloadProgress(TDownloadHelper&, int64_t, int64_t) override {}
  std::u16string DestinationText() override { return Destination; }
  bool DestinationReadOnly() override { return false; }
  std::u16string SourceText() override { return Source; }
  void SetSourceText(const std::u16string& text) override { Source = text; }
  bool DownloadChosen() override { return false; }
  bool Accepted() override { return true; }
  void SetInputsEnabled(bool) override {}
  void HideStatus() override {}
  void SetProgressMaximum(int64_t) override {}
  void HideProgress() override {}
  void CloseWindow() override { Closed = true; }

  std::u16string Destination, Source;
  bool Closed = false;
  std::vector<std::pair<std::string, double>> Statuses;

private:
  THttpClient FHttp;
  TMemoryStream FStream;
};

std::u16string Quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

struct TSite {
  const char* Name;
  std::string Address;
};

}  // namespace

int main(int argc, char** argv) {
  // A warning never waits for a click: its text is printed instead.
  SetMessageBoxHandler([](HWND, const std::u16string& text, const std::string&, UINT) {
    std::printf("message box: %s\n", WideToAnsi(text).c_str());
    return IDOK;
  });
  std::vector<TSite> sites;
  if (argc > 1) sites.push_back({"reachable test site", argv[1]});
  sites.push_back({"refused port on loopback", "http://127.0.0.1:9"});
  if (argc > 2) sites.push_back({"server that never answers", argv[2]});

  const std::u16string work = TempFolder() + u"\\veltrim-procedure-bench-" + AnsiToWide(std::to_string(GetCurrentProcessId()));
  const std::u16string version = work + u"\\version", destination = work + u"\\Program Files\\Veltrim";
  const std::u16string standIn = NormalPath(ExecutableFolder() + u"\\..\\standin");
  ForceFolder(version);
  ForceFolder(destination);
  for (const char16_t* program : {u"Veltrim.exe", u"PostInstall.exe"}) {
    if (!CopyFileW(W(LongPath(standIn + u"\\" + program)), W(LongPath(version + u"\\" + program)), FALSE)) {
      std::fprintf(stderr, "the stand-in product is not built (%s)\n", WideToAnsi(standIn).c_str());
      return 2;
    }
  }
  const std::u16string pack = work + u"\\VeltrimSetupPack_bench.odb";
  try {
    CreatePack(version, pack, nullptr);
  } catch (...) {
    std::fprintf(stderr, "the pack could not be built\n");
    return 2;
  }
  SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), W(work + u"\\standin.log"));

  TProcedureSettings settings;
  settings.InstallerPath = u"C:\\somewhere\\VeltrimSetup.exe";
  settings.LanguageCode = "EN";
  settings.StartProduct = false;
  const THttpTimings& timings = settings.Server.Timings;
  // The longest a report may wait: three attempts that each end after the
  // idle limit without data, two pauses between them.
  const double reportCeiling = (3.0 * timings.IdleLimitMs + 2.0 * timings.RetryPauseMs) / 1000.0;
  const std::string settingsStatus = "Wprowadzanie ustawie";

  // The whole procedure, with the first site as the web site.
  CleanRegistration();
  settings.Server.SiteAddress = sites.front().Address;
  TBenchWindow window(destination, pack);
  const double begin = Now();
  InstallProduct(window, settings);
  const double end = Now(), whole = end - begin;
  double settingsStart = -1;
  for (const auto& [text, at] : window.Statuses)
    if (text.compare(0, settingsStatus.size(), settingsStatus) == 0) settingsStart = at;
  if (settingsStart < 0 || !window.Closed) {
    std::fprintf(stderr, "the installation did not reach its end\n");
    return 1;
  }
  const double settingsPart = end - settingsStart;
  std::printf("InstallProduct (web site: %s): %.3f s, of which the settings steps %.3f s\n", sites.front().Name,
              whole, settingsPart);

  // The steps one by one, on the installed folder.
  const std::u16string product = destination + u"\\Veltrim.exe";
  struct TStep {
    std::string Name;
    double Seconds;
  };
  std::vector<TStep> steps;
  steps.push_back({"uninstall entry", Timed([&] { WriteUninstallEntry(destination); })});
  steps.push_back({"shortcut in the programs menu", Timed([&] { CreateShortcut(u"Veltrim", product, u"", true, false, false); })});
  steps.push_back({"shortcut on the desktop", Timed([&] { CreateShortcut(u"Veltrim", product, u"", false, true, false); })});
  steps.push_back({"product /unregserver", Timed([&] { RunAndWait(Quoted(product) + u" /unregserver"); })});
  steps.push_back({"product /regserver", Timed([&] { RunAndWait(Quoted(product) + u" /regserver"); })});
  steps.push_back({"PostInstall install", Timed([&] { RunAndWait(Quoted(destination + u"\\PostInstall.exe") + u" install"); })});
  steps.push_back({"associations changed", Timed([] { NotifyAssociationsChanged(); })});
  std::vector<TStep> reports;
  THttpClient client(nullptr);
  for (const TSite& site : sites) {
    TServerSettings server = settings.Server;
    server.SiteAddress = site.Address;
    reports.push_back({std::string("success report, ") + site.Name,
                       Timed([&] { NotifyWebSite(client, "SuccessfulInstall", server); })});
  }
  double local = 0;
  for (const TStep& step : steps) local += step.Seconds;
  const double typical = local + reports.front().Seconds;
  std::printf("settings steps one by one (share of the steps with the %s):\n", sites.front().Name);
  for (const TStep& step : steps)
    std::printf("  %-48s %8.3f s  %5.1f %%\n", step.Name.c_str(), step.Seconds, 100.0 * step.Seconds / typical);
  for (const TStep& report : reports)
    std::printf("  %-48s %8.3f s  %5.1f %%  %.2f of the limits' %.0f s\n", report.Name.c_str(), report.Seconds,
                100.0 * report.Seconds / typical, report.Seconds / reportCeiling, reportCeiling);

  CleanRegistration();
  DeleteFolderContents(work, true);
  RemoveDirectoryW(W(LongPath(work)));
  return 0;
}
