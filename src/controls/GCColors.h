// The toolkit's colour roles: one process-wide table of 42 colours, each a
// named use (the edge of a pressed button, the text of a label), filled from
// the light or the dark scheme. Controls map their state to roles and write
// the role colours into their drawables; icons are recoloured with the two
// icon roles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TPngImage;

// TColor values (0x00BBGGRR); clNone paints nothing.
using TGCColor = uint32_t;
constexpr TGCColor GCColorNone = 0x1FFFFFFF;

enum TGCColorRole {
  crWindowFill,
  crMenuFill,
  crPanelFill,
  crPanelEdge,
  crScrollBarEdge,
  crButtonDownFill,
  crButtonDownEdge,
  crButtonDownText,
  crButtonFill,
  crButtonEdge,
  crButtonText,
  crButtonDisabledFill,
  crButtonDisabledEdge,
  crButtonDisabledText,
  crButtonFocusedFill,
  crButtonHoverText,
  crEditEdge,
  crEditDisabledEdge,
  crEditFill,
  crEditDisabledFill,
  crCheckEdge,
  crCheckDisabledEdge,
  crCheckHoverText,
  crLabelText,
  crLinkText,
  crLabelDisabledText,
  crListHeaderEdge,
  crListHeaderFill,
  crListHeaderText,
  crTreeButtonEdge,
  crListText,
  crArrowDownEdge,
  crArrowEdge,
  crArrowDisabledEdge,
  crHoverFill,
  crHoverEdge,
  crCheckHoverGlow,
  crSelectedFill,
  crSelectedText,
  crProgressFill,
  crIconMain,
  crIconAccent,
};
constexpr int GCColorRoleCount = crIconAccent + 1;

// The table in force (the light scheme from start-up on). A plain array:
// only the user-interface thread writes it.
extern std::array<TGCColor, GCColorRoleCount> GCColors;
// The display names of the roles (Polish, code page 1250, untranslated).
extern const std::array<const char*, GCColorRoleCount> GCColorRoleNames;
// The light and the dark scheme's values of a role.
TGCColor GCSchemeColor(TGCColorRole role, bool light);

// Writes every role from the light (true) or the dark (false) scheme. It
// repaints nothing: controls take the colours at their next colouring.
void SetGCColorScheme(bool light);

// The scheme names, in order: "CustomColors", "Jasna", "Ciemna". Made when
// the window chrome starts and freed when it ends (empty outside).
std::vector<std::string>& GCColorSchemes();
void CreateGCColorSchemes();
void FreeGCColorSchemes();

// A colour as a drawable stores it: full opacity in the top byte, except
// clNone, which stays as it is.
uint32_t StoredColour(TGCColor colour);

// Recolours a two-colour icon in place: pixels near the key orange #F4690B
// (every channel within 31) take crIconAccent, near-black pixels (every
// channel below 32) take crIconMain; alpha is kept.
void RecolorIcon(TPngImage& image);
