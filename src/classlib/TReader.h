// Reads a component stream ("TPF0") into an existing root component: the
// root's properties, then each child record, whose component is the root's
// component of that name or a new one of the registered class, owned by the
// root, placed in the component that holds its record (a control's parent),
// stored in the root's published field of its name; properties are set
// through the class registry, events bound to the root's published methods
// by name, and references to components resolved by name at the end. Every
// length and count is checked against the bytes left; a damaged stream or
// an unknown class, property or method raises EReadError/EClassNotFound,
// and the components made for the damaged record are freed. A record that
// would place a component inside itself or inside a component it holds is
// refused the same way. The reader is told when a component it read is
// freed while it reads (a menu item or control goes with the one that holds
// it) and forgets it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TClassInfo.h"
#include "core/TByteReader.h"
#include "core/TPF0Format.h"
#include "core/TStream.h"

class TComponent;

class TReader {
public:
  explicit TReader(TStream& stream);
  ~TReader();
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;
  void ReadRootComponent(TComponent* root);

private:
  uint8_t ReadByte();
  TValueType ReadValue();
  TValueType NextValue();
  // Moves the cursor back to a position already read.
  void Unread(size_t position);
  std::string ReadBytes(int64_t count);
  int32_t ReadInt32();
  std::string ReadShortString();
  int64_t ReadIntegerOf(TValueType type);
  double ReadFloatOf(TValueType type);
  std::u16string ReadTextOf(TValueType type);
  bool IsText(TValueType type) const;
  bool IsInteger(TValueType type) const;
  void SkipValue();
  void CheckDepth();

  void ReadComponent(TComponent* parent);
  void ReadProperties(TObject* instance, const std::string& owner);
  void ReadProperty(TObject* instance, const std::string& owner);
  void ReadValueInto(TObject* instance, const TPropInfo& prop, const std::string& path);
  void ReadCollection(TObject* collection, const std::string& path);
  [[noreturn]] void Error(const std::string& message) const;
  [[noreturn]] void InvalidValue(const std::string& path) const;
  // The loaded list: the components read, each watched until the reading
  // ends. IsLoaded tells whether a component read is still alive.
  void AddLoaded(TComponent* component);
  bool IsLoaded(TComponent* component) const;
  void StopWatching();
  // A component read was freed: it leaves the loaded list with its fixups.
  void Forget(TComponent* component);

  struct TFixup {
    TComponent* Component;  // the component whose record holds the reference
    TObject* Instance;
    const TPropInfo* Prop;
    std::string Name;
    std::string Path;
  };
  class TWatcher;

  TStream& FStream;
  // The component stream's bytes and the cursor over them.
  std::string FBytes;
  TByteReader FIn;
  TComponent* FRoot = nullptr;
  std::vector<TFixup> FFixups;
  std::vector<TComponent*> FLoaded;
  // The component whose properties are being read.
  TComponent* FReading = nullptr;
  std::unique_ptr<TWatcher> FWatcher;
  int FDepth = 0;
};
