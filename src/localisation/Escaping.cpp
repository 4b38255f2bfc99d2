/*
 * Replaces substrings left to right without overlap, and chains three such replacements to escape
 * a translation text into one line without "=", and to unescape it.
 */
#include "Escaping.h"

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
    result.append(text, start, found - start);
    result += to;
    // The search resumes after the match, so matches never overlap: replacing "aa" in "aaa" gives
    // one replacement.
    start = found + from.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

std::string EscapeText(const std::string& text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "\r", "\\r"), "\n", "\\n"), "=", "%^%");
}

std::string UnescapeText(const std::string& text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "\\r", "\r"), "\\n", "\n"), "%^%", "=");
}
