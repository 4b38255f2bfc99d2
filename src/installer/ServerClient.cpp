/*
 * Fetches answers and setup packs from the web site through the window's HTTP client, and saves
 * checked packs on the desktop. HttpRequest runs HttpGetAttempt up to `attempts` times with a
 * pause between tries, and the text and bool wrappers build on it. DownloadVerifiedPack first asks
 * the site about the installed version, then fetches the pack of the announced size, checks its
 * signature against the settings' trusted keys, and writes it under a cleaned name without
 * overwriting anything it did not write. Each TServerSettings starts from the built-in site and
 * keys, unless OverrideDefaultServerSettings ran before it was built.
 */
#include "ServerClient.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "HttpClient.h"
#include "ServerProtocol.h"
#include "Version.h"
#include "classlib/TApplication.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "odb/PackSignatureFiles.h"

namespace {

// One attempt of HttpGet. May raise.
THttpOutcome HttpGetAttempt(THttpClient& client, TMemoryStream& stream, const TDownloadProgressEvent& onProgress,
                    int64_t expectedSize, const THttpTimings& timings) {
  // Aborting first keeps a request left over from an earlier attempt from writing into the stream
  // that is about to be emptied.
  client.Abort();
  auto helper = std::make_unique<TDownloadHelper>(expectedSize, onProgress);
  stream.SetSize(0);
  client.SetRcvdStream(&stream);
  // The callback refers to `helper` by reference; it is cleared before `helper` is destroyed on
  // return, so no later data event can reach a freed helper.
  client.OnDocData = [&helper](THttpClient&, const char*, int64_t length) { helper->DocData(length); };
  // With a known size the body may not grow past it; with an unknown size, MaxUnknownSizeBody
  // bounds what a wrong or hostile answer can fill memory with.
  client.ReceiveLimit = expectedSize > 0 ? expectedSize : MaxUnknownSizeBody;
  THttpOutcome outcome;
  try {
    client.GetASync();
    // The idle clock restarts whenever the stream grows, so only silence ends the wait, never a
    // slow transfer. With IdleLimitMs 30000, bytes arriving every 10 s keep it going. The unsigned
    // subtraction stays correct when the tick count wraps.
    DWORD noted = GetTickCount();
    int64_t lastSize = stream.Size();
    while (!client.Ready() && GetTickCount() - noted < static_cast<DWORD>(timings.IdleLimitMs)) {
      // The wait between looks is spent moving the transfer on: the pump
      // waits on the connection and reads whatever arrives, for PollMs at
      // most, so the link is never left idle between looks.
      client.Pump(timings.PollMs);
      // Keeps the window painting and the progress bar moving during the wait.
      Application().ProcessMessages();
      if (stream.Size() != lastSize) {
        lastSize = stream.Size();
        noted = GetTickCount();
      }
    }
    const bool completed = client.Ready() && client.LastRequestSucceeded();
    outcome.Status = completed ? client.StatusCode() : 0;
    // Only a finished 200 answer of the expected length counts as None. If 5000 bytes were
    // announced and 4990 arrived, Error keeps THttpOutcome's starting value. An unfinished
    // transfer keeps Status 0.
    if (completed && outcome.Status != 200)
      outcome.Error = TDownloadError::HttpStatus;
    else if (completed && (expectedSize == 0 || stream.Size() == expectedSize))
      outcome.Error = TDownloadError::None;
  } catch (const std::bad_alloc&) {
    // No memory for the transfer: a failed attempt, as a broken connection.
    outcome = THttpOutcome();
  } catch (const std::system_error&) {
    // The transfer's lock failed: a failed attempt.
    outcome = THttpOutcome();
  }
  // The stream and callback are detached so that nothing received after the attempt reaches the
  // stream or the helper.
  client.Abort();
  client.OnDocData = nullptr;
  client.SetRcvdStream(nullptr);
  return outcome;
}

void Warn(TDownloadWindow& window, const std::string& text) {
  ShowMessageBoxFor(window.Handle(), text, MB_OK | MB_ICONWARNING);
}

std::string TwoSentences(const std::string& first, const std::string& second) {
  return TranslateText(first) + "\r\n" + TranslateText(second);
}

// What the user reads when a download fails in the pack's own step.
std::string PackFailureText(TDownloadError error) {
  // Only the two signature faults have texts of their own; any other error gets the generic
  // retry-later text.
  switch (error) {
    case TDownloadError::MissingSignature:
      return TwoSentences("Pobrany pakiet instalacyjny nie jest podpisany przez producenta."_cp,
                          "Ze względów bezpieczeństwa nie zostanie zainstalowany."_cp);
    case TDownloadError::UntrustedKey:
      return TwoSentences("Pobrany pakiet instalacyjny jest podpisany kluczem, którego ten instalator nie uznaje."_cp,
                          "Pobierz aktualny instalator ze strony producenta."_cp);
    default:
      // A broken transfer, an error page, a pack altered on the way: trying
      // again later may help.
      return TranslateText("Nie powiodło się pobieranie pakietu instalacyjnego. Sprawdź połączenie z "
                           "internetem lub spróbuj ponownie później."_cp);
  }
}

// Whether the file holds exactly the stream's bytes.
bool HoldsTheBytes(const std::u16string& path, TMemoryStream& stream) {
  const TKernelHandle file(CreateFileW(W(LongPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart != stream.Size()) return false;
  // The compare uses at most 1 MiB at a time. An empty stream gives an empty buffer and no reads,
  // so an empty file matches.
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(stream.Size(), 1 << 20)));
  for (int64_t offset = 0; offset < stream.Size();) {
    const DWORD wanted = static_cast<DWORD>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), stream.Size() - offset));
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer.data(), wanted, &read, nullptr) || read != wanted ||
        std::memcmp(buffer.data(), stream.Memory() + offset, wanted) != 0)
      return false;
    offset += wanted;
  }
  return true;
}

