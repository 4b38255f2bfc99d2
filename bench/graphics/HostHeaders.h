// For the peers' translation units, which never include <windows.h>: winegcc
// defines the Windows platform macros, and host headers (cairo, POSIX process
// calls) must see the Linux build they belong to. Include first.
#pragma once

#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#undef __WIN32__
#undef __WIN32
#undef __WIN64
#undef __WIN64__
#undef __NT__
