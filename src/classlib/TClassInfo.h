// The class registry of component streaming: each registered class has a
// name, its parent class, a constructor for components, its published
// properties (with type-erased accessors), and, for forms, the published
// fields (component pointers set by name) and published methods (event
// handlers bound by name).
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "TEvent.h"

class TObject;
class TPersistent;
class TComponent;

enum class TPropKind {
  Integer,     // integers of up to 64 bits
  Boolean,
  Enum,        // ordinal with Names
  Set,         // bit mask over Names
  Color,       // integer written with a colour name when it has one
  Float,
  String,      // 8-bit text (code page 1250)
  WideString,  // UTF-16 text
  Strings,     // a list of 8-bit texts, streamed as "Name.Strings"
  Binary,      // raw bytes
  Object,      // a sub-object whose own properties are streamed as "Name.Prop"
  Collection,  // a list of items, each with its own properties
  Component,   // a reference to a component, by name
  Method,      // an event, by the name of the root's published method
};

struct TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::Integer;
  std::vector<std::string> Names;   // Enum and Set element names
  std::optional<int64_t> Default;   // ordinal kinds: not written when equal
  // Integer kinds: values written as names (cursors).
  std::vector<std::pair<std::string, int64_t>> Idents;

  std::function<int64_t(TObject*)> GetOrd;
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<std::u16string(TObject*)> GetText;  // String, WideString
  std::function<void(TObject*, const std::u16string&)> SetText;
  std::function<std::vector<std::string>(TObject*)> GetStrings;
  std::function<void(TObject*, const std::vector<std::string>&)> SetStrings;
  std::function<std::string(TObject*)> GetBinary;
  std::function<void(TObject*, const std::string&)> SetBinary;
  std::function<TObject*(TObject*)> GetObject;      // Object, Collection
  std::function<TComponent*(TObject*)> GetComponent;
  std::function<bool(TObject*, TComponent*)> SetComponent;  // false: wrong class
  std::function<std::string(TObject*)> GetMethodName;
  // Binds the event to a handler made by a published method (std::any holds
  // the method as std::function of its signature); false on a signature that
  // does not fit the event.
  std::function<bool(TObject*, const std::any&, const std::string&)> SetMethod;
  // Whether the value is written at all (besides the default rule).
  std::function<bool(TObject*)> Stored;
  // WideString: written as a code page 1250 string when the text converts
  // to it and back unchanged (texts that controls of both kinds share).
  bool NarrowWhenLossless = false;
};

// Collections: item count, item access, adding an item.
struct TCollectionAccess {
  std::function<int(TObject*)> Count;
  std::function<TObject*(TObject*, int)> Item;
  std::function<TObject*(TObject*)> Add;
  std::function<void(TObject*)> Clear;
};

class TClassInfo {
public:
  TClassInfo(std::string name, TClassInfo* parent);
  TClassInfo(const TClassInfo&) = delete;

  const std::string& Name() const { return FName; }
  const TClassInfo* Parent() const { return FParent; }
  bool InheritsFrom(const TClassInfo& other) const;
  bool InheritsFrom(const std::string& name) const;

  // Components: how to make one with an owner (none for abstract classes).
  std::function<TComponent*(TComponent* owner)> Create;
  // Collections: how to reach their items.
  std::optional<TCollectionAccess> Collection;

  // This class's own published properties, in order of declaration.
  std::vector<TPropInfo>& OwnProperties() { return FProperties; }
  // All published properties, the base class's first.
  std::vector<const TPropInfo*> Properties() const;
  const TPropInfo* FindProperty(const std::string& name) const;
  TPropInfo& AddProperty(TPropInfo info);

  // Published fields: name -> store the component into the root's field
  // (false when the component has the wrong class).
  using TFieldSetter = std::function<bool(TObject* root, TComponent* component)>;
  void AddField(const std::string& name, TFieldSetter setter);
  const TFieldSetter* FindField(const std::string& name) const;
  // Published methods: name -> the handler bound to the root.
  using TMethodMaker = std::function<std::any(TObject* root)>;
  void AddMethod(const std::string& name, TMethodMaker maker);
  const TMethodMaker* FindMethod(const std::string& name) const;

private:
  std::string FName;
  TClassInfo* FParent;
  std::vector<TPropInfo> FProperties;
  std::map<std::string, TFieldSetter, std::less<>> FFields;    // upper-case names
  std::map<std::string, TMethodMaker, std::less<>> FMethods;   // upper-case names
};

