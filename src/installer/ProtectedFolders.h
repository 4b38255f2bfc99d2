// Folders that an installation must never take over: the installation moves
// every file of its folder aside and the uninstallation deletes them all.
#pragma once

#include <string>

// True for a folder that is no installation folder: a relative path, a drive
// or share root, the Windows folder or anything inside it, a programs folder
// itself (a product folder inside one is fine) or the common-files folder,
// the folder of the profiles, a profile, a shell folder of a user (desktop,
// documents, application data, ...), the common data folder, the temporary
// folder, and any folder that contains one of them. Paths are compared in
// their normal form (NormalPath): letter case, "." and "..", short names,
// trailing separators and the extended-length prefix do not matter.
bool IsProtectedFolder(const std::u16string& folder);
