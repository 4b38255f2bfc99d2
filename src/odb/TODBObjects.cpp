// Object records of the ODB stream: ids, back-references and the class index
// of each new object, behind the class-version header.
#include "TODB.h"
#include "TODBHeader.h"
#include "common/Translation.h"
#include "core/Cp1250.h"

namespace {

thread_local int ReadDepth = 0;

}  // namespace

int TODB::ObjectReadDepth() { return ReadDepth; }

TODB::TObjectReadDepthGuard::TObjectReadDepthGuard() { ++ReadDepth; }
TODB::TObjectReadDepthGuard::~TObjectReadDepthGuard() { --ReadDepth; }

void TODB::RegisterClass(std::unique_ptr<TSerializeable> prototype, int32_t minimumVersion, int32_t currentVersion) {
  FHeader.RegisterClass(*this, std::move(prototype), minimumVersion, currentVersion);
}

bool TODB::IsClassRegistered(const std::string& className) const { return FHeader.IndexOf(className).has_value(); }

void TODB::WriteObject(TSerializeable* object) {
  FHeader.Store(*this);
  if (!object) {
    WriteBoolean(false);
    WriteInteger(-1);
    return;
  }
  const std::string className = object->ClassName();
  std::optional<int> index = FHeader.IndexOf(className);
  if (!index && OnUnknownClass) {
    std::string standIn;
    OnUnknownClass(*this, object, false, standIn);
    index = FHeader.IndexOf(standIn);
  }
  // The class index is one byte: a class beyond the 256th cannot be written.
  if (!index || *index > 255)
    RaiseError(TODBErrorKind::UnregisteredClass, TranslateText("Niezarejestrowana klasa "_cp) + className + ".");
  if (const std::optional<int32_t> known = FObjects.IdOf(object)) {
    WriteBoolean(false);
    WriteInteger(*known);
    return;
  }
  // In the table before its data, so that references back to it from within
  // its own data become back-references.
  const int32_t id = FObjects.AddWritten(object);
  WriteBoolean(true);
  WriteInteger(id);
  WriteByte(static_cast<uint8_t>(*index));
  object->Store(*this);
}

TSerializeable* TODB::ReadObject() {
  FHeader.Load(*this, 0);
  const bool isNew = ReadBoolean();
  const int32_t id = ReadInteger();
  if (id == -1) return nullptr;
  if (!isNew) {
    TSerializeable* known = FObjects.ObjectOf(id);
    if (!known) RaiseDamaged();
    return known;
  }
  const int index = ReadByte();
  // A class the file did not name with a registered class, or an id met
  // before, cannot be read as anything.
  if (!FHeader.Readable(index) || FObjects.Knows(id)) RaiseDamaged();
  // One limit for every stream being read on this thread: an object's Load
  // may read a nested stream of its own (a drawing inside a drawing), and
  // hostile nesting must end as damaged data, never as a stack overflow.
  if (ObjectReadDepth() >= MaxObjectDepth) RaiseDamaged();
  const TObjectReadDepthGuard depth;
  std::unique_ptr<TSerializeable> object = FHeader.Prototype(index).Create();
  TSerializeable* raw = object.get();
  FObjects.Add(raw, id);
  try {
    raw->Load(*this, FHeader.CurrentVersion(index));
  } catch (...) {
    // The object goes (with what it owns); the table must not keep it.
    FObjects.Remove(raw, id);
    throw;
  }
  return object.release();
}

void TODB::WriteObjectList(const std::vector<TSerializeable*>& list) {
  WriteInteger(static_cast<int32_t>(list.size()));
  for (TSerializeable* object : list) WriteObject(object);
}

void TODB::ReadObjectList(std::vector<TSerializeable*>& list) {
  list.clear();
  const int32_t count = ReadInteger();
  // Every record takes at least five bytes.
  if (count > 0 && count > Remaining() / 5) RaiseDamaged();
  for (int32_t i = 0; i < count; ++i) list.push_back(ReadObject());
}
