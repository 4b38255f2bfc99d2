// The base of every class whose objects an ODB stream stores: a class
// registers a prototype with the stream, and reading makes fresh objects of
// the prototype's class through Create.
#pragma once

#include <memory>
#include <string>

class TODB;

class TSerializeable {
public:
  virtual ~TSerializeable() = default;

  // The name that identifies the class in stored data (exact case).
  virtual std::string ClassName() const = 0;
  // A fresh object of this object's class, as its constructor without
  // arguments makes it.
  virtual std::unique_ptr<TSerializeable> Create() const = 0;
  // Writes the object's own data.
  virtual void Store(TODB& odb) = 0;
  // Reads the data that Store of the given class version wrote.
  virtual void Load(TODB& odb, int classVersion) = 0;
};

// Create and ClassName for a class with a constructor without arguments and
// a static StaticClassName():
//   class TShape : public TSerializeableOf<TShape> {
//   public:
//     static const char* StaticClassName() { return "TShape"; }
//     ...
//   };
template <class Derived, class Base = TSerializeable>
class TSerializeableOf : public Base {
public:
  using Base::Base;
  std::string ClassName() const override { return Derived::StaticClassName(); }
  std::unique_ptr<TSerializeable> Create() const override { return std::make_unique<Derived>(); }
};
