/*
 * Keeps both schemes in one constant table indexed by role and copies one column of it into the
 * live GCColors table, which starts as the light column. GCSchemeColor reads one role from the
 * constant table, and SetGCColorScheme rewrites every live entry through it. RecolorIcon reads the
 * live table, so icons follow whichever scheme was set last.
 */
#include "GCColors.h"

#include "classlib/TPngImage.h"
#include "core/Cp1250.h"

namespace {

// #RRGGBB as a TColor.
constexpr TGCColor Rgb(uint32_t hex) { return ((hex & 0xFF) << 16) | (hex & 0xFF00) | ((hex >> 16) & 0xFF); }

struct TRoleColours {
  TGCColor Light, Dark;
};

// Row i holds role i of TGCColorRole, so the rows must follow the enum's order. Rgb swaps the
// outer bytes into 0x00BBGGRR: Rgb(0x123456) gives 0x563412.
constexpr std::array<TRoleColours, GCColorRoleCount> Schemes = {{
    {Rgb(0xD0D0D0), Rgb(0x303030)}, {Rgb(0xE0E0E0), Rgb(0x404040)}, {Rgb(0xFAFAFA), Rgb(0x303030)},
    {Rgb(0x696969), Rgb(0x686868)}, {Rgb(0xF5DEB3), Rgb(0xF5DEB3)}, {Rgb(0x969696), Rgb(0x606060)},
    {Rgb(0x404040), Rgb(0x606060)}, {Rgb(0x202020), Rgb(0xE0E0E0)}, {Rgb(0xE0E0E0), Rgb(0x404040)},
    {Rgb(0x404040), Rgb(0x686868)}, {Rgb(0x202020), Rgb(0xE0E0E0)}, {Rgb(0xF0F0F0), Rgb(0x303030)},
    {Rgb(0xC0C0C0), Rgb(0x686868)}, {Rgb(0xC0C0C0), Rgb(0xC0C0C0)}, {Rgb(0xFFFFFF), Rgb(0xFFFFFF)},
    {Rgb(0x202020), Rgb(0x202020)}, {Rgb(0x404040), Rgb(0x686868)}, {Rgb(0xC0C0C0), Rgb(0x686868)},
    {Rgb(0xF0F0F0), Rgb(0x404040)}, {Rgb(0xF0F0F0), Rgb(0x303030)}, {Rgb(0xFF4500), Rgb(0xFF4500)},
    {Rgb(0xC0C0C0), Rgb(0xC0C0C0)}, {Rgb(0xFF4500), Rgb(0xE0E0E0)}, {Rgb(0x202020), Rgb(0xE0E0E0)},
    {Rgb(0x1E90FF), Rgb(0x0099FF)}, {Rgb(0xC0C0C0), Rgb(0xC0C0C0)}, {Rgb(0x696969), Rgb(0x686868)},
    {Rgb(0xD3D3D3), Rgb(0xD0D0D0)}, {Rgb(0x202020), Rgb(0x202020)}, {Rgb(0x1E90EB), Rgb(0x0099FF)},
    {Rgb(0x202020), Rgb(0xE0E0E0)}, {Rgb(0x404040), Rgb(0x404040)}, {Rgb(0x404040), Rgb(0x0099FF)},
    {Rgb(0xC0C0C0), Rgb(0x505050)}, {Rgb(0xFFFFFF), Rgb(0xFFFFFF)}, {Rgb(0xFF4500), Rgb(0xFF4500)},
    {Rgb(0xFFFFFF), Rgb(0x36454F)}, {Rgb(0x1E90EB), Rgb(0x0099FF)}, {Rgb(0xFFFFFF), Rgb(0xFFFFFF)},
    {Rgb(0xFF4500), Rgb(0xFF4500)}, {Rgb(0x333333), Rgb(0xC0C0C0)}, {Rgb(0xCD0000), Rgb(0xCD0000)},
}};

std::array<TGCColor, GCColorRoleCount> LightTable() {
  std::array<TGCColor, GCColorRoleCount> table{};
  for (int i = 0; i < GCColorRoleCount; ++i) table[static_cast<size_t>(i)] = Schemes[static_cast<size_t>(i)].Light;
  return table;
}

}  // namespace

std::array<TGCColor, GCColorRoleCount> GCColors = LightTable();

