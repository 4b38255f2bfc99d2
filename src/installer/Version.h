// Build settings of the installer.
#pragma once

// The product's web site (scheme and host, no trailing "/").
#ifndef VELTRIM_WEB_SITE
#define VELTRIM_WEB_SITE "http://veltrim.example"
#endif

inline constexpr const char* WebSiteAddress = VELTRIM_WEB_SITE;
