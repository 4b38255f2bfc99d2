/*
 * Keeps the class registry's three vectors (prototypes, minimum versions, current versions)
 * parallel: registering appends to all three or overwrites one index, and Exchange swaps all three
 * together.
 */
#include "TODBHeader.h"

void TODBHeader::Clear() {
  FFormatVersion = 4;
  FUncompressedSize = 0;
  FPrototypes.clear();
  FMinimumVersions.clear();
  FCurrentVersions.clear();
  FFileClassKnown.clear();
  FCounted = false;
  FDone = false;
  // The stream object's LoadHeader compares this counter before and after an unknown-class handler
  // to notice that the header was cleared meanwhile.
  ++FGeneration;
}

void TODBHeader::RegisterClass(std::unique_ptr<TSerializeable> prototype, int32_t minimumVersion,
                               int32_t currentVersion) {
  // For a duplicate name the new prototype is not kept and is freed when the parameter goes out of
  // scope.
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
  // FFileClassKnown covers only the classes the file named, so it can be shorter than Count; later
  // indices are unreadable.
  return index >= 0 && index < Count() && static_cast<size_t>(index) < FFileClassKnown.size() &&
         FFileClassKnown[static_cast<size_t>(index)];
}

// FFileClassKnown is not swapped: LoadHeader sets it for the target index after exchanging.
void TODBHeader::Exchange(int a, int b) {
  std::swap(FPrototypes[static_cast<size_t>(a)], FPrototypes[static_cast<size_t>(b)]);
  std::swap(FMinimumVersions[static_cast<size_t>(a)], FMinimumVersions[static_cast<size_t>(b)]);
  std::swap(FCurrentVersions[static_cast<size_t>(a)], FCurrentVersions[static_cast<size_t>(b)]);
}