// The names live in a function-local static array of strings, so the c_str pointers copied into
// the result stay valid for the rest of the program. The _cp literals give code page 1250 bytes.
const std::array<const char*, GCColorRoleCount> GCColorRoleNames = [] {
  static const std::string names[GCColorRoleCount] = {
      "Okno - wypełnienie"_cp,
      "Menu - wypełnienie"_cp,
      "Panel - wypełnienie"_cp,
      "Panel - krawędź"_cp,
      "Pasek przewijania - krawędź"_cp,
      "Przycisk wciśnięty - wypełnienie"_cp,
      "Przycisk wciśnięty - krawędź"_cp,
      "Przycisk wciśnięty - napis"_cp,
      "Przycisk dostępny - wypełnienie"_cp,
      "Przycisk dostępny - krawędź"_cp,
      "Przycisk dostępny - napis"_cp,
      "Przycisk niedostępny - wypełnienie"_cp,
      "Przycisk niedostępny - krawędź"_cp,
      "Przycisk niedostępny - napis"_cp,
      "Przycisk zaznaczony - wypełnienie"_cp,
      "Przycisk pod myszą - napis"_cp,
      "Pole tekstowe dostępne - krawędź"_cp,
      "Pole tekstowe niedostępne - krawędź"_cp,
      "Pole tekstowe dostępne - wypełnienie"_cp,
      "Pole tekstowe niedostępne - wypełnienie"_cp,
      "Pole wyboru dostępne - krawędź"_cp,
      "Pole wyboru niedostępne - krawędź"_cp,
      "Pole wyboru pod myszą - napis"_cp,
      "Etykieta dostępna - napis"_cp,
      "Etykieta-link dostępna - napis"_cp,
      "Etykieta niedostępna - napis"_cp,
      "Nagłówek listy - krawędź"_cp,
      "Nagłówek listy - wypełnienie"_cp,
      "Nagłówek listy - napis"_cp,
      "Przycisk rozwijania/zwijania drzewa - krawędź"_cp,
      "Lista - napis"_cp,
      "Strzałka na przycisku wciśniętym - krawędź"_cp,
      "Strzałka na przycisku dostępnym - krawędź"_cp,
      "Strzałka na przycisku niedostępnym - krawędź"_cp,
      "Podświetlenie przycisków i pól wyboru pod myszą - wypełnienie"_cp,
      "Podświetlenie przycisków i pól wyboru pod myszą - krawędź"_cp,
      "Poświata tekstu pól wyboru pod myszą"_cp,
      "Element zaznaczony - wypełnienie"_cp,
      "Element zaznaczony - napis"_cp,
      "Pasek postępu - wypełnienie"_cp,
      "Ikona - kolor wiodący"_cp,
      "Ikona - kolor wyróżniający"_cp,
  };
  std::array<const char*, GCColorRoleCount> pointers{};
  for (int i = 0; i < GCColorRoleCount; ++i) pointers[static_cast<size_t>(i)] = names[i].c_str();
  return pointers;
}();

TGCColor GCSchemeColor(TGCColorRole role, bool light) {
  // .at checks the index, so a role outside 0..GCColorRoleCount-1 throws std::out_of_range instead
  // of reading past the table.
  const TRoleColours& c = Schemes.at(static_cast<size_t>(role));
  return light ? c.Light : c.Dark;
}

void SetGCColorScheme(bool light) {
  for (int i = 0; i < GCColorRoleCount; ++i) GCColors[static_cast<size_t>(i)] = GCSchemeColor(TGCColorRole(i), light);
}

std::vector<std::string>& GCColorSchemes() {
  // Made on its first call, so CreateGCColorSchemes, FreeGCColorSchemes and every caller holding
  // the reference work on the same vector.
  static std::vector<std::string> schemes;
  return schemes;
}

// Assignment replaces the list, so a second start still leaves three names, not six.
void CreateGCColorSchemes() { GCColorSchemes() = {"CustomColors", "Jasna", "Ciemna"}; }
void FreeGCColorSchemes() { GCColorSchemes().clear(); }

// Keeps the low 24 bits and sets the top byte to 0xFF: 0x00563412 becomes 0xFF563412. GCColorNone
// (0x1FFFFFFF) is returned unchanged.
uint32_t StoredColour(TGCColor colour) { return colour == GCColorNone ? colour : (colour & 0xFFFFFF) | 0xFF000000; }

void RecolorIcon(TPngImage& image) {
  // Tests whether two channel values differ by less than 32: |0xE0 - 0xF4| = 20 passes, while
  // |0xD0 - 0xF4| = 36 fails.
  const auto close = [](int a, int b) { return (a > b ? a - b : b - a) < 32; };
  const TGCColor main = GCColors[crIconMain], accent = GCColors[crIconAccent];
  TBitmap& bitmap = image.Bitmap();
  for (int y = 0; y < image.Height(); ++y) {
    // Each pixel is taken as 4 bytes in blue, green, red, alpha order, and the fourth byte is
    // never written.
    auto* p = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < image.Width(); ++x, p += 4) {
      const int b = p[0], g = p[1], r = p[2];
      TGCColor to;
      // The accent test comes first. For example, r=0xE0, g=0x70, b=0x10 is within 31 of the key
      // on every channel and takes the accent. Pixels matching neither test stay as they are.
      if (close(r, 0xF4) && close(g, 0x69) && close(b, 0x0B))
        to = accent;
      else if (r < 32 && g < 32 && b < 32)
        to = main;
      else
        continue;
      // TGCColor is 0x00BBGGRR, so the shift by 16 gives blue for byte 0 and the low byte gives
      // red for byte 2.
      p[0] = static_cast<uint8_t>(to >> 16);
      p[1] = static_cast<uint8_t>(to >> 8);
      p[2] = static_cast<uint8_t>(to);
    }
  }
}
