// The object table of an ODB stream: the objects written or read in the
// current pass, each with its id (counted from 1 in each pass). The table
// does not own the objects.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

class TSerializeable;

class TODBObjectTable {
public:
  // Forgets every object and starts the ids again.
  void Clear() {
    FIdOfObject.clear();
    FObjectOfId.clear();
    FLastId = 0;
  }

  // The id the object got in this pass, if any.
  std::optional<int32_t> IdOf(const TSerializeable* object) const {
    const auto found = FIdOfObject.find(object);
    if (found == FIdOfObject.end()) return std::nullopt;
    return found->second;
  }
  // The object of an id in this pass, or none.
  TSerializeable* ObjectOf(int32_t id) const {
    const auto found = FObjectOfId.find(id);
    return found == FObjectOfId.end() ? nullptr : found->second;
  }
  bool Knows(int32_t id) const { return FObjectOfId.count(id) != 0; }

  // Enters an object written for the first time under the next id.
  int32_t AddWritten(TSerializeable* object) {
    const int32_t id = ++FLastId;
    Add(object, id);
    return id;
  }
  // Enters an object read under the id it was stored with.
  void Add(TSerializeable* object, int32_t id) {
    FIdOfObject[object] = id;
    FObjectOfId[id] = object;
  }
  // Takes back an object whose reading failed.
  void Remove(TSerializeable* object, int32_t id) {
    FObjectOfId.erase(id);
    FIdOfObject.erase(object);
  }

private:
  std::unordered_map<const TSerializeable*, int32_t> FIdOfObject;
  std::unordered_map<int32_t, TSerializeable*> FObjectOfId;
  int32_t FLastId = 0;
};
