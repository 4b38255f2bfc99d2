// Folders that an installation must never take over: the installation moves
// every file of its folder aside and the uninstallation deletes them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// True for a folder that is no installation folder: a relative path, a
// device path (\\.\..., \\?\ with no drive), a drive or share root, the
// Windows folder or anything inside it, a programs folder itself (a product
// folder inside one is fine) or the common-files folder, the folder of the
// profiles, a profile, a shell folder of a user (desktop, documents,
// application data, ...), the common data folder, the temporary folder, and
// any folder that contains one of them.
// Every spelling of such a folder counts: paths are compared in their normal
// form (NormalPath: letter case, "." and "..", short names, links, trailing
// separators and the extended-length prefix do not matter), an
// administrative share (\\host\C$\...) as the drive path it stands for, and
// what exists by its identity on the volume. Under Wine, whose drive Z: shows
// the whole host, the host's view counts too: a folder that holds a drive
// (the Wine prefix and the folders above it) and the folders of the host's
// standard layout (/etc, /usr, /home and the homes in it, ...).
bool IsProtectedFolder(const std::u16string& folder);

// Whether the path names a folder on another computer: a share in either
// spelling (\\server\share, \\?\UNC\server\share) or a drive letter that
// stands for one.
bool IsNetworkPath(const std::u16string& path);

// What the file system knows an existing file or folder by: its volume and
// its index on that volume. Every spelling of the same folder (short names,
// links to it, another path to the same place) has the same identity.
struct TFileIdentity {
  uint32_t Volume = 0;
  uint64_t Index = 0;
  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};
// None when nothing exists at the path or it cannot be opened.
std::optional<TFileIdentity> FileIdentity(const std::u16string& path);
