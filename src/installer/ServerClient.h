// The installer's exchanges with the product's web site: the generic GET with
// retries, the download of the newest setup pack, the success reports and the
// version history.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DownloadHelper.h"
#include "odb/PackSignature.h"

class THttpClient;
class TMemoryStream;

// The waits of HttpGet. Production keeps these values; tests may shorten them.
struct THttpTimings {
  int IdleLimitMs = 10000;  // the longest time without new data
  int RetryPauseMs = 3000;  // between attempts
  int PollMs = 20;          // between looks at the client
};

// Where the web site is, how long to wait for it and which pack signers to
// trust. Production uses the build's settings as they are.
struct TServerSettings {
  TServerSettings();
  std::string SiteAddress;                // scheme and host, no trailing "/"
  std::vector<std::string> TrustedKeys;   // raw Ed25519 public keys
  THttpTimings Timings;
};

// Puts this site and these keys in place of the built-in ones for every
// TServerSettings made afterwards. Only the test build of the installer
// calls it (its entry point reads them from its environment); the product's
// entry point never does.
void OverrideDefaultServerSettings(const std::string& site, const std::vector<std::string>& keys,
                                   const THttpTimings& timings);

// What the download needs from the main window.
class TDownloadWindow {
public:
  virtual ~TDownloadWindow() = default;
  // The owner of the message boxes.
  virtual HWND Handle() const = 0;
  // The client for the installer's own requests.
  virtual THttpClient& HTTP1() = 0;
  // The stream that holds a download.
  virtual TMemoryStream& DownloadStream() = 0;
  // Sets the status label, shows it and repaints it at once.
  virtual void ShowStatus(const std::string& text) = 0;
  // Sets the progress bar's position, and shows the bar when asked.
  virtual void SetProgressPosition(int64_t position, bool show) = 0;
  // The download's progress: the bar's maximum becomes the expected size and
  // its position the bytes received; the window is redrawn at once.
  virtual void DownloadProgress(TDownloadHelper& helper, int64_t received, int64_t expected) = 0;
};

// How a request or a download ended. The messages branch on it.
enum class TDownloadError {
  None,
  Connection,        // no answer, a broken or stalled transfer, a body of the wrong size
  HttpStatus,        // the site answered with a status other than 200
  MissingSignature,  // the pack carries no signature
  UntrustedKey,      // the pack is signed by a key this build does not trust
  BadSignature,      // the signature does not match: the pack was altered or damaged on the way
  NoNewerPack,       // the site has nothing newer than the installed version
  BadAnswer,         // the information answer announced an unusable size or file name
  SaveFailed,        // the verified pack could not be written to the desktop
};

// The end of HttpRequest: None, Connection or HttpStatus, and the status of
// the last answer (0 when none came).
struct THttpOutcome {
  TDownloadError Error = TDownloadError::Connection;
  int Status = 0;
  bool Succeeded() const { return Error == TDownloadError::None; }
};

// The end of a pack download: the saved pack's path, empty unless Error is
// None.
struct TPackDownload {
  TDownloadError Error = TDownloadError::Connection;
  int Status = 0;
  std::u16string Path;
};

// The name a downloaded pack is saved under on the desktop, made by the
// installer from the one the site announces (which nobody signs and which
// plain HTTP lets anyone on the way change): every character but letters,
// digits, ".", "_" and "-" becomes "_"; the name begins with
// "VeltrimSetupPack" (put before it when missing) and ends in ".vsp" or
// ".odb" (".vsp" is added otherwise); it is cut to MaxDesktopPackName
// characters. Such a name has no folder part, is no device name and names no
// file that the shell acts on by itself (desktop.ini, a shortcut).
std::string DesktopPackName(const std::string& announcedName);
constexpr size_t MaxDesktopPackName = 120;

// The kind of a pack check's failure (None for a valid signature).
TDownloadError SignatureError(TPackSignatureCheck check);

// GET of the address (blanks encoded) into the stream, with the given number
// of attempts; an attempt ends after IdleLimitMs without new data and counts
// only when the transfer completed with the HTTP status 200 and, with an
// expected size above 0, the body has exactly that size. Whether the last
// attempt succeeded.
bool HttpGet(THttpClient& client, const std::string& address, TMemoryStream& stream, int attempts,
             TDownloadProgressEvent onProgress, int64_t expectedSize, const THttpTimings& timings = THttpTimings());
// An answer counts only with the HTTP status 200: an error page is a failed
// attempt, whatever its body.
THttpOutcome HttpRequest(THttpClient& client, const std::string& address, TMemoryStream& stream, int attempts,
                         TDownloadProgressEvent onProgress, int64_t expectedSize,
                         const THttpTimings& timings = THttpTimings());
// HttpGet into a fresh stream, no progress, no expected size; the body
// (bytes as they are) goes to `text` when one is given.
bool HttpGetText(THttpClient& client, const std::string& address, int attempts, std::string* text,
                 const THttpTimings& timings = THttpTimings());
THttpOutcome HttpRequestText(THttpClient& client, const std::string& address, int attempts, std::string* text,
                             const THttpTimings& timings = THttpTimings());

// Downloads the newest setup pack for the installed version `cvn`, verifies
// it and saves it on the desktop; its path, or empty after telling the user.
// The download stream is emptied at the end.
std::u16string DownloadLatestPack(TDownloadWindow& window, const std::string& cvn,
                               const TServerSettings& settings = TServerSettings());
// The same with the kind of failure. With `keepVerified`, a pack that passed
// the check stays in the window's download stream, so that the caller
// extracts the very bytes that were verified (not the desktop copy, which
// others may change) and then empties the stream.
TPackDownload DownloadVerifiedPack(TDownloadWindow& window, const std::string& cvn, const TServerSettings& settings,
                                   bool keepVerified);

// Reports "SuccessfulInstall", "SuccessfulUpdate" or "SuccessfulUnInstall";
// an answer other than 200 is retried like a failed connection; the outcome
// is ignored.
void NotifyWebSite(THttpClient& http1, const std::string& command, const TServerSettings& settings = TServerSettings());

// Opens the version history in the user's browser.
void OpenVersionHistory(const std::string& cvn, const std::string& languageCode,
                        const TServerSettings& settings = TServerSettings());

// The largest body a request of unknown size may bring.
constexpr int64_t MaxUnknownSizeBody = 64 * 1024 * 1024;