enum class TNewFile { Written, Exists, Failed };

// Writes the stream into a file that does not exist yet; a file of that name,
// whatever it is, is left alone. A file that could not be written whole is
// removed through its own handle, never by its name.
TNewFile WriteNewFile(const std::u16string& path, TMemoryStream& stream) {
  // CREATE_NEW fails on any existing name. DELETE access is asked for here because a partly
  // written file is removed later through this handle.
  const TKernelHandle file(CreateFileW(W(LongPath(path)), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    // Something of that name, be it a folder or a link that leads nowhere.
    const DWORD error = GetLastError();
    // A name that exists in any form, including one whose attributes are readable though the
    // create failed, is Exists, so the caller tries the next name. Any other failure is Failed,
    // which ends the search.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                   GetFileAttributesW(W(LongPath(path))) != INVALID_FILE_ATTRIBUTES
               ? TNewFile::Exists
               : TNewFile::Failed;
  }
  for (int64_t offset = 0; offset < stream.Size();) {
    // WriteFile takes a DWORD count, so the stream goes out in pieces of at most 1 GiB.
    const DWORD wanted = static_cast<DWORD>(std::min<int64_t>(1 << 30, stream.Size() - offset));
    DWORD written = 0;
    if (!WriteFile(file.Get(), stream.Memory() + offset, wanted, &written, nullptr) || written != wanted) {
      // Marks the file for deletion through its own handle; it disappears when the handle closes
      // on return.
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof(disposition));
      return TNewFile::Failed;
    }
    offset += wanted;
  }
  return TNewFile::Written;
}

// Saves the verified pack on the desktop under the installer's own name for
// it, never over a file the installer did not write: a file of that name with
// other bytes stays as it is and the pack takes the next free name
// ("VeltrimSetupPack_9 (2).odb"); one with the very same bytes is this pack
// already. The saved path, or empty.
std::u16string SavePackOnDesktop(TMemoryStream& stream, const std::string& announcedName) {
  const std::string name = DesktopPackName(announcedName);
  // DesktopPackName always ends in ".vsp" or ".odb", so this finds that extension's dot.
  const size_t dot = name.rfind('.');
  const std::u16string stem = AnsiToWide(name.substr(0, dot)), extension = AnsiToWide(name.substr(dot));
  const std::u16string desktop = DesktopFolder();
  // Tries the plain name, then " (2)" up to " (100)". A file holding other bytes moves on to the
  // next number, a write failure stops at once, and after 100 taken names the result is empty.
  for (int number = 1; number <= 100; ++number) {
    const std::u16string path = desktop + u"\\" + stem +
                                (number == 1 ? std::u16string() : u" (" + AnsiToWide(std::to_string(number)) + u")") +
                                extension;
    switch (WriteNewFile(path, stream)) {
      case TNewFile::Written: return path;
      case TNewFile::Failed: return {};
      case TNewFile::Exists:
        if (HoldsTheBytes(path, stream)) return path;
        break;
    }
  }
  return {};
}

}  // namespace

