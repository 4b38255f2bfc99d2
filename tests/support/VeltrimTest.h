// GoogleTest under Winelib. winegcc defines the Windows platform macros, and
// Debian's GoogleTest (a Linux build) must not see them, or its headers take
// the Windows branches that do not match the library.
#pragma once

#include "common/HostHeadersBegin.h"
#include <gtest/gtest.h>
#include "common/HostHeadersEnd.h"
