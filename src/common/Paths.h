// Paths and folders, in UTF-16 from the system to the file call. The
// extended-length form puts "\\?\" before a drive path and "\\?\UNC\" in
// place of the leading "\\" of a network path.
#pragma once

#include <string>

// Removes the extended-length prefix.
std::u16string ShortPath(const std::u16string& path);
// The full path of a relative or absolute one (relative parts and "." /
// ".." resolved), without the extended-length prefix; the path as it is when
// the system cannot resolve it.
std::u16string FullPath(const std::u16string& path);
// The extended-length form: "/" become "\", doubled backslashes after the
// first two characters become one; relative paths get no prefix.
std::u16string LongPath(const std::u16string& path);
// The file name of a path (after the last "\", "/" or ":").
std::u16string FileNamePart(const std::u16string& path);
// The folder of a path without trailing separator; empty when there is none.
std::u16string FolderPart(const std::u16string& path);
// A folder as typed or stored: "/" become "\", trailing separators removed
// (a drive root keeps its "\").
std::u16string WithoutTrailingSeparator(const std::u16string& path);

// The system's temporary folder in LongPath form, without trailing separators.
std::u16string TempFolder();
// The expansion of %ProgramFiles%.
std::u16string ProgramFilesFolder();
// A shell folder of the current user by its registry name ("Desktop", ...),
// falling back to %USERPROFILE%\name.
std::u16string SpecialFolder(const std::u16string& name);
std::u16string DesktopFolder();
// Where the system redirects writes to a protected path of this user.
std::u16string VirtualStorePath(const std::u16string& path);
// Creates the folder with its missing parents; whether it exists afterwards.
bool ForceFolder(const std::u16string& path);
// A new empty file with a unique name in the folder, in LongPath form.
std::u16string TempFileName(const std::u16string& folder, const std::u16string& prefix);

// The folder of the running executable, without trailing "\".
std::u16string ExecutableFolder();
// The full path of the running executable.
std::u16string ExecutablePath();
// The expansion of environment variables in a text ("%NAME%").
std::u16string ExpandEnvironment(const std::u16string& text);

// A path in one comparable form: full (relative parts and "." / ".."
// resolved), short (8.3) names made long where the path exists, no
// extended-length prefix, "\" separators, no trailing separator (a drive
// root keeps its "\"). Letter case is kept; compare without case.
std::u16string NormalPath(const std::u16string& path);
