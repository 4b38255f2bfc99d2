// Build settings of the installer.
#pragma once

// Written by the build (cmake/BuildSettings.cmake) from the CMake options
// VELTRIM_WEB_SITE and VELTRIM_TRUSTED_KEYS.
#include "VeltrimBuildSettings.h"

// The product's web site (scheme and host, no trailing "/").
inline constexpr const char* WebSiteAddress = VELTRIM_WEB_SITE;

// The public keys whose signatures make a downloaded setup pack trusted: 32-byte
// Ed25519 keys in hexadecimal, from the key files of VELTRIM_TRUSTED_KEYS, so
// that a successor key can be shipped before the old one retires (`veltrim-pack
// keygen` makes a key pair). Private keys never enter the repository or the
// build. Without a key no downloaded pack is accepted.
inline constexpr const char* TrustedPackKeys[] = {VELTRIM_TRUSTED_PACK_KEYS nullptr};
