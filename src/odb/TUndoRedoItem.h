// One recorded change of the undo history and its kinds. An item knows the
// variable, list or string list it changed and holds the value that is not
// in force: the old value after recording, the newer one after an undo.
// Exchanging swaps the two, so undo and redo are the same operation.
//
// Every kind is typed by the value it records: a variable of type V is
// recorded by a TUndoRedoValueItem<V>, an object reference of type T* by a
// TUndoRedoObjectItem<T>, an element of a std::vector<T*> by a
// TUndoRedoListItem<T>. No item reinterprets one type as another.
#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Exception.h"
#include "core/TStringList.h"

class TUndoRedo;
class TUndoRedoGroup;

enum class TUndoRedoItemKind {
  Integer,     // int32_t variable (RecordInteger)
  Object,      // object reference (RecordObject)
  Double,      // double variable (RecordDouble)
  Boolean,     // bool variable (RecordBoolean)
  Byte,        // uint8_t variable (RecordByte)
  WideString,  // std::u16string variable (RecordWideString)
  WideValue,   // value of a name in a TWideStringList (RecordWideValue)
  ListItem,    // list element (RecordInsert, RecordRemove)
  Call,        // handler called on undo and redo (RecordCall)
  Value,       // variable of any other type (RecordValue)
};

// The demangled name of a type without its namespaces ("TShadow").
std::string UndoRedoTypeName(const std::type_info& type);

// The class name of an object: its own ClassName() when its class has one,
// otherwise the name of its most derived type.
template <class T>
std::string UndoRedoClassName(const T& object) {
  if constexpr (requires { { object.ClassName() } -> std::convertible_to<std::string>; })
    return std::string(object.ClassName());
  else
    return UndoRedoTypeName(typeid(object));
}

// An object that the history owns and is about to free, as OnCanFree sees
// it: its address, its class name and, for the type it was recorded as, the
// object itself (As<T>() gives nullptr for any other type).
class TUndoRedoObject {
public:
  template <class T>
  explicit TUndoRedoObject(T* object) : FAddress(object), FPointer(object), FClassName(UndoRedoClassName(*object)) {}

  const void* Address() const { return FAddress; }
  const std::string& ClassName() const { return FClassName; }
  template <class T>
  T* As() const {
    T* const* pointer = std::any_cast<T*>(&FPointer);
    return pointer ? *pointer : nullptr;
  }

private:
  const void* FAddress;
  std::any FPointer;
  std::string FClassName;
};

class TUndoRedoItem {
public:
  virtual ~TUndoRedoItem() = default;
  TUndoRedoItem(const TUndoRedoItem&) = delete;
  TUndoRedoItem& operator=(const TUndoRedoItem&) = delete;

  TUndoRedoItemKind Kind() const { return FKind; }
  // The step the item belongs to (none before it is added to one).
  TUndoRedoGroup* Group() const { return FGroup; }
  // The changed variable, list or string list (none for a call).
  const void* Target() const { return FTarget; }
  // Whether the item owns the object that is out of use.
  virtual bool Owns() const { return false; }
  // For list elements: whether the element is in the list now.
  virtual bool InList() const { return false; }

  // Swaps the held value with the target's current one; `undo` tells a call
  // item's handler which way the history is going.
  virtual void Exchange(TUndoRedo& history, bool undo) = 0;

  // The owned object that is out of use, if the item holds one now.
  virtual std::optional<TUndoRedoObject> OwnedObject() const { return std::nullopt; }
  // Frees that object, or lets go of it without freeing it.
  virtual void DeleteOwned() {}
  virtual void ReleaseOwned() {}

protected:
  TUndoRedoItem(TUndoRedoItemKind kind, const void* target) : FKind(kind), FTarget(target) {}

private:
  friend class TUndoRedoGroup;
  TUndoRedoItemKind FKind;
  const void* FTarget;
  TUndoRedoGroup* FGroup = nullptr;
};

// EListError unless 0 <= index < count.
void CheckUndoRedoListIndex(int index, size_t count);

template <class V>
constexpr TUndoRedoItemKind UndoRedoValueKind() {
  if constexpr (std::is_same_v<V, int32_t>)
    return TUndoRedoItemKind::Integer;
  else if constexpr (std::is_same_v<V, double>)
    return TUndoRedoItemKind::Double;
  else if constexpr (std::is_same_v<V, bool>)
    return TUndoRedoItemKind::Boolean;
  else if constexpr (std::is_same_v<V, uint8_t>)
    return TUndoRedoItemKind::Byte;
  else if constexpr (std::is_same_v<V, std::u16string>)
    return TUndoRedoItemKind::WideString;
  else
    return TUndoRedoItemKind::Value;
}

// A variable of type V and the value not in force.
template <class V>
class TUndoRedoValueItem final : public TUndoRedoItem {
public:
  TUndoRedoValueItem(V& variable, V value)
      : TUndoRedoItem(UndoRedoValueKind<V>(), &variable), FVariable(&variable), FValue(std::move(value)) {}

