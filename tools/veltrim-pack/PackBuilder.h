// The vendor's side of setup packs: building one from a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Called after each file: files done, files in all, the file's relative name.
using TPackBuildProgress = std::function<void(int32_t done, int32_t total, const std::string& name)>;

// Builds a setup pack from every file under the folder (relative names with
// "\", each file's modification time as a local date-time, raw deflate
// content). The pack is written through the ODB stream's temporary file and
// replaces the output only when complete. Returns the number of entries;
// raises Exception with a message on failure. A file at the pack's own path
// inside the folder is left out. A file whose relative name the installer
// would refuse (odb/PackEntryNames.h) stops the build before anything is
// written.
int32_t CreatePack(const std::u16string& folder, const std::u16string& packFileName,
                   const TPackBuildProgress& progress);
