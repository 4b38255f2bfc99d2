// The colour roles: both schemes as the toolkit's users see them, the
// stored form of role colours in drawables, and icon recolouring.
#include <string>

#include "VeltrimTest.h"
#include "classlib/TPngImage.h"
#include "controls/GCColors.h"
#include "core/Cp1250.h"

namespace {

// #RRGGBB of a TColor.
std::string Hex(TGCColor c) {
  // Eight characters fit the '#', six hex digits and the terminating NUL.
  char text[8];
  // TColor keeps red in its low byte, so the bytes are printed low first. For example, 0x0045FF
  // becomes "#FF4500".
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

// Restores the light scheme after a test that switched it.
struct TLightAfter {
  ~TLightAfter() { SetGCColorScheme(true); }
};

}  // namespace

TEST(ColourRoles, BothSchemesRoleByRole) {
  struct TRow {
    TGCColorRole Role;
    const char* Name;
    const char* Light;
    const char* Dark;
  } rows[] = {
      {crWindowFill, "Okno - wypełnienie", "#D0D0D0", "#303030"},
      {crMenuFill, "Menu - wypełnienie", "#E0E0E0", "#404040"},
      {crPanelFill, "Panel - wypełnienie", "#FAFAFA", "#303030"},
      {crPanelEdge, "Panel - krawędź", "#696969", "#686868"},
      {crScrollBarEdge, "Pasek przewijania - krawędź", "#F5DEB3", "#F5DEB3"},
      {crButtonDownFill, "Przycisk wciśnięty - wypełnienie", "#969696", "#606060"},
      {crButtonDownEdge, "Przycisk wciśnięty - krawędź", "#404040", "#606060"},
      {crButtonDownText, "Przycisk wciśnięty - napis", "#202020", "#E0E0E0"},
      {crButtonFill, "Przycisk dostępny - wypełnienie", "#E0E0E0", "#404040"},
      {crButtonEdge, "Przycisk dostępny - krawędź", "#404040", "#686868"},
      {crButtonText, "Przycisk dostępny - napis", "#202020", "#E0E0E0"},
      {crButtonDisabledFill, "Przycisk niedostępny - wypełnienie", "#F0F0F0", "#303030"},
      {crButtonDisabledEdge, "Przycisk niedostępny - krawędź", "#C0C0C0", "#686868"},
      {crButtonDisabledText, "Przycisk niedostępny - napis", "#C0C0C0", "#C0C0C0"},
      {crButtonFocusedFill, "Przycisk zaznaczony - wypełnienie", "#FFFFFF", "#FFFFFF"},
      {crButtonHoverText, "Przycisk pod myszą - napis", "#202020", "#202020"},
      {crEditEdge, "Pole tekstowe dostępne - krawędź", "#404040", "#686868"},
      {crEditDisabledEdge, "Pole tekstowe niedostępne - krawędź", "#C0C0C0", "#686868"},
      {crEditFill, "Pole tekstowe dostępne - wypełnienie", "#F0F0F0", "#404040"},
      {crEditDisabledFill, "Pole tekstowe niedostępne - wypełnienie", "#F0F0F0", "#303030"},
      {crCheckEdge, "Pole wyboru dostępne - krawędź", "#FF4500", "#FF4500"},
      {crCheckDisabledEdge, "Pole wyboru niedostępne - krawędź", "#C0C0C0", "#C0C0C0"},
      {crCheckHoverText, "Pole wyboru pod myszą - napis", "#FF4500", "#E0E0E0"},
      {crLabelText, "Etykieta dostępna - napis", "#202020", "#E0E0E0"},
      {crLinkText, "Etykieta-link dostępna - napis", "#1E90FF", "#0099FF"},
      {crLabelDisabledText, "Etykieta niedostępna - napis", "#C0C0C0", "#C0C0C0"},
      {crListHeaderEdge, "Nagłówek listy - krawędź", "#696969", "#686868"},
      {crListHeaderFill, "Nagłówek listy - wypełnienie", "#D3D3D3", "#D0D0D0"},
      {crListHeaderText, "Nagłówek listy - napis", "#202020", "#202020"},
      {crTreeButtonEdge, "Przycisk rozwijania/zwijania drzewa - krawędź", "#1E90EB", "#0099FF"},
      {crListText, "Lista - napis", "#202020", "#E0E0E0"},
      {crArrowDownEdge, "Strzałka na przycisku wciśniętym - krawędź", "#404040", "#404040"},
      {crArrowEdge, "Strzałka na przycisku dostępnym - krawędź", "#404040", "#0099FF"},
      {crArrowDisabledEdge, "Strzałka na przycisku niedostępnym - krawędź", "#C0C0C0", "#505050"},
      {crHoverFill, "Podświetlenie przycisków i pól wyboru pod myszą - wypełnienie", "#FFFFFF", "#FFFFFF"},
      {crHoverEdge, "Podświetlenie przycisków i pól wyboru pod myszą - krawędź", "#FF4500", "#FF4500"},
      {crCheckHoverGlow, "Poświata tekstu pól wyboru pod myszą", "#FFFFFF", "#36454F"},
      {crSelectedFill, "Element zaznaczony - wypełnienie", "#1E90EB", "#0099FF"},
      {crSelectedText, "Element zaznaczony - napis", "#FFFFFF", "#FFFFFF"},
      {crProgressFill, "Pasek postępu - wypełnienie", "#FF4500", "#FF4500"},
      {crIconMain, "Ikona - kolor wiodący", "#333333", "#C0C0C0"},
      {crIconAccent, "Ikona - kolor wyróżniający", "#CD0000", "#CD0000"},
  };
  // The table must have a row for every role, so adding a role without a row fails here.
  ASSERT_EQ(std::size(rows), static_cast<size_t>(GCColorRoleCount));
  // The loop below ends on the dark scheme, and this restores light for later tests.
  TLightAfter restore;
  for (const bool light : {true, false}) {
    SetGCColorScheme(light);
    for (size_t i = 0; i < std::size(rows); ++i) {
      const TRow& row = rows[i];
      SCOPED_TRACE(row.Name);
      // A role's value must equal its row index, which pins the order of the enum.
      EXPECT_EQ(static_cast<size_t>(row.Role), i) << "the roles' order is fixed";
      EXPECT_EQ(Hex(GCColors[row.Role]), light ? row.Light : row.Dark);
      // Role names are stored in code page 1250, so the UTF-8 literals are converted before
      // comparing.
      EXPECT_EQ(std::string(GCColorRoleNames[row.Role]), Utf8ToCp1250(row.Name));
    }
  }
}

// StoredColour adds full alpha to every colour except GCColorNone. That keeps black (0) apart from
// "no colour".
TEST(ColourRoles, StoredColoursAreOpaqueExceptNone) {
  EXPECT_EQ(StoredColour(0x000000), 0xFF000000u) << "black stays a colour";
  EXPECT_EQ(StoredColour(0x123456), 0xFF123456u);
  EXPECT_EQ(StoredColour(GCColorNone), GCColorNone);
}

// The scheme list is empty before CreateGCColorSchemes and again after FreeGCColorSchemes. In
// between it holds the three names in this order.
TEST(ColourRoles, SchemeListExistsWhileTheChromeRuns) {
  EXPECT_TRUE(GCColorSchemes().empty());
  CreateGCColorSchemes();
  EXPECT_EQ(GCColorSchemes(), (std::vector<std::string>{"CustomColors", "Jasna", "Ciemna"}));
  FreeGCColorSchemes();
  EXPECT_TRUE(GCColorSchemes().empty());
}

TEST(ColourRoles, IconsTakeTheTwoIconRoles) {
  struct TCase {
    uint32_t Rgb;  // 0xRRGGBB
    const char* Becomes;
  } cases[] = {
      {0xF4690B, "accent"}, {0xE0550B, "accent"}, {0xF48A0B, "kept"},
      {0x1F1F1F, "main"},   {0x202020, "kept"},   {0x000000, "main"},
  };
  TLightAfter restore;
  for (const bool light : {true, false}) {
    SetGCColorScheme(light);
    // The bitmap is one row with one pixel per case. Each pixel takes four bytes, written blue,
    // green, red, then alpha.
    TBitmap pixels(static_cast<int>(std::size(cases)), 1);
    auto* row = static_cast<uint8_t*>(pixels.ScanLine(0));
    for (size_t i = 0; i < std::size(cases); ++i) {
      row[i * 4] = cases[i].Rgb & 0xFF;
      row[i * 4 + 1] = (cases[i].Rgb >> 8) & 0xFF;
      row[i * 4 + 2] = (cases[i].Rgb >> 16) & 0xFF;
      // Alpha is 40·i, which is 0 to 200 and differs for each pixel. The check below can then tell
      // that recolouring left alpha untouched.
      row[i * 4 + 3] = static_cast<uint8_t>(40 * i);
    }
    TPngImage icon;
    icon.Assign(pixels);
    // By the cases, 0xF4690B and 0xE0550B take the accent role, and 0x1F1F1F and black take the
    // main role. The nearby 0xF48A0B and 0x202020 are kept.
    RecolorIcon(icon);
    const auto* out = static_cast<const uint8_t*>(icon.Bitmap().ScanLine(0));
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].Rgb);
      const std::string becomes = cases[i].Becomes;
      // A kept pixel is expected unchanged, with its 0xRRGGBB value turned into TColor order by
      // swapping red and blue. For example, 0xF48A0B becomes 0x0B8AF4.
      const TGCColor expected = becomes == "accent" ? GCColors[crIconAccent]
                                : becomes == "main" ? GCColors[crIconMain]
                                                    : ((cases[i].Rgb & 0xFF) << 16) | (cases[i].Rgb & 0xFF00) |
                                                          ((cases[i].Rgb >> 16) & 0xFF);
      // The output is read back in the same blue, green, red, alpha byte order as it was written.
      EXPECT_EQ(out[i * 4 + 2], expected & 0xFF) << "red";
      EXPECT_EQ(out[i * 4 + 1], (expected >> 8) & 0xFF) << "green";
      EXPECT_EQ(out[i * 4], (expected >> 16) & 0xFF) << "blue";
      EXPECT_EQ(out[i * 4 + 3], 40 * i) << "alpha kept";
    }
  }
}
