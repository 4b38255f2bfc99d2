// The DXF colour index table: line i of the "DXFColors" file beside the
// executable holds the colour of DXF index i as "red,green,blue".
#pragma once

#include <cstdint>
#include <string>

#include "core/TStringList.h"

// The table in force (empty until loaded, or when the file is missing).
TStringList& DxfColorTable();
// Reads the table from "DXFColors" in the executable's folder (start-up, once).
void LoadDxfColors();
// Reads the table from the file; a missing file gives an empty table.
void LoadDxfColorsFromFile(const std::u16string& path);
// The DXF index of a colour value 0x00BBGGRR: the first table line equal to
// "red,green,blue"; line 7 (white in DXF terms) gives 255, no line gives 7.
int DxfColorIndex(uint32_t colour);
