# Winelib toolchain: 64-bit Win32 programs built with Wine's winegcc/wineg++.
# A build of target "name" writes name.exe (a shell launcher) and name.exe.so
# (the program itself); see veltrim_add_program for the Windows-named copy.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER winegcc)
set(CMAKE_CXX_COMPILER wineg++)
set(CMAKE_EXECUTABLE_SUFFIX ".exe")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_LIBRARY_ARCHITECTURE x86_64-linux-gnu)
