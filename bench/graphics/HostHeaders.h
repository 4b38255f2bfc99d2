// For the peers' translation units, which never include <windows.h>: winegcc
// defines the Windows platform macros, and host headers (cairo, POSIX process
// calls) must see the Linux build they belong to. Include first.
#pragma once

// Hidden for the rest of the unit: no HostHeadersEnd.h follows.
#include "common/HostHeadersBegin.h"
