# Shared build rules: dependencies, Win32 programs under their Windows names,
# and GoogleTest suites run under Wine.

set(VELTRIM_BIN_DIR "${CMAKE_BINARY_DIR}/bin")
file(MAKE_DIRECTORY "${VELTRIM_BIN_DIR}")
set(VELTRIM_WINE_RUN "${CMAKE_SOURCE_DIR}/scripts/wine-run.sh")

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(AGG REQUIRED IMPORTED_TARGET libagg)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

# The Win32 import libraries, last on every link line: winegcc resolves the
# imports of the objects and static libraries that come before them.
set(VELTRIM_WIN32_LIBS user32 gdi32 advapi32 shell32 ole32 oleaut32 comctl32 comdlg32 uuid msimg32 bcrypt kernel32)
list(TRANSFORM VELTRIM_WIN32_LIBS PREPEND "-l" OUTPUT_VARIABLE _win32_flags)
list(JOIN _win32_flags " " _win32_flags)
set(CMAKE_C_STANDARD_LIBRARIES "${_win32_flags}")
set(CMAKE_CXX_STANDARD_LIBRARIES "${_win32_flags}")

# veltrim_add_program(name [GUI] SOURCES ... LIBS ...)
# Builds a Win32 program and copies it, under its Windows name, to bin/name.exe:
# started that way its module path ends in name.exe and the process list shows
# name.exe. The launcher script name.exe beside name.exe.so is only for shells.
function(veltrim_add_program name)
  cmake_parse_arguments(P "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  set_target_properties(${name} PROPERTIES SUFFIX ".exe")
  if(P_GUI)
    target_link_options(${name} PRIVATE -mwindows)
  else()
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${name}>.so" "${VELTRIM_BIN_DIR}/${name}.exe"
    VERBATIM)
endfunction()

# veltrim_add_gtest(name SOURCES ... LIBS ... [TIMEOUT seconds])
# A GoogleTest suite built as a Win32 console program and run by CTest under
# Wine with the build tree's prefix, persistent server and display, through
# scripts/wine-test.sh: its output goes to test-logs/name.log, and a failing
# run's log and screen shots stay in test-failures/.
function(veltrim_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  # main() goes in as an object of its own: winebuild finds the imports of a
  # program from what its objects pull out of the static libraries, and
  # nothing on the command line would pull main() out of one.
  veltrim_add_program(${name}
    SOURCES ${T_SOURCES} "${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp"
    LIBS ${T_LIBS} veltrim_testsupport)
  add_test(NAME ${name}
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/wine-test.sh" "${CMAKE_BINARY_DIR}" "${VELTRIM_BIN_DIR}/${name}.exe")
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine_session
    TIMEOUT ${T_TIMEOUT})
endfunction()

enable_testing()
add_test(NAME wine_session_start COMMAND "${CMAKE_SOURCE_DIR}/scripts/wine-session.sh" start "${CMAKE_BINARY_DIR}")
add_test(NAME wine_session_stop COMMAND "${CMAKE_SOURCE_DIR}/scripts/wine-session.sh" stop "${CMAKE_BINARY_DIR}")
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 300)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)

# The installer's web site and trusted pack keys (cmake/BuildSettings.cmake):
# the header goes to generated/, which the target veltrim_build_settings puts
# on the include path.
set(VELTRIM_WEB_SITE "http://veltrim.example" CACHE STRING
  "The product's web site: scheme and host (and port), no trailing /")
set(VELTRIM_TRUSTED_KEYS "" CACHE STRING
  "Public key files (from veltrim-pack keygen) whose signatures make downloaded setup packs trusted; a ;-list")
include("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.cmake")
veltrim_write_build_settings("${VELTRIM_WEB_SITE}" "${VELTRIM_TRUSTED_KEYS}"
  "${CMAKE_BINARY_DIR}/generated/VeltrimBuildSettings.h" "${CMAKE_SOURCE_DIR}")
if(VELTRIM_TRUSTED_KEYS STREQUAL "")
  message(STATUS "No VELTRIM_TRUSTED_KEYS: this installer accepts no downloaded setup pack")
endif()
add_library(veltrim_build_settings INTERFACE)
target_include_directories(veltrim_build_settings INTERFACE "${CMAKE_BINARY_DIR}/generated")
