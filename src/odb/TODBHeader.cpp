#include "TODBHeader.h"

#include "TODB.h"
#include "common/Translation.h"
#include "core/Cp1250.h"

void TODBHeader::Clear() {
  FFormatVersion = 4;
  FUncompressedSize = 0;
  FPrototypes.clear();
  FMinimumVersions.clear();
  FCurrentVersions.clear();
  FFileClassKnown.clear();
  FCounted = false;
  FDone = false;
  ++FGeneration;
}

void TODBHeader::RegisterClass(TODB& odb, std::unique_ptr<TSerializeable> prototype, int32_t minimumVersion,
                               int32_t currentVersion) {
  if (FCounted || FDone)
    odb.RaiseError(TODBErrorKind::RegisteringTooLate,
                   TranslateText("Nie można rejestrować klas w trakcie składowania."_cp));
  if (const std::optional<int> index = IndexOf(prototype->ClassName())) {
    FMinimumVersions[static_cast<size_t>(*index)] = minimumVersion;
    FCurrentVersions[static_cast<size_t>(*index)] = currentVersion;
  } else {
    FPrototypes.push_back(std::move(prototype));
    FMinimumVersions.push_back(minimumVersion);
    FCurrentVersions.push_back(currentVersion);
  }
}

std::optional<int> TODBHeader::IndexOf(const std::string& className) const {
  for (size_t i = 0; i < FPrototypes.size(); ++i)
    if (FPrototypes[i]->ClassName() == className) return static_cast<int>(i);
  return std::nullopt;
}

bool TODBHeader::Readable(int index) const {
  return index >= 0 && index < Count() && static_cast<size_t>(index) < FFileClassKnown.size() &&
         FFileClassKnown[static_cast<size_t>(index)];
}

void TODBHeader::Exchange(int a, int b) {
  std::swap(FPrototypes[static_cast<size_t>(a)], FPrototypes[static_cast<size_t>(b)]);
  std::swap(FMinimumVersions[static_cast<size_t>(a)], FMinimumVersions[static_cast<size_t>(b)]);
  std::swap(FCurrentVersions[static_cast<size_t>(a)], FCurrentVersions[static_cast<size_t>(b)]);
}

void TODBHeader::Store(TODB& odb) {
  if (odb.TestMode() && FDone)
    odb.RaiseError(TODBErrorKind::TestModeTooLate,
                   TranslateText("Nie można przejść w tryb testu w trakcie składowania w trybie normalnym."_cp));
  if (odb.TestMode() ? !FCounted : !FDone) {
    odb.WriteInteger(FFormatVersion);
    odb.WriteString(odb.VersionName());
    odb.WriteInteger(Count());
    for (int i = 0; i < Count(); ++i) {
      odb.WriteString(FPrototypes[static_cast<size_t>(i)]->ClassName());
      odb.WriteInteger(FCurrentVersions[static_cast<size_t>(i)]);
    }
    odb.ResetObjects();
  }
  if (odb.TestMode())
    FCounted = true;
  else
    FDone = true;
}

void TODBHeader::Load(TODB& odb, int) {
  if (FDone) return;
  const uint32_t generation = FGeneration;
  FFormatVersion = odb.ReadInteger();
  odb.SetFormatVersion(FFormatVersion);
  const std::string versionName = odb.ReadString();
  odb.SetVersionName(versionName);
  if (FFormatVersion < 3 && odb.ReadBoolean()) {
    FUncompressedSize = odb.ReadInteger();
    odb.SwitchToInflated(FUncompressedSize);
  }
  const int32_t fileClasses = odb.ReadInteger();
  // Each file class takes at least its two lengths: a larger count is damage.
  if (fileClasses < 0 || fileClasses > odb.Remaining() / 8) odb.RaiseDamaged();
  FFileClassKnown.assign(static_cast<size_t>(fileClasses), false);
  for (int i = 0; i < fileClasses; ++i) {
    const std::string name = odb.ReadString();
    int found = -1;
    for (int j = i; j < Count(); ++j)
      if (FPrototypes[static_cast<size_t>(j)]->ClassName() == name) {
        found = j;
        break;
      }
    if (found >= 0 && found != i) Exchange(i, found);
    const int32_t version = odb.ReadInteger();
    if (found < 0) {
      if (odb.OnUnknownClass) {
        std::string unknown = name;
        odb.OnUnknownClass(odb, nullptr, true, unknown);
        // A handler that reopened or reset the stream took the header's
        // input away: what follows is no header.
        if (generation != FGeneration) odb.RaiseDamaged();
      }
      continue;
    }
    if (version < FMinimumVersions[static_cast<size_t>(i)])
      odb.RaiseError(TODBErrorKind::VersionTooOld,
                     TranslateText("Dokumenty utworzone przy użyciu wersji "_cp) + "\"" + versionName + "\"" +
                     TranslateText(" nie są już obsługiwane."_cp) + "\n" +
                     TranslateText("Aby rozwiązać problem, skontaktuj się z producentem programu."_cp));
    if (version > FCurrentVersions[static_cast<size_t>(i)])
      odb.RaiseError(TODBErrorKind::VersionTooNew,
                     TranslateText("Ten dokument powstał przy użyciu nowszej wersji programu ("_cp) + "\"" +
                     versionName + "\"" + TranslateText(") i nie może być otwarty w tej wersji."_cp));
    FCurrentVersions[static_cast<size_t>(i)] = version;
    FFileClassKnown[static_cast<size_t>(i)] = true;
  }
  FDone = true;
}
