// The installer's exchanges with the product's web site: the generic GET with
// retries, the download of the newest setup pack, the success reports and the
// version history.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DownloadHelper.h"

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

// GET of the address (blanks encoded) into the stream, with the given number
// of attempts; an attempt ends after IdleLimitMs without new data and counts
// only when the transfer completed and, with an expected size above 0, the
// body has exactly that size. Whether the last attempt succeeded.
bool HttpGet(THttpClient& client, const std::string& address, TMemoryStream& stream, int attempts,
             TDownloadProgressEvent onProgress, int64_t expectedSize, const THttpTimings& timings = THttpTimings());
// HttpGet into a fresh stream, no progress, no expected size; the body
// (bytes as they are) goes to `text` when one is given.
bool HttpGetText(THttpClient& client, const std::string& address, int attempts, std::string* text,
                 const THttpTimings& timings = THttpTimings());

// Downloads the newest setup pack for the installed version `cvn`, verifies
// it and saves it on the desktop; its path, or empty after telling the user.
std::u16string DownloadLatestPack(TDownloadWindow& window, const std::string& cvn,
                               const TServerSettings& settings = TServerSettings());

// Reports "SuccessfulInstall", "SuccessfulUpdate" or "SuccessfulUnInstall";
// the outcome is ignored.
void NotifyWebSite(THttpClient& http1, const std::string& command, const TServerSettings& settings = TServerSettings());

// Opens the version history in the user's browser.
void OpenVersionHistory(const std::string& cvn, const std::string& languageCode,
                        const TServerSettings& settings = TServerSettings());

// The largest body a request of unknown size may bring.
constexpr int64_t MaxUnknownSizeBody = 64 * 1024 * 1024;