  const V& Value() const { return FValue; }
  void Exchange(TUndoRedo&, bool) override {
    using std::swap;
    swap(*FVariable, FValue);
  }

private:
  V* FVariable;
  V FValue;
};

// A reference T* and the object not in force, freed with the item when owned.
template <class T>
class TUndoRedoObjectItem final : public TUndoRedoItem {
public:
  TUndoRedoObjectItem(T*& variable, T* object, bool owns)
      : TUndoRedoItem(TUndoRedoItemKind::Object, &variable), FVariable(&variable), FObject(object), FOwns(owns) {}
  ~TUndoRedoObjectItem() override { DeleteOwned(); }

  T* Object() const { return FObject; }
  bool Owns() const override { return FOwns; }
  void Exchange(TUndoRedo&, bool) override { std::swap(*FVariable, FObject); }
  std::optional<TUndoRedoObject> OwnedObject() const override {
    if (FOwns && FObject) return TUndoRedoObject(FObject);
    return std::nullopt;
  }
  void DeleteOwned() override {
    static_assert(sizeof(T) > 0, "an owned object's class must be complete");
    if (FOwns) delete FObject;
    FObject = nullptr;
  }
  void ReleaseOwned() override { FObject = nullptr; }

private:
  T** FVariable;
  T* FObject;
  bool FOwns;
};

// An owning reference std::unique_ptr<T, D> and the object not in force; the
// item always owns it.
template <class T, class D>
class TUndoRedoOwnedObjectItem final : public TUndoRedoItem {
public:
  TUndoRedoOwnedObjectItem(std::unique_ptr<T, D>& variable, std::unique_ptr<T, D> object)
      : TUndoRedoItem(TUndoRedoItemKind::Object, &variable), FVariable(&variable), FObject(std::move(object)) {}

  T* Object() const { return FObject.get(); }
  bool Owns() const override { return true; }
  void Exchange(TUndoRedo&, bool) override { std::swap(*FVariable, FObject); }
  std::optional<TUndoRedoObject> OwnedObject() const override {
    if (FObject) return TUndoRedoObject(FObject.get());
    return std::nullopt;
  }
  void DeleteOwned() override { FObject.reset(); }
  void ReleaseOwned() override { static_cast<void>(FObject.release()); }

private:
  std::unique_ptr<T, D>* FVariable;
  std::unique_ptr<T, D> FObject;
};

// An element of a std::vector<T*> at an index. Exchanging deletes the
// element at the index when it is in the list and inserts it there when it
// is not. While out of the list it is freed with the item when owned.
template <class T>
class TUndoRedoListItem final : public TUndoRedoItem {
public:
  TUndoRedoListItem(std::vector<T*>& list, int index, T* object, bool owns, bool inList)
      : TUndoRedoItem(TUndoRedoItemKind::ListItem, &list), FList(&list), FIndex(index), FObject(object), FOwns(owns), FInList(inList) {}
  ~TUndoRedoListItem() override { DeleteOwned(); }

  T* Object() const { return FObject; }
  int Index() const { return FIndex; }
  bool Owns() const override { return FOwns; }
  bool InList() const override { return FInList; }
  void Exchange(TUndoRedo&, bool) override {
    if (FInList) {
      CheckUndoRedoListIndex(FIndex, FList->size());
      FObject = (*FList)[static_cast<size_t>(FIndex)];
      FList->erase(FList->begin() + FIndex);
      FInList = false;
    } else {
      CheckUndoRedoListIndex(FIndex, FList->size() + 1);
      FList->insert(FList->begin() + FIndex, FObject);
      FInList = true;
    }
  }
  std::optional<TUndoRedoObject> OwnedObject() const override {
    if (FOwns && !FInList && FObject) return TUndoRedoObject(FObject);
    return std::nullopt;
  }
  void DeleteOwned() override {
    static_assert(sizeof(T) > 0, "an owned object's class must be complete");
    if (FOwns && !FInList) {
      delete FObject;
      FObject = nullptr;
    }
  }
  void ReleaseOwned() override {
    if (!FInList) FObject = nullptr;
  }

private:
  std::vector<T*>* FList;
  int FIndex;
  T* FObject;
  bool FOwns;
  bool FInList;
};

// An element of a list that owns its elements, std::vector<std::unique_ptr<T, D>>:
// while out of the list the element belongs to the item.
template <class T, class D>
class TUndoRedoOwnedListItem final : public TUndoRedoItem {
public:
  using TList = std::vector<std::unique_ptr<T, D>>;
  // The element in the list at the index (object empty), or one to be put there.
  TUndoRedoOwnedListItem(TList& list, int index, std::unique_ptr<T, D> object, bool inList)
      : TUndoRedoItem(TUndoRedoItemKind::ListItem, &list), FList(&list), FIndex(index), FObject(std::move(object)), FInList(inList) {}

