// The objects of the ODB stream: the class-version header with the class
// registry, and the object records behind it (ids, back-references and the
// class index of each new object).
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
  if (FHeader.Counted() || FHeader.Done())
    RaiseError(TODBErrorKind::RegisteringTooLate, TranslateText("Nie można rejestrować klas w trakcie składowania."_cp));
  FHeader.RegisterClass(std::move(prototype), minimumVersion, currentVersion);
}

bool TODB::IsClassRegistered(const std::string& className) const { return FHeader.IndexOf(className).has_value(); }

// ---------------------------------------------------------------------------
// The class-version header

void TODB::StoreHeader() {
  TODBHeader& header = FHeader;
  if (TestMode() && header.FDone)
    RaiseError(TODBErrorKind::TestModeTooLate,
               TranslateText("Nie można przejść w tryb testu w trakcie składowania w trybie normalnym."_cp));
  if (TestMode() ? !header.FCounted : !header.FDone) {
    WriteInteger(header.FFormatVersion);
    WriteString(VersionName());
    WriteInteger(header.Count());
    for (int i = 0; i < header.Count(); ++i) {
      WriteString(header.FPrototypes[static_cast<size_t>(i)]->ClassName());
      WriteInteger(header.FCurrentVersions[static_cast<size_t>(i)]);
    }
    ResetObjects();
  }
  if (TestMode())
    header.FCounted = true;
  else
    header.FDone = true;
}

void TODB::LoadHeader() {
  TODBHeader& header = FHeader;
  if (header.FDone) return;
  const uint32_t generation = header.FGeneration;
  header.FFormatVersion = ReadInteger();
  SetFormatVersion(header.FFormatVersion);
  const std::string versionName = ReadString();
  SetVersionName(versionName);
  if (header.FFormatVersion < 3 && ReadBoolean()) {
    header.FUncompressedSize = ReadInteger();
    SwitchToInflated(header.FUncompressedSize);
  }
  const int32_t fileClasses = ReadInteger();
  // Each file class takes at least its two lengths: a larger count is damage.
  if (fileClasses < 0 || fileClasses > Remaining() / 8) RaiseDamaged();
  header.FFileClassKnown.assign(static_cast<size_t>(fileClasses), false);
  for (int i = 0; i < fileClasses; ++i) {
    const std::string name = ReadString();
    int found = -1;
    for (int j = i; j < header.Count(); ++j)
      if (header.FPrototypes[static_cast<size_t>(j)]->ClassName() == name) {
        found = j;
        break;
      }
    if (found >= 0 && found != i) header.Exchange(i, found);
    const int32_t version = ReadInteger();
    if (found < 0) {
      if (OnUnknownClass) {
        std::string unknown = name;
        OnUnknownClass(*this, nullptr, true, unknown);
        // A handler that reopened or reset the stream took the header's
        // input away: what follows is no header.
        if (generation != header.FGeneration) RaiseDamaged();
      }
      continue;
    }
    if (version < header.FMinimumVersions[static_cast<size_t>(i)])
      RaiseError(TODBErrorKind::VersionTooOld,
                 TranslateText("Dokumenty utworzone przy użyciu wersji "_cp) + "\"" + versionName + "\"" +
                 TranslateText(" nie są już obsługiwane."_cp) + "\n" +
                 TranslateText("Aby rozwiązać problem, skontaktuj się z producentem programu."_cp));
    if (version > header.FCurrentVersions[static_cast<size_t>(i)])
      RaiseError(TODBErrorKind::VersionTooNew,
                 TranslateText("Ten dokument powstał przy użyciu nowszej wersji programu ("_cp) + "\"" +
                 versionName + "\"" + TranslateText(") i nie może być otwarty w tej wersji."_cp));
    header.FCurrentVersions[static_cast<size_t>(i)] = version;
    header.FFileClassKnown[static_cast<size_t>(i)] = true;
  }
  header.FDone = true;
}

// ---------------------------------------------------------------------------
// Object records

void TODB::WriteObject(TSerializeable* object) {
  StoreHeader();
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
  LoadHeader();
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
    // Catches all and rethrows: the object goes (with what it owns), the table must not keep it.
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
