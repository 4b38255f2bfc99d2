// Writes a root component and the components it holds as a component
// stream ("TPF0"): the published properties that differ from their
// defaults, in the order the classes declare them, events by method name,
// references by component name, and the children of each component.
#pragma once

#include <string>

#include "TClassInfo.h"
#include "core/TStream.h"

class TComponent;

class TWriter {
public:
  explicit TWriter(TStream& stream) : FStream(stream) {}
  void WriteRootComponent(TComponent* root);

private:
  void WriteComponent(TComponent* component);
  void WriteProperties(TObject* instance, const std::string& prefix);

  TStream& FStream;
  TComponent* FRoot = nullptr;
  std::string FBuffer;
};
