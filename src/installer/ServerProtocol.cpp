/*
 * Builds the web site's service addresses by plain concatenation and reads the answer to the pack
 * information request. Nothing is encoded here: `cvn`, `command` and the language code go into the
 * address as given. ParsePackInfo splits the answer on "|" and takes the first field as the size
 * through DecimalSize and the second as the file name. Only when both pass is the answer a Pack.
 */
#include "ServerProtocol.h"

#include "common/Texts.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A plain decimal number (digits only) from 1 to MaxPackSize; none otherwise.
std::optional<int64_t> DecimalSize(const std::string& text) {
  // More than 12 characters is refused before the loop, so `value * 10` stays far inside int64_t:
  // twelve nines is about 10^12.
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Zero ("0", "000") is refused here. "2147483648" passes the digit loop but is above
  // MaxPackSize, so it is refused too.
  if (value < 1 || value > MaxPackSize) return std::nullopt;
  return value;
}

}  // namespace

std::string PackInfoAddress(const std::string& site, const std::string& cvn) {
  // `cvn` is appended raw; a blank in it stays a blank unless the caller applies EncodeBlanks.
  return site + "/SetupPacks/GetLatest.php?command=PrintInfo&CurrentVersionName=" + cvn;
}

std::string PackAddress(const std::string& site, const std::string& cvn) {
  return site + "/SetupPacks/GetLatest.php?CurrentVersionName=" + cvn;
}

std::string ReportAddress(const std::string& site, const std::string& command) {
  return site + "/SetupPacks/PostInstall.php?command=" + command;
}

std::string VersionHistoryAddress(const std::string& site, const std::string& cvn, const std::string& languageCode) {
  return site + "/SetupPacks/GetLatest.php?command=GoToHistory&CurrentVersionName=" + cvn + "&lang=" + languageCode;
}

std::string LicenceAddress(const std::string& site, const std::string& languageCode) {
  // Only this address lowers the language code; VersionHistoryAddress passes it as given.
  return site + "/veltrim_eula.html?lang=" + Lower(languageCode);
}

std::string EncodeBlanks(const std::string& address) {
  std::string result;
  result.reserve(address.size());
  for (char c : address) {
    if (c == ' ')
      result += "%20";
    else
      result += c;
  }
  return result;
}

bool IsPlainFileName(const std::string& name) {
  // "." and ".." are refused by name, because they contain none of the separators checked below.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string::npos;
}

TPackInfo ParsePackInfo(const std::string& answer) {
  TPackInfo info;
  TStringList fields = SplitText(answer, '|', false);
  // Fewer than two non-empty fields ("", "123", "123|") leave Kind at NoNewerPack with no Size.
  // Fields after the second are ignored.
  if (fields.Count() < 2) return info;
  info.Size = DecimalSize(fields[0]);
  info.FileName = fields[1];
  // The name is stored even when it is refused. "1048576|Pack.vsp" gives Pack, while "0|Pack.vsp"
  // and "1048576|..\\x" give Invalid.
  info.Kind = info.Size && IsPlainFileName(info.FileName) ? TPackInfo::TKind::Pack : TPackInfo::TKind::Invalid;
  return info;
}