// The registry of classes that streams may name.
void RegisterStreamClass(TClassInfo& info);
// The registered class of that name (case-insensitive), or none; the class
// list hook runs first.
TClassInfo* FindClass(const std::string& name);
// Registers the classes streams may name that nothing may have registered
// yet. The class library's list (StandardClasses.cpp), which names classes
// of the whole library above this unit, installs itself when the program
// starts.
using TClassListHook = std::function<void()>;
void SetClassListHook(TClassListHook hook);

// Typed helpers for declaring published members of class C.
template <class C>
class TPublisher {
public:
  explicit TPublisher(TClassInfo& info) : FInfo(info) {}
  TClassInfo& Info() { return FInfo; }

  template <class G, class S>
  TPropInfo& Ord(const std::string& name, TPropKind kind, G get, S set, std::optional<int64_t> def = std::nullopt,
                 std::vector<std::string> names = {}) {
    TPropInfo p;
    p.Name = name;
    p.Kind = kind;
    p.Default = def;
    p.Names = std::move(names);
    p.GetOrd = [get](TObject* o) { return static_cast<int64_t>(get(*static_cast<C*>(o))); };
    p.SetOrd = [set](TObject* o, int64_t v) { set(*static_cast<C*>(o), v); };
    return FInfo.AddProperty(std::move(p));
  }
  template <class G, class S>
  TPropInfo& Int(const std::string& name, G get, S set, std::optional<int64_t> def = std::nullopt) {
    return Ord(name, TPropKind::Integer, get, set, def);
  }
  template <class G, class S>
  TPropInfo& Bool(const std::string& name, G get, S set, std::optional<bool> def = std::nullopt) {
    std::optional<int64_t> d;
    if (def) d = *def ? 1 : 0;
    return Ord(name, TPropKind::Boolean, get, set, d);
  }
  template <class G, class S>
  TPropInfo& Enum(const std::string& name, std::vector<std::string> names, G get, S set, int64_t def) {
    return Ord(name, TPropKind::Enum, get, set, def, std::move(names));
  }
  template <class G, class S>
  TPropInfo& Set(const std::string& name, std::vector<std::string> names, G get, S set, int64_t def) {
    return Ord(name, TPropKind::Set, get, set, def, std::move(names));
  }
  template <class G, class S>
  TPropInfo& Color(const std::string& name, G get, S set, std::optional<int64_t> def) {
    return Ord(name, TPropKind::Color, get, set, def);
  }
  template <class G, class S>
  TPropInfo& Float(const std::string& name, G get, S set) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::Float;
    p.GetFloat = [get](TObject* o) { return static_cast<double>(get(*static_cast<C*>(o))); };
    p.SetFloat = [set](TObject* o, double v) { set(*static_cast<C*>(o), v); };
    return FInfo.AddProperty(std::move(p));
  }
  // get/set on std::string (code page 1250).
  template <class G, class S>
  TPropInfo& String(const std::string& name, G get, S set);
  // get/set on std::u16string.
  template <class G, class S>
  TPropInfo& WideString(const std::string& name, G get, S set) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::WideString;
    p.GetText = [get](TObject* o) { return std::u16string(get(*static_cast<C*>(o))); };
    p.SetText = [set](TObject* o, const std::u16string& v) { set(*static_cast<C*>(o), v); };
    return FInfo.AddProperty(std::move(p));
  }
  template <class G, class S>
  TPropInfo& Strings(const std::string& name, G get, S set) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::Strings;
    p.GetStrings = [get](TObject* o) { return get(*static_cast<C*>(o)); };
    p.SetStrings = [set](TObject* o, const std::vector<std::string>& v) { set(*static_cast<C*>(o), v); };
    return FInfo.AddProperty(std::move(p));
  }
  template <class G, class S>
  TPropInfo& Binary(const std::string& name, G get, S set) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::Binary;
    p.GetBinary = [get](TObject* o) { return std::string(get(*static_cast<C*>(o))); };
    p.SetBinary = [set](TObject* o, const std::string& v) { set(*static_cast<C*>(o), v); };
    return FInfo.AddProperty(std::move(p));
  }
  template <class G>
  TPropInfo& Object(const std::string& name, G get, TPropKind kind = TPropKind::Object) {
    TPropInfo p;
    p.Name = name;
    p.Kind = kind;
    p.GetObject = [get](TObject* o) -> TObject* { return get(*static_cast<C*>(o)); };
    return FInfo.AddProperty(std::move(p));
  }
  template <class T, class G, class S>
  TPropInfo& Component(const std::string& name, G get, S set) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::Component;
    p.GetComponent = [get](TObject* o) -> TComponent* { return get(*static_cast<C*>(o)); };
    p.SetComponent = [set](TObject* o, TComponent* c) {
      T* typed = c ? dynamic_cast<T*>(c) : nullptr;
      if (c && !typed) return false;
      set(*static_cast<C*>(o), typed);
      return true;
    };
    return FInfo.AddProperty(std::move(p));
  }
  // An event member of type TEvent<Args...>.
  template <class... Args>
  TPropInfo& Event(const std::string& name, TEvent<Args...> C::*member) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::Method;
    p.GetMethodName = [member](TObject* o) { return (static_cast<C*>(o)->*member).MethodName(); };
    p.SetMethod = [member](TObject* o, const std::any& handler, const std::string& methodName) {
      auto* fn = std::any_cast<std::function<void(Args...)>>(&handler);
      if (!fn) return false;
      (static_cast<C*>(o)->*member).Bind(*fn, methodName);
      return true;
    };
    return FInfo.AddProperty(std::move(p));
  }
  // A published field of the root: a pointer member to a component class.
  template <class T>
  void Field(const std::string& name, T* C::*member) {
    FInfo.AddField(name, [member](TObject* root, TComponent* component) {
      T* typed = dynamic_cast<T*>(component);
      if (!typed) return false;
      static_cast<C*>(root)->*member = typed;
      return true;
    });
  }
  // A published method of the root, usable as a handler of events whose
  // signature is the method's.
  template <class R, class... Args>
  void Method(const std::string& name, R (C::*method)(Args...)) {
    FInfo.AddMethod(name, [method](TObject* root) -> std::any {
      C* self = static_cast<C*>(root);
      return std::function<void(Args...)>([self, method](Args... args) { (self->*method)(args...); });
    });
  }

