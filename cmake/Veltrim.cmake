# Shared build rules: dependencies, Windows programs in bin/, and GoogleTest
# suites run under Wine.

set(VELTRIM_BIN_DIR "${CMAKE_BINARY_DIR}/bin")
file(MAKE_DIRECTORY "${VELTRIM_BIN_DIR}")
set(VELTRIM_WINE_RUN "${CMAKE_SOURCE_DIR}/scripts/wine-run.sh")

# Libraries from Debian's MinGW packages, linked statically (-static on every
# link line picks lib*.a): zlib, and libgcrypt with libgpg-error, which needs
# Winsock.
find_library(VELTRIM_ZLIB NAMES libz.a z REQUIRED)
find_path(VELTRIM_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(veltrim_zlib INTERFACE)
target_link_libraries(veltrim_zlib INTERFACE "${VELTRIM_ZLIB}")
target_include_directories(veltrim_zlib INTERFACE "${VELTRIM_ZLIB_INCLUDE}")
find_library(VELTRIM_GCRYPT NAMES libgcrypt.a gcrypt REQUIRED)
find_library(VELTRIM_GPG_ERROR NAMES libgpg-error.a gpg-error REQUIRED)
add_library(veltrim_gcrypt INTERFACE)
target_link_libraries(veltrim_gcrypt INTERFACE "${VELTRIM_GCRYPT}" "${VELTRIM_GPG_ERROR}" ws2_32)
find_package(Threads REQUIRED)

# AGG's header-only parts, from the headers of Debian's libagg-dev; the few
# stages AGG has only compiled are our own (src/graphics/agg).
find_path(VELTRIM_AGG_INCLUDE agg_basics.h PATHS /usr/include/agg2 NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
add_library(veltrim_agg INTERFACE)
target_include_directories(veltrim_agg SYSTEM INTERFACE "${VELTRIM_AGG_INCLUDE}")

# GoogleTest from the sources of Debian's googletest package, built with the
# cross compiler.
set(VELTRIM_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's source folder")
if(NOT EXISTS "${VELTRIM_GTEST_SOURCE}/src/gtest-all.cc")
  message(FATAL_ERROR "GoogleTest's sources are not in ${VELTRIM_GTEST_SOURCE} (Debian package googletest)")
endif()
add_library(veltrim_gtest STATIC "${VELTRIM_GTEST_SOURCE}/src/gtest-all.cc")
target_include_directories(veltrim_gtest SYSTEM PUBLIC "${VELTRIM_GTEST_SOURCE}/include")
target_include_directories(veltrim_gtest PRIVATE "${VELTRIM_GTEST_SOURCE}")
target_compile_options(veltrim_gtest PRIVATE -w)
target_link_libraries(veltrim_gtest PUBLIC Threads::Threads)
add_library(GTest::gtest ALIAS veltrim_gtest)

# The Win32 import libraries, last on every link line.
set(VELTRIM_WIN32_LIBS user32 gdi32 advapi32 shell32 ole32 oleaut32 comctl32 comdlg32 uuid msimg32 bcrypt
    windowscodecs winhttp ws2_32 kernel32)
list(TRANSFORM VELTRIM_WIN32_LIBS PREPEND "-l" OUTPUT_VARIABLE _win32_flags)
list(JOIN _win32_flags " " _win32_flags)
set(CMAKE_C_STANDARD_LIBRARIES "${_win32_flags}")
set(CMAKE_CXX_STANDARD_LIBRARIES "${_win32_flags}")

# veltrim_add_program(name [GUI] SOURCES ... LIBS ...)
# Builds a Windows program and copies it to bin/name.exe, where the tests,
# tools and benches start it, without its debugging information (the
# program in the build tree keeps it, for a debugger).
function(veltrim_add_program name)
  cmake_parse_arguments(P "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  if(P_GUI)
    target_link_options(${name} PRIVATE -mwindows)
  else()
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${name}>" "${VELTRIM_BIN_DIR}/${name}.exe"
    COMMAND "${CMAKE_STRIP}" --strip-debug "${VELTRIM_BIN_DIR}/${name}.exe"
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
