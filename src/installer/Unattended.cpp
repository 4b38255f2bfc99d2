/*
 * Runs the installation or uninstallation without a window, driven by command-line items.
 * RunUnattended checks the items, settles the destination (a registered folder wins), and hands a
 * TUnattendedWindow to InstallProduct or UninstallProduct. That object answers the procedures'
 * questions from the items and sends status text to a TLog. TUnattendedAnswers installs a
 * message-box handler that logs each text and returns a fixed answer, then restores the earlier
 * handler. The exit code comes from whether the procedure reached CloseWindow.
 */
#include <windows.h>

#include "Unattended.h"

#include <cstdio>
#include <ctime>

#include "CommandLine.h"
#include "HttpClient.h"
#include "ShellIntegration.h"
#include "TSetupWindow.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"

namespace {

// The log: a file (appended, UTF-8) or standard error; one line per message
// with the local time in front.
class TLog {
public:
  explicit TLog(const std::u16string& fileName) : FFileName(fileName) {}

  void Write(const std::string& text) { Write(AnsiToWide(text)); }
  void Write(const std::u16string& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    // The stamp of a four-digit year takes 20 characters with its trailing space, well inside the
    // 32-byte buffer.
    std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    std::string line = WideToUtf8(text);
    // Line breaks inside a message become spaces, so every message stays on a single log line.
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    line = stamp + line + "\r\n";
    // The log file is opened for each line and owned here; standard error
    // is borrowed.
    TKernelHandle file;
    HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    // With no log item the name is empty and the line goes to standard error; a file that cannot
    // be opened gives an invalid handle, and the line is dropped.
    if (!FFileName.empty()) {
      // OPEN_ALWAYS creates the file on first use, FILE_APPEND_DATA puts every write at its end,
      // and FILE_SHARE_READ lets others read it meanwhile.
      file.Reset(CreateFileW(W(LongPath(FFileName)), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
      out = file.Get();
    }
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
    DWORD done = 0;
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
  }

private:
  std::u16string FFileName;
};

// The main window's part, without a window.
class TUnattendedWindow : public TSetupWindow {
public:
  // `registered` tells whether an installed product was found; it is reported as the read-only
  // state of the destination.
  TUnattendedWindow(TLog& log, std::u16string destination, bool registered, std::u16string source, bool download)
      : FLog(log),
        FHttp(nullptr),
        FDestination(std::move(destination)),
        FRegistered(registered),
        FSource(std::move(source)),
        FDownload(download) {}

  HWND Handle() const override { return nullptr; }
  THttpClient& HTTP1() override { return FHttp; }
  TMemoryStream& DownloadStream() override { return FDownloadStream; }
  void ShowStatus(const std::string& text) override { FLog.Write(text); }
  void SetProgressPosition(int64_t, bool) override {}
  void DownloadProgress(TDownloadHelper&, int64_t, int64_t) override {}
  std::u16string DestinationText() override { return FDestination; }
  bool DestinationReadOnly() override { return FRegistered; }
  std::u16string SourceText() override { return FSource; }
  void SetSourceText(const std::u16string& text) override { FSource = text; }
  bool DownloadChosen() override { return FDownload; }
  // The accept item is checked by RunUnattended before installing, so the procedures find the
  // licence accepted.
  bool Accepted() override { return true; }
  void SetInputsEnabled(bool) override {}
  void HideStatus() override {}
  void SetProgressMaximum(int64_t) override {}
  void HideProgress() override {}
  // RunUnattended reads this flag back through Closed to choose between success and failure.
  void CloseWindow() override { FClosed = true; }

  // The procedure reached its end: the window would have closed.
  bool Closed() const { return FClosed; }

private:
  TLog& FLog;
  THttpClient FHttp;
  TMemoryStream FDownloadStream;
  std::u16string FDestination;
  bool FRegistered;
  std::u16string FSource;
  bool FDownload;
  bool FClosed = false;
};

}  // namespace

bool IsUnattended(const TWideStringList& parameters) { return CommandLineItem(parameters, "silent") == "1"; }

int RunUnattended(const TWideStringList& parameters, TProcedureSettings settings) {
  TLog log(CommandLinePath(parameters, "log"));
  const std::string action = CommandLineItem(parameters, "action");
  const bool uninstall = action == "uninstall";
  // Any value other than "0" leaves the product to be started at the end.
  settings.StartProduct = CommandLineItem(parameters, "run") != "0";

  // Set up before any procedure runs so that each message box it raises is answered and logged;
  // the destructor puts back the earlier handler when this function returns.
  const TUnattendedAnswers answers(parameters);

  const std::u16string registered = WithoutTrailingSeparator(RegisteredAppDir().value_or(std::u16string()));
  // Stored and compared without trailing separator, as AppDir is.
  std::u16string destination = WithoutTrailingSeparator(CommandLinePath(parameters, "dst"));
  // With an installed product, a dst naming another folder is refused; dst is compared in its
  // short-path form, ignoring case. An empty or matching dst becomes the registered folder.
  if (!registered.empty()) {
    if (!destination.empty() && CompareTextIgnoringCase(ShortPath(destination), registered) != 0) {
      log.Write(u"dst: the product is installed in \"" + registered + u"\"; update it there or uninstall it first");
      return ueBadItems;
    }
    destination = registered;
  }
  if (destination.empty()) destination = ProgramFilesFolder() + u"\\Veltrim";
  const std::u16string source = CommandLinePath(parameters, "src");
  const bool download = source == u"download";

  // For a download the source starts empty; the procedures may fill it through SetSourceText.
  TUnattendedWindow window(log, destination, !registered.empty(), download ? u"" : source, download);
  if (uninstall) {
    UninstallProduct(window, settings);
  } else {
    // The rule of the Next button.
    if (source.empty()) {
      log.Write("src: give a setup pack (src=PACK) or src=download");
      return ueBadItems;
    }
    // Update mode skips the licence check.
    if (!settings.UpdateMode && CommandLineItem(parameters, "accept") != "1") {
      log.Write("accept: the licence must be accepted (accept=1) to install");
      return ueBadItems;
    }
    InstallProduct(window, settings);
  }
  // A procedure that stopped early, by an error or a declined message box, never closes the window
  // and gives ueFailed.
  const bool done = window.Closed();
  log.Write(done ? u"Veltrim: " + std::u16string(uninstall ? u"uninstalled" : u"installed") + u" (" + destination + u")"
                 : std::u16string(u"Veltrim: the procedure did not complete"));
  return done ? ueSuccess : ueFailed;
}

TWideStringList WithFullPaths(const TWideStringList& parameters) {
  TWideStringList result;
  for (const std::u16string& item : parameters) {
    const size_t equals = item.find(u'=');
    // Items without "=" or with nothing after it pass through unchanged.
    if (equals == std::u16string::npos || equals + 1 == item.size()) {
      result.Add(item);
      continue;
    }
    const std::u16string name = item.substr(0, equals), value = item.substr(equals + 1);
    // Names match ignoring case; src=download keeps its keyword rather than becoming a path.
    const bool path = CompareTextIgnoringCase(name, u"dst") == 0 || CompareTextIgnoringCase(name, u"log") == 0 ||
                      (CompareTextIgnoringCase(name, u"src") == 0 && value != u"download");
    result.Add(path ? name + u"=" + FullPath(value) : item);
  }
  return result;
}

TUnattendedAnswers::TUnattendedAnswers(const TWideStringList& parameters) {
  const bool uninstall = CommandLineItem(parameters, "action") == "uninstall";
  // The handler owns its own TLog built from the log item, and is mutable because Write is not
  // const.
  FPrevious = SetMessageBoxHandler([log = TLog(CommandLinePath(parameters, "log")), uninstall](
                                       HWND, const std::u16string& text, const std::string&, UINT flags) mutable {
    log.Write(text);
    // MB_TYPEMASK keeps only the button set of the flags, so icon and default-button bits do not
    // change the answer.
    switch (flags & MB_TYPEMASK) {
      case MB_YESNO:
      case MB_YESNOCANCEL: return IDNO;
      case MB_RETRYCANCEL: return IDCANCEL;
      case MB_OKCANCEL: return uninstall ? IDOK : IDCANCEL;
      default: return IDOK;
    }
  });
}

// Copying is deleted, so the earlier handler is put back exactly once.
TUnattendedAnswers::~TUnattendedAnswers() { SetMessageBoxHandler(std::move(FPrevious)); }

void WriteUnattendedLog(const TWideStringList& parameters, const std::string& text) {
  // Each call builds a fresh TLog, so the file is opened and closed for this one line.
  TLog(CommandLinePath(parameters, "log")).Write(text);
}

void WriteUnattendedLog(const TWideStringList& parameters, const std::u16string& text) {
  TLog(CommandLinePath(parameters, "log")).Write(text);
}