  // The element, in the list or out of it.
  T* Object() const {
    if (!FInList) return FObject.get();
    return static_cast<size_t>(FIndex) < FList->size() ? (*FList)[static_cast<size_t>(FIndex)].get() : nullptr;
  }
  int Index() const { return FIndex; }
  bool Owns() const override { return true; }
  bool InList() const override { return FInList; }
  void Exchange(TUndoRedo&, bool) override {
    if (FInList) {
      CheckUndoRedoListIndex(FIndex, FList->size());
      FObject = std::move((*FList)[static_cast<size_t>(FIndex)]);
      FList->erase(FList->begin() + FIndex);
      FInList = false;
    } else {
      CheckUndoRedoListIndex(FIndex, FList->size() + 1);
      FList->insert(FList->begin() + FIndex, std::move(FObject));
      FInList = true;
    }
  }
  std::optional<TUndoRedoObject> OwnedObject() const override {
    if (!FInList && FObject) return TUndoRedoObject(FObject.get());
    return std::nullopt;
  }
  void DeleteOwned() override {
    if (!FInList) FObject.reset();
  }
  void ReleaseOwned() override {
    if (!FInList) static_cast<void>(FObject.release());
  }

private:
  TList* FList;
  int FIndex;
  std::unique_ptr<T, D> FObject;
  bool FInList;
};

// An element of a std::vector<V> at an index and the value not in force. The
// item keeps the vector and the index, never the element's address: the
// vector may grow (and move its elements) after the change was recorded. Undo
// takes the later changes back first, so the index is valid again by the
// time the item is exchanged.
template <class V>
class TUndoRedoElementItem final : public TUndoRedoItem {
public:
  TUndoRedoElementItem(std::vector<V>& array, int index, V value)
      : TUndoRedoItem(UndoRedoValueKind<V>(), &array), FArray(&array), FIndex(index), FValue(std::move(value)) {}

  int Index() const { return FIndex; }
  const V& Value() const { return FValue; }
  void Exchange(TUndoRedo&, bool) override {
    CheckUndoRedoListIndex(FIndex, FArray->size());
    // Through a copy: std::vector<bool> has no element to swap with.
    V current = (*FArray)[static_cast<size_t>(FIndex)];
    (*FArray)[static_cast<size_t>(FIndex)] = std::move(FValue);
    FValue = std::move(current);
  }

private:
  std::vector<V>* FArray;
  int FIndex;
  V FValue;
};

// An element of a std::vector<V> of values at an index, inserted or removed:
// exchanging removes it when it is in the array and inserts it when not.
template <class V>
class TUndoRedoArrayItem final : public TUndoRedoItem {
public:
  TUndoRedoArrayItem(std::vector<V>& array, int index, V value, bool inArray)
      : TUndoRedoItem(TUndoRedoItemKind::ListItem, &array), FArray(&array), FIndex(index), FValue(std::move(value)),
        FInArray(inArray) {}

  int Index() const { return FIndex; }
  bool InList() const override { return FInArray; }
  void Exchange(TUndoRedo&, bool) override {
    if (FInArray) {
      CheckUndoRedoListIndex(FIndex, FArray->size());
      FValue = (*FArray)[static_cast<size_t>(FIndex)];
      FArray->erase(FArray->begin() + FIndex);
      FInArray = false;
    } else {
      CheckUndoRedoListIndex(FIndex, FArray->size() + 1);
      FArray->insert(FArray->begin() + FIndex, FValue);
      FInArray = true;
    }
  }

private:
  std::vector<V>* FArray;
  int FIndex;
  V FValue;
  bool FInArray;
};

// The value of a name in a list of "name=value" lines: the text after the
// first "=" of the first line whose name matches (case-insensitively unless
// the list is case-sensitive), or empty. Setting an empty value deletes the
// line; setting another one replaces the line or appends "name=value".
std::u16string WideListValue(const TWideStringList& list, const std::u16string& name);
void SetWideListValue(TWideStringList& list, const std::u16string& name, const std::u16string& value);

// The value of a name in a wide string list and the value not in force.
class TUndoRedoWideValueItem final : public TUndoRedoItem {
public:
  TUndoRedoWideValueItem(TWideStringList& list, std::u16string name, std::u16string value);

  const std::u16string& Name() const { return FName; }
  const std::u16string& Value() const { return FValue; }
  void Exchange(TUndoRedo& history, bool undo) override;

private:
  TWideStringList* FList;
  std::u16string FName;
  std::u16string FValue;
};

// The handler of a recorded call: the history, the recorded value, and
// whether the step is being undone (true) or redone (false).
template <class V>
using TUndoRedoCallEvent = std::function<void(TUndoRedo& sender, const V& value, bool undo)>;

template <class V>
class TUndoRedoCallItem final : public TUndoRedoItem {
public:
  TUndoRedoCallItem(V value, TUndoRedoCallEvent<V> handler)
      : TUndoRedoItem(TUndoRedoItemKind::Call, nullptr), FHandler(std::move(handler)), FValue(std::move(value)) {}

  const V& Value() const { return FValue; }
  void Exchange(TUndoRedo& history, bool undo) override {
    if (!FHandler) return;
    // Copies: the handler may free the step this item belongs to.
    TUndoRedoCallEvent<V> handler = FHandler;
    V value = FValue;
    handler(history, value, undo);
  }

private:
  TUndoRedoCallEvent<V> FHandler;
  V FValue;
};
