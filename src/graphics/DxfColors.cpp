/*
 * Holds the DXF colour table in one function-local static list, fills it from a text file, and
 * looks colours up in it by exact text match.
 */
#include "DxfColors.h"

#include "common/Files.h"
#include "common/Paths.h"
#include "core/TMemoryStream.h"

TStringList& DxfColorTable() {
  static TStringList table;
  return table;
}

void LoadDxfColors() { LoadDxfColorsFromFile(ExecutableFolder() + u"\\DXFColors"); }

void LoadDxfColorsFromFile(const std::u16string& path) {
  TStringList& table = DxfColorTable();
  // The table is cleared first, so a failed load leaves it empty rather than holding the previous
  // table.
  table.Clear();
  TMemoryStream stream;
  if (!LoadFileToStream(path, stream)) return;
  table.SetText(std::string(stream.Memory(), static_cast<size_t>(stream.Size())));
}

int DxfColorIndex(uint32_t colour) {
  // 0x0000FF00 gives "0,255,0". The comparison is exact, so a line such as "0, 255, 0" never
  // matches.
  const std::string key = std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," +
                          std::to_string((colour >> 16) & 0xFF);
  const TStringList& table = DxfColorTable();
  for (int i = 0; i < table.Count(); ++i) {
    if (table[i] != key) continue;
    return i == 7 ? 255 : i;
  }
  return 7;
}
