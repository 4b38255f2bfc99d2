// The requests to the product's web site and the reading of its answers:
// text work only, no system calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The addresses of the web site's services; `site` is the scheme and host
// without trailing "/", `cvn` the installed version's name as given.
std::string PackInfoAddress(const std::string& site, const std::string& cvn);
std::string PackAddress(const std::string& site, const std::string& cvn);
std::string ReportAddress(const std::string& site, const std::string& command);
std::string VersionHistoryAddress(const std::string& site, const std::string& cvn, const std::string& languageCode);
// The licence text in the language (its code in lower case).
std::string LicenceAddress(const std::string& site, const std::string& languageCode);

// Every blank of the address as "%20"; nothing else is encoded.
std::string EncodeBlanks(const std::string& address);

// The answer to the pack information request.
struct TPackInfo {
  enum class TKind {
    NoNewerPack,  // fewer than two fields
    Pack,         // size and file name, both sound
    Invalid,      // two fields or more, but the size or the name cannot be used
  };
  TKind Kind = TKind::NoNewerPack;
  // None when the answer has no size or one that cannot be used.
  std::optional<int64_t> Size;
  std::string FileName;
};
// Reads a non-empty answer: fields separated by "|", empty ones dropped, no
// trimming. The size must be a plain decimal number from 1 to MaxPackSize and
// the name a plain file name (see IsPlainFileName).
TPackInfo ParsePackInfo(const std::string& answer);

// The largest pack size an answer may announce (the protocol's 32-bit integer).
constexpr int64_t MaxPackSize = 0x7FFFFFFF;

// A file name without folder parts: not empty, no "\", "/" or ":", and
// neither "." nor "..".
bool IsPlainFileName(const std::string& name);
