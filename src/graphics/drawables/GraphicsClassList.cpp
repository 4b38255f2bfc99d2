// The stored classes of the drawables that this library brings. Naming them
// here, where the unit's list asks for them, links every class into each
// program that reads drawings.
#include <memory>

#include "TDRichText.h"
#include "TDrawable.h"
#include "TEdgedable.h"
#include "TFormula.h"
#include "TDrawableGroup.h"
#include "TLayout.h"
#include "TMonolith.h"
#include "TEllipse.h"
#include "TGraphConnector.h"
#include "TLine.h"
#include "TPixPoint.h"
#include "TRectangle.h"
#include "TRegion.h"
#include "TDBitmap.h"
#include "TBkgEffect.h"
#include "TGraphPage.h"
#include "TText.h"

namespace {

template <class T>
std::function<std::unique_ptr<TSerializeable>()> Prototype() {
  return [] { return std::make_unique<T>(); };
}

}  // namespace

TDrawable::TShadowFactory DefaultShadowFactory() { return NewBkgEffect; }

void InstallGraphicsPrototypes(std::vector<TGraphicsClass>& classes) {
  const std::pair<const char*, std::function<std::unique_ptr<TSerializeable>()>> prototypes[] = {
      {"TEdgedable", Prototype<TEdgedable>()},
      {"TLine", Prototype<TLine>()},
      {"TRectangle", Prototype<TRectangle>()},
      {"TEllipse", Prototype<TEllipse>()},
      {"TGraphConnector", Prototype<TGraphConnector>()},
      {"TPixPoint", Prototype<TPixPoint>()},
      {"TLayout", Prototype<TLayout>()},
      {"TStation", Prototype<TStation>()},
      {"TDrawableGroup", Prototype<TDrawableGroup>()},
      {"TRegion", Prototype<TRegion>()},
      {"TRectRegion", Prototype<TRectRegion>()},
      {"TMonolith", Prototype<TMonolith>()},
      {"TDBitmap", Prototype<TDBitmap>()},
      {"TGraphPage", Prototype<TGraphPage>()},
      {"TBkgEffect", Prototype<TBkgEffect>()},
      {"TText", Prototype<TText>()},
      {"TDRichText", Prototype<TDRichText>()},
      {"TFormula", Prototype<TFormula>()},
  };
  for (const auto& [name, prototype] : prototypes) {
    bool listed = false;
    for (TGraphicsClass& c : classes)
      if (std::string(c.Name) == name) {
        c.Prototype = prototype;
        listed = true;
      }
    // A class of ours the stored list does not name (the rectangle region)
    // goes after the listed ones, so that their numbers stay.
    if (!listed) classes.push_back({name, DrawableClassVersion, prototype});
  }
}
