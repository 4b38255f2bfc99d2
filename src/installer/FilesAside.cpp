/*
 * Moves listed files aside by renaming each to a backup that has "_" before its file name, and
 * puts them back. MoveFilesAside works in AsideOrder. On the first failure it undoes the earlier
 * moves in reverse and asks the user to close the program or file, then retries the whole pass or
 * gives up. RestoreFiles walks the same order backward.
 */
#include "FilesAside.h"

#include "TestPause.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"

namespace {

bool RemoveFile(const std::u16string& path) { return DeleteFileW(W(LongPath(path))); }

bool MoveTo(const std::u16string& from, const std::u16string& to) {
  return MoveFileW(W(LongPath(from)), W(LongPath(to)));
}

bool HasExeExtension(const std::u16string& path) {
  const std::u16string name = FileNamePart(path);
  return name.size() >= 4 && CompareTextIgnoringCase(name.substr(name.size() - 4), u".exe") == 0;
}

size_t LeadingUnderscores(const std::u16string& path) {
  const std::u16string name = FileNamePart(path);
  const size_t first = name.find_first_not_of(u'_');
  // A name made only of underscores counts its whole length.
  return first == std::u16string::npos ? name.size() : first;
}

TWideStringList ReversedList(const TWideStringList& files) {
  TWideStringList reversed;
  for (int i = files.Count() - 1; i >= 0; --i) reversed.Add(files[i]);
  return reversed;
}

}  // namespace

std::u16string BackupName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  // For example, "C:\d\a.exe" gives "C:\d\_a.exe", and "a.exe" with no separator gives "_a.exe".
  return slash == std::u16string::npos ? u"_" + path : path.substr(0, slash + 1) + u"_" + path.substr(slash + 1);
}

TWideStringList AsideOrder(const TWideStringList& files) {
  TWideStringList ordered = files;
  // More leading underscores sort first, so a listed "_a.dll" moves to "__a.dll" before "a.dll" is
  // renamed onto "_a.dll".
  ordered.Sort([](const std::u16string& a, const std::u16string& b) {
    const size_t na = LeadingUnderscores(a), nb = LeadingUnderscores(b);
    return na == nb ? 0 : (na > nb ? -1 : 1);
  });
  return ordered;
}

TAsideResult MoveFilesAside(const TWideStringList& listed, HWND owner, const std::u16string& installerPath,
                            int ownInstances, bool journalInForce) {
  const std::u16string installerName = FileNamePart(installerPath);
  const TWideStringList files = AsideOrder(listed);
  for (;;) {
    int failed = -1;
    for (int i = 0; i < files.Count() && failed < 0; ++i) {
      const std::u16string& path = files[i];
      // A file gone since the list was made (a program that ended removed
      // it) has nothing to move aside; asking about it would never end.
      if (!PathExists(path)) continue;
      bool blocked = false;
      // A leftover backup blocks the file while a journal is in force; otherwise it is deleted to
      // free the name.
      if (PathExists(BackupName(path))) {
        if (journalInForce)
          blocked = true;
        else
          RemoveFile(BackupName(path));
      }
      bool running = false;
      if (!blocked && HasExeExtension(path)) {
        const int count = CountProcesses(path);
        // The installer's own executable counts as running only above ownInstances copies.
        running = FileNamePart(path) == installerName ? count > ownInstances : count > 0;
      }
      if (blocked || running || !MoveTo(path, BackupName(path)))
        failed = i;
      else
        TestPausePoint("aside", i + 1);
    }
    if (failed < 0) return amAllAside;
    // Undo in reverse: the file now at the original path is deleted, then its backup is renamed
    // back.
    for (int i = failed - 1; i >= 0; --i) {
      RemoveFile(files[i]);
      MoveTo(BackupName(files[i]), files[i]);
    }
    const std::u16string& path = files[failed];
    const std::u16string text =
        AnsiToWide(TranslateText(HasExeExtension(path) ? "Zakończ program"_cp : "Zamknij plik")) + u" \"" +
        FileNamePart(path) + u"\".";
    // Any answer but Retry gives up; Retry starts again from the first file.
    if (ShowMessageBoxFor(owner, text, MB_ICONINFORMATION | MB_RETRYCANCEL) != IDRETRY) return amGivenUp;
  }
}

bool RestoreFiles(const TWideStringList& files) {
  bool all = true;
  // The file at each path is deleted even when no backup exists, and only a backup that fails to
  // move back makes the result false.
  for (const std::u16string& path : ReversedList(AsideOrder(files))) {
    RemoveFile(path);
    if (PathExists(BackupName(path)) && !MoveTo(BackupName(path), path)) all = false;
  }
  return all;
}
