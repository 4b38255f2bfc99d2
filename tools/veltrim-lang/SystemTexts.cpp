/*
 * Keeps each embedded source line's text before its first '=', in code page 1250; lines without a
 * key are skipped.
 */
#include "SystemTexts.h"

#include "common/Win32Text.h"

extern const char SystemTextsSource[];

TStringList SystemTexts() {
  TStringList lines, texts;
  lines.SetText(Utf8ToAnsi(SystemTextsSource));
  for (const std::string& line : lines) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos && equals > 0) texts.Add(line.substr(0, equals));
  }
  return texts;
}