namespace {

// Set only by builds other than the product's (the test build of the
// installer): the site and keys every TServerSettings starts from.
struct TSettingsOverride {
  bool Set = false;
  std::string Site;
  std::vector<std::string> Keys;
  THttpTimings Timings;
};

TSettingsOverride& SettingsOverride() {
  // Function-local static, so it holds the defaults for the whole process.
  static TSettingsOverride value;
  return value;
}

}  // namespace

void OverrideDefaultServerSettings(const std::string& site, const std::vector<std::string>& keys,
                                   const THttpTimings& timings) {
  // Only TServerSettings built after this call see the override; the constructor reads it once.
  SettingsOverride() = {true, site, keys, timings};
}

TServerSettings::TServerSettings() : SiteAddress(WebSiteAddress), TrustedKeys(DecodePackKeys(TrustedPackKeys)) {
  const TSettingsOverride& o = SettingsOverride();
  if (!o.Set) return;
  SiteAddress = o.Site;
  TrustedKeys = o.Keys;
  Timings = o.Timings;
}

// Example: "my pack.ODB" becomes "my_pack.ODB"; its last four characters, lowered, match ".odb",
// so ".ODB" is kept as the extension in its own case. The prefix is then added before "_my_pack",
// and the name is cut so that it fits MaxDesktopPackName together with the extension. An empty
// announced name gives the bare prefix plus ".vsp".
std::string DesktopPackName(const std::string& announcedName) {
  constexpr char prefix[] = "VeltrimSetupPack";
  std::string name;
  for (const char c : announcedName) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    name += safe ? c : '_';
  }
  std::string extension = ".vsp";
  if (name.size() >= 4) {
    std::string last = name.substr(name.size() - 4);
    for (char& c : last) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (last == ".vsp" || last == ".odb") {
      extension = name.substr(name.size() - 4);
      name.resize(name.size() - 4);
    }
  }
  if (name.rfind(prefix, 0) != 0) name = std::string(prefix) + (name.empty() ? "" : "_") + name;
  if (name.size() > MaxDesktopPackName - extension.size()) name.resize(MaxDesktopPackName - extension.size());
  return name + extension;
}

TDownloadError SignatureError(TPackSignatureCheck check) {
  switch (check) {
    case TPackSignatureCheck::Valid: return TDownloadError::None;
    case TPackSignatureCheck::Unsigned: return TDownloadError::MissingSignature;
    case TPackSignatureCheck::UntrustedKey: return TDownloadError::UntrustedKey;
    // A bad signature and data that is no pack are both reported as BadSignature.
    case TPackSignatureCheck::BadSignature:
    case TPackSignatureCheck::NotAPack: break;
  }
  return TDownloadError::BadSignature;
}

THttpOutcome HttpRequest(THttpClient& client, const std::string& address, TMemoryStream& stream, int attempts,
                         TDownloadProgressEvent onProgress, int64_t expectedSize, const THttpTimings& timings) {
  // The address is set once and serves every attempt.
  client.SetURL(EncodeBlanks(address));
  THttpOutcome outcome;
  // With `attempts` at zero or less no request is made, and the default outcome is returned. The
  // pause falls only between attempts, never after the last one.
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      outcome = HttpGetAttempt(client, stream, onProgress, expectedSize, timings);
    } catch (const std::bad_alloc&) {
      // No memory for the attempt's helper: a failed attempt.
      outcome = THttpOutcome();
    }
    if (outcome.Succeeded()) break;
    if (attempt < attempts) Sleep(static_cast<DWORD>(timings.RetryPauseMs));
  }
  return outcome;
}

bool HttpGet(THttpClient& client, const std::string& address, TMemoryStream& stream, int attempts,
             TDownloadProgressEvent onProgress, int64_t expectedSize, const THttpTimings& timings) {
  return HttpRequest(client, address, stream, attempts, std::move(onProgress), expectedSize, timings).Succeeded();
}

THttpOutcome HttpRequestText(THttpClient& client, const std::string& address, int attempts, std::string* text,
                             const THttpTimings& timings) {
  TMemoryStream stream;
  const THttpOutcome outcome = HttpRequest(client, address, stream, attempts, nullptr, 0, timings);
  if (outcome.Succeeded() && text)
    text->assign(stream.Memory() ? stream.Memory() : "", static_cast<size_t>(stream.Size()));
  return outcome;
}

