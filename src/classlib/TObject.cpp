/*
 * Class information for the two root classes. Each StaticClass keeps one function-local
 * TClassInfo, and TPersistent's names TObject's as its parent. The instance methods answer through
 * the virtual ClassInfo.
 */
#include "TObject.h"

#include "core/Exception.h"

TClassInfo& TObject::StaticClass() {
  static TClassInfo info("TObject", nullptr);
  return info;
}
const TClassInfo& TObject::ClassInfo() const { return StaticClass(); }
const std::string& TObject::ClassName() const { return ClassInfo().Name(); }
bool TObject::InheritsFrom(const std::string& className) const { return ClassInfo().InheritsFrom(className); }

TClassInfo& TPersistent::StaticClass() {
  static TClassInfo info("TPersistent", &TObject::StaticClass());
  return info;
}
const TClassInfo& TPersistent::ClassInfo() const { return StaticClass(); }
// The default refuses every source, and the message names the source's class before this object's.
void TPersistent::Assign(const TPersistent& source) {
  throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}
