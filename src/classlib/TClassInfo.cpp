/*
 * Keeps the process-wide registry of streamable classes under upper-cased names and answers the
 * lookups of a class info by walking its chain of parents, nearest first. Names are compared
 * case-insensitively by upper-casing both sides: fields and methods are stored under upper-case
 * keys, while properties keep their declared spelling and are upper-cased at each comparison.
 * FindClass runs an installed hook before every lookup so it can register further classes.
 */
#include "TClassInfo.h"

#include <algorithm>
#include <cctype>

#include "common/Win32Text.h"

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching std::toupper as negative values.
std::string Upper(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Made on first use, so registrations from static initialisers in any unit find the map already
// constructed.
std::map<std::string, TClassInfo*>& Registry() {
  static std::map<std::string, TClassInfo*> registry;
  return registry;
}

}  // namespace

std::u16string ClassInfoAnsiToWide(const std::string& text) { return AnsiToWide(text); }
std::string ClassInfoWideToAnsi(const std::u16string& text) { return WideToAnsi(text); }

TClassInfo::TClassInfo(std::string name, TClassInfo* parent) : FName(std::move(name)), FParent(parent) {}

// The walk starts at this class, so a class inherits from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (c == &other) return true;
  return false;
}

bool TClassInfo::InheritsFrom(const std::string& name) const {
  const std::string upper = Upper(name);
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (Upper(c->FName) == upper) return true;
  return false;
}

// The base's list comes first; a republished property replaces the base entry in place. Example:
// base publishes A, B; derived publishes B, C; the result is A, B (derived's), C.
std::vector<const TPropInfo*> TClassInfo::Properties() const {
  std::vector<const TPropInfo*> result;
  if (FParent) result = FParent->Properties();
  for (const TPropInfo& p : FProperties) {
    // A class may republish a property of its base with other settings.
    auto same = std::find_if(result.begin(), result.end(),
                             [&](const TPropInfo* q) { return Upper(q->Name) == Upper(p.Name); });
    if (same != result.end())
      *same = &p;
    else
      result.push_back(&p);
  }
  return result;
}

// The nearest class is searched first, so a republished property is found in its derived form.
const TPropInfo* TClassInfo::FindProperty(const std::string& name) const {
  const std::string upper = Upper(name);
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (const TPropInfo& p : c->FProperties)
      if (Upper(p.Name) == upper) return &p;
  return nullptr;
}

TPropInfo& TClassInfo::AddProperty(TPropInfo info) {
  FProperties.push_back(std::move(info));
  return FProperties.back();
}

// Adding a name that is already present replaces its setter.
void TClassInfo::AddField(const std::string& name, TFieldSetter setter) { FFields[Upper(name)] = std::move(setter); }

const TClassInfo::TFieldSetter* TClassInfo::FindField(const std::string& name) const {
  const std::string upper = Upper(name);
  for (const TClassInfo* c = this; c; c = c->FParent) {
    auto it = c->FFields.find(upper);
    if (it != c->FFields.end()) return &it->second;
  }
  return nullptr;
}

void TClassInfo::AddMethod(const std::string& name, TMethodMaker maker) { FMethods[Upper(name)] = std::move(maker); }

const TClassInfo::TMethodMaker* TClassInfo::FindMethod(const std::string& name) const {
  const std::string upper = Upper(name);
  for (const TClassInfo* c = this; c; c = c->FParent) {
    auto it = c->FMethods.find(upper);
    if (it != c->FMethods.end()) return &it->second;
  }
  return nullptr;
}

// A later class with the same name in any case replaces the earlier entry.
void RegisterStreamClass(TClassInfo& info) { Registry()[Upper(info.Name())] = &info; }

namespace {

TClassListHook& ClassListHook() {
  static TClassListHook hook;
  return hook;
}

}  // namespace

void SetClassListHook(TClassListHook hook) { ClassListHook() = std::move(hook); }

TClassInfo* FindClass(const std::string& name) {
  // The hook runs on every lookup, not only the first.
  if (ClassListHook()) ClassListHook()();
  auto it = Registry().find(Upper(name));
  return it == Registry().end() ? nullptr : it->second;
}
