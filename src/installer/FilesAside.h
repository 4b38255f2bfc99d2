// Putting files aside under their backup names while a procedure replaces
// or removes them, and putting them back.
#pragma once

#include <windows.h>

#include <string>

#include "core/TStringList.h"

// How MoveFilesAside ended. amAllAside is 0, so that a test of "did the user
// give up" reads as before.
enum TAsideResult {
  amAllAside = 0,  // every listed file that exists is at its backup name
  amGivenUp = 1,   // a file could not be moved and the user did not retry;
                   // the files moved so far are back
};

// The backup name of a file ("_" before the file name).
std::u16string BackupName(const std::u16string& path);
// The order in which files go aside: more leading "_" in the file name
// first, the list's order otherwise. Putting back runs in the reverse order.
TWideStringList AsideOrder(const TWideStringList& files);
// Moves each file to its backup name, making sure first that no program runs
// from it; on a file that cannot be moved it puts the earlier ones back and
// asks whether to retry. A file named like the installer counts as running
// only beyond `ownInstances` processes of that name. The files go in
// AsideOrder, so that a listed file whose name is another one's backup name
// ("_a.dll" beside "a.dll") is moved on first. A backup name taken by a file
// that is not in the list is a left-over and deleted, but never while a
// journal is in force: that file may be the only copy of an old version, and
// the file whose backup name it bears fails instead.
TAsideResult MoveFilesAside(const TWideStringList& files, HWND owner, const std::u16string& installerPath,
                            int ownInstances = 1, bool journalInForce = false);
// Deletes each file and moves its backup back, in the reverse of AsideOrder;
// failures are silent. False when a backup could not be moved back.
bool RestoreFiles(const TWideStringList& files);
