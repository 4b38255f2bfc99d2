// The class registry of an ODB stream and the state of the class-version
// header that travels in front of the first object record: the format
// version, the writing program's version name, and each registered class's
// name and current version in class-index order. The stream object (TODB)
// writes and reads the header's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TSerializeable.h"

class TODB;

class TODBHeader {
public:
  // Drops the registered classes and the flags: the state after a reset of
  // the stream, which empties the header in place (an error raised while the
  // stream object reads or writes the header resets it meanwhile).
  void Clear();

  // Adds a class (the registry owns the prototype) or, for a name already
  // registered, replaces that entry's versions and drops the new prototype.
  // Only before the header was counted or written (the stream object checks).
  void RegisterClass(std::unique_ptr<TSerializeable> prototype, int32_t minimumVersion, int32_t currentVersion);
  // The entry of that class name (exact case), if any.
  std::optional<int> IndexOf(const std::string& className) const;
  int Count() const { return static_cast<int>(FPrototypes.size()); }
  const TSerializeable& Prototype(int index) const { return *FPrototypes[static_cast<size_t>(index)]; }
  int32_t MinimumVersion(int index) const { return FMinimumVersions[static_cast<size_t>(index)]; }
  int32_t CurrentVersion(int index) const { return FCurrentVersions[static_cast<size_t>(index)]; }
  // Whether records of this class index can be read: the file named the
  // class and it is registered.
  bool Readable(int index) const;

  int32_t FormatVersion() const { return FFormatVersion; }
  int32_t UncompressedSize() const { return FUncompressedSize; }
  bool Counted() const { return FCounted; }
  bool Done() const { return FDone; }

private:
  // The stream object writes the header (once per pass: counted in the test
  // pass, written in the normal pass) and reads it (once, reordering the
  // registry to the file's classes).
  friend class TODB;
  void Exchange(int a, int b);

  int32_t FFormatVersion = 4;
  int32_t FUncompressedSize = 0;
  std::vector<std::unique_ptr<TSerializeable>> FPrototypes;
  std::vector<int32_t> FMinimumVersions;
  std::vector<int32_t> FCurrentVersions;
  // After reading: which class indices the file named with a registered class.
  std::vector<bool> FFileClassKnown;
  bool FCounted = false;
  bool FDone = false;
  // Counts the clearings, so that reading notices a reset made by a handler
  // it called.
  uint32_t FGeneration = 0;
};
