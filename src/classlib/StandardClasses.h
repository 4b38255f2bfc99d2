// The class library's classes that component streams may name.
#pragma once

// Registers them for FindClass; once, later calls do nothing. FindClass runs
// it before every look-up (this unit installs it as the class list hook when
// the program starts).
void RegisterClassLibraryClasses();
