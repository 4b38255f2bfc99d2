// The product's own libraries that ship beside the executable: RTF to
// metafile conversion ("Mirelto8.dll"), the rich-text editor ("Vardelin8.dll")
// and PDF page sizes ("Drumvex8.dll"). Each is loaded from the executable's
// folder on first use and kept for the life of the process.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The owner window of the warning shown when a library cannot be loaded (the
// installer's main window once it exists; none before).
void SetLibraryWarningOwner(HWND owner);

// Converts an RTF file into an enhanced metafile file through "Mirelto8.dll"
// ("DoIt"); false when the library or its entry point is missing, in which
// case no output file is made and the next call tries to load it again.
bool RtfToMetafile(const std::string& rtfFile, const std::string& outputFile, int32_t width, int32_t value = 0,
                   bool flag = true);

// Loads "Vardelin8.dll" on first use and passes the values to its "Start";
// gives the module handle. A library that cannot be loaded ends the process
// (exit code 0) after a warning.
HMODULE StartRichEditLibrary(int32_t value = 0, bool flag1 = false, bool flag2 = false, bool flag3 = false,
                             bool flag4 = true, bool flag5 = false, bool flag6 = true);

// The handle of "Drumvex8.dll", loaded on first use; a library that cannot be
// loaded ends the process (exit code 0) after a warning.
HMODULE PdfLibraryHandle();

// The width and height in pixels at 96 pixels per inch of a paper size name
// (with the four values a page keeps for it) through "GetPageWidthHeight" of
// "Drumvex8.dll". False, with nothing shown, when the library is not beside
// the executable or has no such function: the caller then uses sizes of its
// own.
bool PdfPageWidthHeight(const std::u16string& name, const int32_t values[4], int32_t& width, int32_t& height);
