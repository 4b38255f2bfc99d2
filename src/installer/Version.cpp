// Build settings of the installer.
#include "Version.h"
