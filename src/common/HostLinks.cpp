// Host calls only; see HostLinks.h.
#include "HostHeadersBegin.h"
#include <sys/stat.h>
#include <unistd.h>
#include "HostHeadersEnd.h"

#include "HostLinks.h"

bool HostIsSymbolicLink(const char* hostPath) {
  struct stat status;
  // lstat reads the entry itself, so a link whose target is missing still counts.
  return lstat(hostPath, &status) == 0 && S_ISLNK(status.st_mode);
}

// Unlinks only after that check, so a regular file at the path is never removed.
bool HostRemoveSymbolicLink(const char* hostPath) { return HostIsSymbolicLink(hostPath) && unlink(hostPath) == 0; }
