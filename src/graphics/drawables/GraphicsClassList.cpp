// The stored classes of the drawables that this library brings. Naming them
// here, where the unit's list asks for them, links every class into each
// program that reads drawings.
#include <memory>

#include "TDRichText.h"
#include "TDrawable.h"
#include "TEdgedable.h"
#include "TLayout.h"
#include "TRectangle.h"
#include "TText.h"

namespace {

template <class T>
std::function<std::unique_ptr<TSerializeable>()> Prototype() {
  return [] { return std::make_unique<T>(); };
}

}  // namespace

void InstallGraphicsPrototypes(std::vector<TGraphicsClass>& classes) {
  const std::pair<const char*, std::function<std::unique_ptr<TSerializeable>()>> prototypes[] = {
      {"TEdgedable", Prototype<TEdgedable>()},
      {"TRectangle", Prototype<TRectangle>()},
      {"TLayout", Prototype<TLayout>()},
      {"TStation", Prototype<TStation>()},
      {"TText", Prototype<TText>()},
      {"TDRichText", Prototype<TDRichText>()},
  };
  for (TGraphicsClass& c : classes)
    for (const auto& [name, prototype] : prototypes)
      if (std::string(c.Name) == name) c.Prototype = prototype;
}
