// Paths and folders. Paths are 8-bit texts (code page 1250); the
// extended-length form puts "\\?\" before a drive path and "\\?\UNC\" in
// place of the leading "\\" of a network path.
#pragma once

#include <string>

// Removes the extended-length prefix.
std::string ShortPath(const std::string& path);
// The extended-length form: "/" become "\", doubled backslashes after the
// first two characters become one; relative paths get no prefix.
std::string LongPath(const std::string& path);

// The system's temporary folder in LongPath form, without trailing separators.
std::string TempFolder();
// The expansion of %ProgramFiles%.
std::string ProgramFilesFolder();
// A shell folder of the current user by its registry name ("Desktop", ...),
// falling back to %USERPROFILE%\name.
std::string SpecialFolder(const std::string& name);
std::string DesktopFolder();
// Where the system redirects writes to a protected path of this user.
std::string VirtualStorePath(const std::string& path);
// Creates the folder with its missing parents; whether it exists afterwards.
bool ForceFolder(const std::string& path);
// A new empty file with a unique name in the folder, in LongPath form.
std::string TempFileName(const std::string& folder, const std::string& prefix);

// The folder of the running executable, without trailing "\".
std::string ExecutableFolder();
// The full path of the running executable.
std::string ExecutablePath();
// The expansion of environment variables in a text ("%NAME%").
std::string ExpandEnvironment(const std::string& text);
