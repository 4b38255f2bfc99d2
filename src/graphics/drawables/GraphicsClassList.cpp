// The stored classes of the drawables that this library brings. Naming them
// here, where the unit's list asks for them, links every class into each
// program that reads drawings.
#include <memory>

#include "TDrawable.h"
#include "TEdgedable.h"
#include "TEllipse.h"
#include "TGraphConnector.h"
#include "TLayout.h"
#include "TLine.h"
#include "TPixPoint.h"
#include "TRectangle.h"

namespace {

template <class T>
std::function<std::unique_ptr<TSerializeable>()> Prototype() {
  return [] { return std::make_unique<T>(); };
}

}  // namespace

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
  };
  for (TGraphicsClass& c : classes)
    for (const auto& [name, prototype] : prototypes)
      if (std::string(c.Name) == name) c.Prototype = prototype;
}
