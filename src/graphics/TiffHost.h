// libtiff's header as the host library was built: with the Windows platform
// macros that winegcc defines it would declare Windows file-handle variants
// that Debian's libtiff does not have. The macros are hidden while it is read.
#pragma once

#include "common/HostHeadersBegin.h"
#include <tiffio.h>
#include "common/HostHeadersEnd.h"
