// Build settings of the installer.
#pragma once

// The product's web site (scheme and host, no trailing "/").
#ifndef VELTRIM_WEB_SITE
#define VELTRIM_WEB_SITE "http://veltrim.example"
#endif

inline constexpr const char* WebSiteAddress = VELTRIM_WEB_SITE;

// The public keys whose signatures make a downloaded setup pack trusted: 32-byte
// Ed25519 keys in hexadecimal, as a list of string literals, so that a successor
// key can be shipped before the old one retires. Set it for the build, e.g.
//   -DVELTRIM_TRUSTED_PACK_KEYS='"<hex key 1>","<hex key 2>"'
// (`veltrim-pack keygen` makes a key pair). Private keys never enter the
// repository. Without a key no downloaded pack is accepted.
#ifndef VELTRIM_TRUSTED_PACK_KEYS
#define VELTRIM_TRUSTED_PACK_KEYS nullptr
#endif

inline constexpr const char* TrustedPackKeys[] = {VELTRIM_TRUSTED_PACK_KEYS, nullptr};
