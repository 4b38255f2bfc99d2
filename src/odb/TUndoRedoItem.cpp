/*
 * These are the non-template helpers behind the undo items: the type-name trimming used for class
 * names, the shared index check, and the "name=value" lookup and update used by
 * TUndoRedoWideValueItem. That item reads the current value, writes its held value, and then keeps
 * the old one. An empty held value therefore deletes the line, and the next exchange appends it
 * again.
 */
#include "odb/TUndoRedoItem.h"

#include <cxxabi.h>

#include <cstdlib>

std::string UndoRedoTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // When demangling fails, __cxa_demangle yields null and a nonzero status, so the mangled name is
  // kept; freeing null does nothing.
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  // Drop the namespaces and enclosing classes, but not those inside template
  // arguments: "(anonymous namespace)::TBox<ns::T>" becomes "TBox<ns::T>".
  size_t start = 0;
  int depth = 0;
  // The loop stops one short of the end because it reads name[i + 1]. For "a::b<c::d>", depth is 1
  // at the inner "::", so start stays 3 and the result is "b<c::d>".
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(') ++depth;
    else if ((c == '>' || c == ')') && depth > 0) --depth;
    else if (depth == 0 && c == ':' && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

void CheckUndoRedoListIndex(int index, size_t count) {
  // The sign is tested before the cast, so a negative index cannot wrap into a large size_t.
  if (index < 0 || static_cast<size_t>(index) >= count) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

namespace {

// The line of the name, or -1.
int IndexOfName(const TWideStringList& list, const std::u16string& name) {
  for (int i = 0; i < list.Count(); ++i) {
    const std::u16string& line = list[i];
    const size_t equals = line.find(u'=');
    if (equals == std::u16string::npos) continue;
    const std::u16string lineName = line.substr(0, equals);
    if (list.CaseSensitive ? lineName == name : CompareTextIgnoringCase(lineName, name) == 0) return i;
  }
  return -1;
}

}  // namespace

std::u16string WideListValue(const TWideStringList& list, const std::u16string& name) {
  const int index = IndexOfName(list, name);
  if (index < 0) return {};
  const std::u16string& line = list[index];
  return line.substr(line.find(u'=') + 1);
}

void SetWideListValue(TWideStringList& list, const std::u16string& name, const std::u16string& value) {
  const int index = IndexOfName(list, name);
  if (value.empty()) {
    if (index >= 0) list.Delete(index);
  } else if (index < 0) {
    list.Add(name + u"=" + value);
  } else {
    list.SetStrings(index, name + u"=" + value);
  }
}

TUndoRedoWideValueItem::TUndoRedoWideValueItem(TWideStringList& list, std::u16string name, std::u16string value)
    : TUndoRedoItem(TUndoRedoItemKind::WideValue, &list), FList(&list), FName(std::move(name)), FValue(std::move(value)) {}

void TUndoRedoWideValueItem::Exchange(TUndoRedo&, bool) {
  std::u16string current = WideListValue(*FList, FName);
  SetWideListValue(*FList, FName, FValue);
  // The value found before the write becomes the held one, so a second Exchange restores it.
  FValue = std::move(current);
}
