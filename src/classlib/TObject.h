// The root of the class library's classes that take part in streaming and in
// the class registry: every such class answers its class information.
#pragma once

#include <string>

#include "TClassInfo.h"

class TObject {
public:
  virtual ~TObject() = default;
  // The class information of the object's most derived registered class.
  virtual const TClassInfo& ClassInfo() const;
  static TClassInfo& StaticClass();

  const std::string& ClassName() const;
  // Whether the object's class is the named class or derives from it
  // (case-insensitive).
  bool InheritsFrom(const std::string& className) const;
};

// The class library's hook for objects that keep sub-objects: TPersistent
// objects can copy each other's published state.
class TPersistent : public TObject {
public:
  const TClassInfo& ClassInfo() const override;
  static TClassInfo& StaticClass();
  // Copies the other object's state; the default raises EConvertError.
  virtual void Assign(const TPersistent& source);
};