bool HttpGetText(THttpClient& client, const std::string& address, int attempts, std::string* text,
                 const THttpTimings& timings) {
  return HttpRequestText(client, address, attempts, text, timings).Succeeded();
}

std::u16string DownloadLatestPack(TDownloadWindow& window, const std::string& cvn, const TServerSettings& settings) {
  // Nothing is kept: keepVerified is false, so the stream is emptied even after a successful
  // download.
  return DownloadVerifiedPack(window, cvn, settings, false).Path;
}

TPackDownload DownloadVerifiedPack(TDownloadWindow& window, const std::string& cvn, const TServerSettings& settings,
                                   bool keepVerified) {
  window.ShowStatus(TranslateText("Pobieranie i zapis na pulpicie ..."_cp));
  window.SetProgressPosition(0, true);
  TPackDownload result;
  std::string answer;
  THttpClient& client = window.HTTP1();
  const THttpOutcome info =
      HttpRequestText(client, PackInfoAddress(settings.SiteAddress, cvn), 3, &answer, settings.Timings);
  // An empty answer to a successful request is treated as a connection failure, with the same
  // warning.
  if (!info.Succeeded() || answer.empty()) {
    result.Error = info.Succeeded() ? TDownloadError::Connection : info.Error;
    result.Status = info.Status;
    Warn(window, TranslateText("Usługa jest niedostępna. Sprawdź połączenie z internetem lub spróbuj ponownie "
                               "później."_cp));
    return result;
  }
  TPackInfo packInfo = ParsePackInfo(answer);
  if (packInfo.Kind == TPackInfo::TKind::NoNewerPack) {
    result.Error = TDownloadError::NoNewerPack;
    ShowMessageBoxFor(window.Handle(), TranslateText("Najnowsza z dostępnych wersji jest już zainstalowana."_cp),
                      MB_OK | MB_ICONINFORMATION);
    return result;
  }
  TMemoryStream& stream = window.DownloadStream();
  // Any answer that announces neither a newer pack nor no newer pack leaves BadAnswer standing.
  result.Error = TDownloadError::BadAnswer;
  if (packInfo.Kind == TPackInfo::TKind::Pack) {
    TDownloadProgressEvent progress = [&window](TDownloadHelper& helper, int64_t received, int64_t expected) {
      window.DownloadProgress(helper, received, expected);
    };
    // The announced size becomes the exact length the attempt must receive.
    const THttpOutcome pack = HttpRequest(client, PackAddress(settings.SiteAddress, cvn), stream, 3, progress,
                                          *packInfo.Size, settings.Timings);
    result.Error = pack.Error;
    result.Status = pack.Status;
    // The signature is checked only on a complete transfer, and only a valid one leads to saving.
    if (pack.Succeeded()) result.Error = SignatureError(CheckPackInMemory(stream, settings.TrustedKeys));
    if (result.Error == TDownloadError::None) {
      result.Path = SavePackOnDesktop(stream, packInfo.FileName);
      if (result.Path.empty()) result.Error = TDownloadError::SaveFailed;
    }
  }
  // Every failure after the information step is warned about once, here.
  if (result.Error != TDownloadError::None) Warn(window, PackFailureText(result.Error));
  // With keepVerified and success, the checked pack stays in the window's DownloadStream for the
  // caller; otherwise it is emptied.
  if (result.Error != TDownloadError::None || !keepVerified) stream.SetSize(0);
  window.SetProgressPosition(0, false);
  return result;
}

void NotifyWebSite(THttpClient& http1, const std::string& command, const TServerSettings& settings) {
  // Whether the report arrives is not checked; it gets three attempts and no answer is read.
  HttpGetText(http1, ReportAddress(settings.SiteAddress, command), 3, nullptr, settings.Timings);
}

void OpenVersionHistory(const std::string& cvn, const std::string& languageCode, const TServerSettings& settings) {
  // Opens the address with the shell's "open" verb, so the system's handler for it shows the page;
  // the result is not checked.
  std::string address = EncodeBlanks(VersionHistoryAddress(settings.SiteAddress, cvn, languageCode));
  ShellExecuteW(nullptr, W(u"open"), W(AnsiToWide(address)), nullptr, nullptr, SW_SHOWNORMAL);
}
