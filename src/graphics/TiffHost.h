// libtiff's header as the host library was built: with the Windows platform
// macros that winegcc defines it would declare Windows file-handle variants
// that Debian's libtiff does not have. The macros are hidden while it is read.
#pragma once

#pragma push_macro("_WIN32")
#pragma push_macro("_WIN64")
#pragma push_macro("WIN32")
#pragma push_macro("WIN64")
#pragma push_macro("__WIN32__")
#pragma push_macro("_WINDOWS")
#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#undef __WIN32__
#undef _WINDOWS
#include <tiffio.h>
#pragma pop_macro("_WIN32")
#pragma pop_macro("_WIN64")
#pragma pop_macro("WIN32")
#pragma pop_macro("WIN64")
#pragma pop_macro("__WIN32__")
#pragma pop_macro("_WINDOWS")