private:
  TClassInfo& FInfo;
};

std::u16string ClassInfoAnsiToWide(const std::string& text);
std::string ClassInfoWideToAnsi(const std::u16string& text);

template <class C>
template <class G, class S>
TPropInfo& TPublisher<C>::String(const std::string& name, G get, S set) {
  TPropInfo p;
  p.Name = name;
  p.Kind = TPropKind::String;
  p.GetText = [get](TObject* o) { return ClassInfoAnsiToWide(get(*static_cast<C*>(o))); };
  p.SetText = [set](TObject* o, const std::u16string& v) { set(*static_cast<C*>(o), ClassInfoWideToAnsi(v)); };
  return FInfo.AddProperty(std::move(p));
}

// Declares the class information members of a registered class.
#define VELTRIM_CLASS_INFO_DECL()               \
  const TClassInfo& ClassInfo() const override; \
  static TClassInfo& StaticClass();

// Makes and registers the class information of C once: its name, its parent's
// information, a constructor when C is a concrete component (constructible
// from an owner), and the published members that `publish` declares.
template <class C, class P>
TClassInfo& DefineClass(const char* name, void (*publish)(TPublisher<C>&), bool concrete = true) {
  auto* info = new TClassInfo(name, &P::StaticClass());  // lives as long as the process
  if constexpr (std::is_constructible_v<C, TComponent*>) {
    if (concrete) info->Create = [](TComponent* owner) -> TComponent* { return new C(owner); };
  }
  TPublisher<C> publisher(*info);
  if (publish) publish(publisher);
  RegisterStreamClass(*info);
  return *info;
}

#define VELTRIM_CLASS_INFO_IMPL(Class, Parent, ...)                                      \
  const TClassInfo& Class::ClassInfo() const { return StaticClass(); }                   \
  TClassInfo& Class::StaticClass() {                                                     \
    static TClassInfo& info = DefineClass<Class, Parent>(#Class, __VA_ARGS__);           \
    return info;                                                                         \
  }
