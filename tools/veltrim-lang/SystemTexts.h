// The system's texts: the keys of the English translation source, which
// lists every Polish text of the installer.
#pragma once

#include "core/TStringList.h"

// The escaped texts, in code page 1250, in the order of the source.
TStringList SystemTexts();
