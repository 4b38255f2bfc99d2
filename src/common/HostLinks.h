// The host system's own view of a file under Wine, where the Windows calls
// that delete or move a symbolic link act on what it points to. Plain C++:
// no Windows headers on either side.
#pragma once

// Whether the host path is a symbolic link.
bool HostIsSymbolicLink(const char* hostPath);
// Removes the host path when it is a symbolic link (the link, not its target).
bool HostRemoveSymbolicLink(const char* hostPath);
