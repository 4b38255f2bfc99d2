// The image bucket: one file per content and folder, numbered in the order
// of first storage; foreign files at a new name kept, damaged files of ours
// written again; safe to share between threads.
#include <windows.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Win32Text.h"
#include "controls/TImageBucket.h"
#include "core/TMemoryStream.h"

namespace {

std::u16string Store(TImageBucket& bucket, const std::string& content, const std::u16string& folder) {
  TMemoryStream stream;
  stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  return bucket.StoreImage(stream, folder, u".png");
}

std::u16string Name(const std::u16string& path) { return path.substr(path.find_last_of(u'\\') + 1); }

FILETIME WriteTime(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(W(path), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

// The files in the folder.
int FileCount(const std::u16string& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(W(folder + u"\\*"), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do count += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

void SetOldWriteTime(const std::u16string& path) {
  HANDLE file = CreateFileW(W(path), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME old{0x12345678, 0x01C00000};
  SetFileTime(file, nullptr, nullptr, &old);
  CloseHandle(file);
}

}  // namespace

TEST(ImageBucket, OneFilePerContentAndFolder) {
  TTestFolder a, b;
  TImageBucket bucket;
  const std::u16string first = Store(bucket, "obraz pierwszy", a.Path());
  EXPECT_EQ(Name(first), u"1.png");
  EXPECT_EQ(ReadTestFile(first), "obraz pierwszy");
  SetOldWriteTime(first);
  const FILETIME before = WriteTime(first);
  EXPECT_EQ(Store(bucket, "obraz pierwszy", a.Path()), first) << "the same content, the same file";
  const FILETIME after = WriteTime(first);
  EXPECT_EQ(CompareFileTime(&before, &after), 0) << "not written again";
  EXPECT_EQ(FileCount(a.Path()), 1) << "stored twice, one file";
  EXPECT_EQ(Name(Store(bucket, "obraz pierwszy", b.Path())), u"1.png") << "another folder numbers its own";
  EXPECT_EQ(Name(Store(bucket, "obraz drugi", a.Path())), u"2.png");
  EXPECT_EQ(FileCount(a.Path()), 2);
}

TEST(ImageBucket, ForeignFilesAreKeptAndDamagedOnesWrittenAgain) {
  TTestFolder folder;
  // A file of other content already at the first name: kept, the next
  // number taken.
  WriteTestFile(folder / "1.png", "cudzy plik 123");
  TImageBucket bucket;
  const std::u16string path = Store(bucket, "nasz obraz 1234", folder.Path());
  EXPECT_EQ(Name(path), u"2.png");
  EXPECT_EQ(ReadTestFile(folder / "1.png"), "cudzy plik 123");
  // Damaged (same size, other bytes; cut short; empty) and then missing:
  // written again at its own name.
  for (const char* damaged : {"nasz obraz XXXX", "nasz ob", ""}) {
    WriteTestFile(path, damaged);
    EXPECT_EQ(Store(bucket, "nasz obraz 1234", folder.Path()), path) << damaged;
    EXPECT_EQ(ReadTestFile(path), "nasz obraz 1234") << damaged;
  }
  EXPECT_EQ(FileCount(folder.Path()), 2) << "the damaged file rebuilt, no new one";
  DeleteFileW(W(path));
  EXPECT_EQ(Store(bucket, "nasz obraz 1234", folder.Path()), path);
  EXPECT_EQ(ReadTestFile(path), "nasz obraz 1234");
  // A file of the same content at the new name is ours already.
  WriteTestFile(folder / "3.png", "trzeci");
  EXPECT_EQ(Name(Store(bucket, "trzeci", folder.Path())), u"3.png");
}

namespace {

constexpr int Contents = 10;

struct TWork {
  TImageBucket* Bucket;
  const std::u16string* Folder;
  std::vector<std::u16string>* Paths;
  int Thread;
};

DWORD WINAPI StoreMany(void* p) {
  auto* w = static_cast<TWork*>(p);
  for (int i = 0; i < 50; ++i)
    w->Paths->push_back(Store(*w->Bucket, "obraz " + std::to_string((i + w->Thread) % Contents), *w->Folder));
  return 0;
}

}  // namespace

TEST(ImageBucket, ThreadsShareTheBucket) {
  TTestFolder folder;
  TImageBucket bucket;
  constexpr int Threads = 8;
  std::vector<std::vector<std::u16string>> paths(Threads);
  // System threads: the bucket is called from threads of the system.
  std::vector<TWork> work;
  for (int t = 0; t < Threads; ++t) work.push_back({&bucket, &folder.Path(), &paths[t], t});
  std::vector<HANDLE> workers;
  for (TWork& w : work)
    workers.push_back(CreateThread(nullptr, 0, StoreMany, &w, 0, nullptr));
  WaitForMultipleObjects(static_cast<DWORD>(workers.size()), workers.data(), TRUE, INFINITE);
  for (HANDLE h : workers) CloseHandle(h);
  // Every content has one path, whichever thread stored it.
  std::vector<std::u16string> byContent(Contents);
  for (int t = 0; t < Threads; ++t)
    for (int i = 0; i < 50; ++i) {
      std::u16string& known = byContent[(i + t) % Contents];
      if (known.empty()) known = paths[t][i];
      EXPECT_EQ(paths[t][i], known);
    }
  for (int c = 0; c < Contents; ++c) EXPECT_EQ(ReadTestFile(byContent[c]), "obraz " + std::to_string(c));
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(W(folder / "*.png"), &found);
  int files = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do ++files;
    while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(files, Contents);
}
