// libpng's header as the host library was built. winegcc defines the Windows
// platform macros, and png.h would then declare every function and callback
// with the Windows calling convention (__cdecl is ms_abi on x86-64 Winelib),
// which does not match Debian's libpng: the macros are hidden while it is read.
#pragma once

#include "common/HostHeadersBegin.h"
#include <png.h>
#include "common/HostHeadersEnd.h"
