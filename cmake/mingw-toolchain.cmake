# 64-bit Windows programs (PE32+) built with Debian's MinGW-w64 cross
# compiler, posix threads flavour (std::thread, std::mutex). Every program is
# linked statically, so it needs no MinGW DLL beside it: it imports only the
# DLLs that Windows itself has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELTRIM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELTRIM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTRIM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTRIM_MINGW_TRIPLE}-windres)
# Debian's MinGW packages (zlib, libgcrypt) install into this sysroot.
set(CMAKE_FIND_ROOT_PATH /usr/${VELTRIM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
