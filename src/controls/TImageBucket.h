// Image streams stored as files in folders, once per distinct content: the
// exports of a drawing write each picture once however often it is used.
// Files are numbered per folder in the order of first storage. Every store
// runs under the bucket's lock, so threads may share it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TStream;

class TImageBucket {
public:
  TImageBucket() { InitializeCriticalSection(&FLock); }
  ~TImageBucket() { DeleteCriticalSection(&FLock); }
  TImageBucket(const TImageBucket&) = delete;
  TImageBucket& operator=(const TImageBucket&) = delete;

  // The path of the file that holds the stream's content in the folder
  // (folder + "\" + prefix + number + extension). The file is written
  // unless it already holds exactly that content; a file of other content
  // that stands at a new name (left by someone else) is kept, and the next
  // number is taken. An error writing the file raises.
  std::u16string StoreImage(TStream& stream, const std::u16string& folder, const std::u16string& extension);

  // Names given to the files of a folder before their number (empty in
  // this system).
  void SetPrefix(const std::u16string& folder, const std::u16string& prefix);

private:
  struct TEntry {
    std::u16string Folder, Path, Hash;
  };
  std::u16string PrefixOf(const std::u16string& folder) const;

  CRITICAL_SECTION FLock;
  std::vector<std::pair<std::u16string, std::u16string>> FPrefixes;
  std::vector<TEntry> FEntries;
};

// The process-wide bucket.
TImageBucket& ImageBucket();
