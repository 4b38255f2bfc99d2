#include "ServerClient.h"

#include <shellapi.h>

#include <memory>

#include "HttpClient.h"
#include "PackSignatureFiles.h"
#include "ServerProtocol.h"
#include "Version.h"
#include "classlib/TApplication.h"
#include "classlib/TMemoryStream.h"
#include "common/Cp1250.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Translation.h"
#include "common/Win32Text.h"

namespace {

// One attempt of HttpGet; whether it succeeded. May raise.
bool HttpGetAttempt(THttpClient& client, TMemoryStream& stream, const TDownloadProgressEvent& onProgress,
                    int64_t expectedSize, const THttpTimings& timings) {
  client.Abort();
  auto helper = std::make_unique<TDownloadHelper>(expectedSize, onProgress);
  stream.SetSize(0);
  client.SetRcvdStream(&stream);
  client.OnDocData = [&helper](THttpClient&, const char*, int64_t length) { helper->DocData(length); };
  client.ReceiveLimit = expectedSize > 0 ? expectedSize : MaxUnknownSizeBody;
  bool success = false;
  try {
    client.GetASync();
    DWORD noted = GetTickCount();
    int64_t lastSize = stream.Size();
    while (!client.Ready() && GetTickCount() - noted < static_cast<DWORD>(timings.IdleLimitMs)) {
      Sleep(static_cast<DWORD>(timings.PollMs));
      Application().ProcessMessages();
      if (stream.Size() != lastSize) {
        lastSize = stream.Size();
        noted = GetTickCount();
      }
    }
    success = client.Ready() && client.LastRequestSucceeded() && (expectedSize == 0 || stream.Size() == expectedSize);
  } catch (...) {
    success = false;
  }
  client.Abort();
  client.OnDocData = nullptr;
  client.SetRcvdStream(nullptr);
  return success;
}

void Warn(TDownloadWindow& window, const std::string& text) {
  ShowMessageBoxFor(window.Handle(), text, MB_OK | MB_ICONWARNING);
}

}  // namespace

TServerSettings::TServerSettings() : SiteAddress(WebSiteAddress), TrustedKeys(BuildTrustedPackKeys()) {}

bool HttpGet(THttpClient& client, const std::string& address, TMemoryStream& stream, int attempts,
             TDownloadProgressEvent onProgress, int64_t expectedSize, const THttpTimings& timings) {
  client.SetURL(EncodeBlanks(address));
  bool success = false;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      success = HttpGetAttempt(client, stream, onProgress, expectedSize, timings);
    } catch (...) {
      success = false;
    }
    if (success) break;
    if (attempt < attempts) Sleep(static_cast<DWORD>(timings.RetryPauseMs));
  }
  return success;
}

bool HttpGetText(THttpClient& client, const std::string& address, int attempts, std::string* text,
                 const THttpTimings& timings) {
  TMemoryStream stream;
  if (!HttpGet(client, address, stream, attempts, nullptr, 0, timings)) return false;
  if (text) text->assign(stream.Memory() ? stream.Memory() : "", static_cast<size_t>(stream.Size()));
  return true;
}

std::u16string DownloadLatestPack(TDownloadWindow& window, const std::string& cvn, const TServerSettings& settings) {
  window.ShowStatus(TranslateText("Pobieranie i zapis na pulpicie ..."_cp));
  window.SetProgressPosition(0, true);
  std::u16string result;
  std::string answer;
  THttpClient& client = window.HTTP1();
  if (!HttpGetText(client, PackInfoAddress(settings.SiteAddress, cvn), 3, &answer, settings.Timings) ||
      answer.empty()) {
    Warn(window, TranslateText("Usługa jest niedostępna. Sprawdź połączenie z internetem lub spróbuj ponownie "
                               "później."_cp));
    return result;
  }
  TPackInfo info = ParsePackInfo(answer);
  if (info.Kind == TPackInfo::TKind::NoNewerPack) {
    ShowMessageBoxFor(window.Handle(), TranslateText("Najnowsza z dostępnych wersji jest już zainstalowana."_cp),
                      MB_OK | MB_ICONINFORMATION);
    return result;
  }
  TMemoryStream& stream = window.DownloadStream();
  bool accepted = false;
  if (info.Kind == TPackInfo::TKind::Pack) {
    TDownloadProgressEvent progress = [&window](TDownloadHelper& helper, int64_t received, int64_t expected) {
      window.DownloadProgress(helper, received, expected);
    };
    if (HttpGet(client, PackAddress(settings.SiteAddress, cvn), stream, 3, progress, info.Size, settings.Timings) &&
        CheckPackInMemory(stream, settings.TrustedKeys) == TPackSignatureCheck::Valid) {
      std::u16string path = DesktopFolder() + u"\\" + AnsiToWide(info.FileName);
      if (SaveStreamToFile(stream, path)) {
        result = path;
        accepted = true;
      }
    }
  }
  if (!accepted)
    Warn(window, TranslateText("Nie powiodło się pobieranie pakietu instalacyjnego. Sprawdź połączenie z "
                               "internetem lub spróbuj ponownie później."_cp));
  stream.SetSize(0);
  window.SetProgressPosition(0, false);
  return result;
}

void NotifyWebSite(THttpClient& http1, const std::string& command, const TServerSettings& settings) {
  HttpGetText(http1, ReportAddress(settings.SiteAddress, command), 3, nullptr, settings.Timings);
}

void OpenVersionHistory(const std::string& cvn, const std::string& languageCode, const TServerSettings& settings) {
  std::string address = EncodeBlanks(VersionHistoryAddress(settings.SiteAddress, cvn, languageCode));
  ShellExecuteW(nullptr, W(u"open"), W(AnsiToWide(address)), nullptr, nullptr, SW_SHOWNORMAL);
}
