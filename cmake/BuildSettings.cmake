# The installer's build settings: the product's web site and the public keys
# whose signatures make a downloaded setup pack trusted.
#
#   -DVELTRIM_WEB_SITE=http://www.example.com
#   -DVELTRIM_TRUSTED_KEYS="/path/vendor.pub;/path/successor.pub"
#
# A key file is what `veltrim-pack keygen` writes as the public key: one line
# of 64 hexadecimal digits. Relative paths are taken from the source folder.
# A private key file (it starts with veltrim-pack's "PRIVATE" comment line)
# is refused, so that a private key can never end up inside the installer.
#
# Included by the build, this file writes the header VeltrimBuildSettings.h.
# Run as a script (cmake -DVELTRIM_WEB_SITE=... -DVELTRIM_TRUSTED_KEYS=...
# -DOUTPUT=header -P BuildSettings.cmake) it checks the settings and writes
# the header the same way.

function(veltrim_write_build_settings site key_files output base_dir)
  string(REGEX REPLACE "/+$" "" site "${site}")
  if(NOT site MATCHES "^https?://[A-Za-z0-9.:_~%-]+(/[A-Za-z0-9./_~%-]*)?$")
    message(FATAL_ERROR "VELTRIM_WEB_SITE must be an http:// or https:// address without blanks or quotes: \"${site}\"")
  endif()
  set(keys "")
  foreach(file IN LISTS key_files)
    if(file STREQUAL "")
      continue()
    endif()
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${base_dir}")
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
      message(FATAL_ERROR "VELTRIM_TRUSTED_KEYS: no key file ${file}")
    endif()
    file(READ "${path}" text LIMIT 1024)
    if(text MATCHES "PRIVATE")
      message(FATAL_ERROR "VELTRIM_TRUSTED_KEYS: ${file} is a private key; give the build the public key file "
                          "that `veltrim-pack keygen` wrote beside it, and keep the private key out of the build")
    endif()
    string(STRIP "${text}" key)
    if(NOT key MATCHES "^[0-9A-Fa-f]+$")
      message(FATAL_ERROR "VELTRIM_TRUSTED_KEYS: ${file} is not a public key file (one line of 64 hexadecimal digits, "
                          "as `veltrim-pack keygen` writes it)")
    endif()
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 64)
      message(FATAL_ERROR "VELTRIM_TRUSTED_KEYS: ${file} is not a public key file (one line of 64 hexadecimal digits, "
                          "as `veltrim-pack keygen` writes it)")
    endif()
    string(TOLOWER "${key}" key)
    string(APPEND keys "\"${key}\", ")
    if(NOT CMAKE_SCRIPT_MODE_FILE)
      # A changed key file configures the build again.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    endif()
  endforeach()
  set(content "// Written by the build from VELTRIM_WEB_SITE and VELTRIM_TRUSTED_KEYS (cmake/BuildSettings.cmake).
#pragma once

#define VELTRIM_WEB_SITE \"${site}\"
#define VELTRIM_TRUSTED_PACK_KEYS ${keys}
")
  # Written only when it changes, so that a new configuration run rebuilds nothing.
  file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED VELTRIM_WEB_SITE)
    set(VELTRIM_WEB_SITE "http://veltrim.example")
  endif()
  veltrim_write_build_settings("${VELTRIM_WEB_SITE}" "${VELTRIM_TRUSTED_KEYS}" "${OUTPUT}" "${CMAKE_CURRENT_SOURCE_DIR}")
endif()
