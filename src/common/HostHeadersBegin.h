// Put around the headers of the host's (Linux) libraries:
//   #include "common/HostHeadersBegin.h"
//   #include <png.h>
//   #include "common/HostHeadersEnd.h"
// winegcc defines the Windows platform macros, and a host library's header
// would then take its Windows branches (calling conventions, file-handle
// variants, socket headers) that do not match the library as Debian built
// it. The macros are hidden in between and come back at the end. No include
// guard: each use hides them again.
#pragma push_macro("_WIN32")
#pragma push_macro("_WIN64")
#pragma push_macro("WIN32")
#pragma push_macro("WIN64")
#pragma push_macro("__WIN32__")
#pragma push_macro("__WIN32")
#pragma push_macro("__WIN64")
#pragma push_macro("__WIN64__")
#pragma push_macro("__NT__")
#pragma push_macro("_WINDOWS")
#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#undef __WIN32__
#undef __WIN32
#undef __WIN64
#undef __WIN64__
#undef __NT__
#undef _WINDOWS
