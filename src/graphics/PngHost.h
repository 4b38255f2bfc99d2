// libpng's header as the host library was built. winegcc defines the Windows
// platform macros, and png.h would then declare every function and callback
// with the Windows calling convention (__cdecl is ms_abi on x86-64 Winelib),
// which does not match Debian's libpng: the macros are hidden while it is read.
#pragma once

#pragma push_macro("_WIN32")
#pragma push_macro("_WIN64")
#pragma push_macro("WIN32")
#pragma push_macro("WIN64")
#pragma push_macro("__WIN32__")
#pragma push_macro("__WIN32")
#pragma push_macro("__WIN64")
#pragma push_macro("__WIN64__")
#pragma push_macro("__NT__")
#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#undef __WIN32__
#undef __WIN32
#undef __WIN64
#undef __WIN64__
#undef __NT__
#include <png.h>
#pragma pop_macro("_WIN32")
#pragma pop_macro("_WIN64")
#pragma pop_macro("WIN32")
#pragma pop_macro("WIN64")
#pragma pop_macro("__WIN32__")
#pragma pop_macro("__WIN32")
#pragma pop_macro("__WIN64")
#pragma pop_macro("__WIN64__")
#pragma pop_macro("__NT__")
