// The escaped form of a translation text: one line, no "=". Carriage return
// becomes "\r", line feed "\n" and "=" becomes "%^%", in that order;
// unescaping reverses the three replacements in the same order.
#pragma once

#include <string>

std::string EscapeText(const std::string& text);
std::string UnescapeText(const std::string& text);
// Every occurrence of `from` (non-empty) replaced by `to`, left to right.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);
