// Translation files: an ODB file written by a stream of version name "1"
// whose whole content is one string list, one table entry per string.
#pragma once

#include <string>

#include "core/TStringList.h"

// Replaces `lines` with the file's entries. Raises the ODB stream's error
// (its message is the stream's LastError) when the file cannot be opened or
// its content is short or damaged.
void ReadTranslationFile(const std::u16string& path, TStringList& lines);
// Writes the entries and commits; raises the ODB stream's error on failure
// (the file then keeps its previous content).
void WriteTranslationFile(const std::u16string& path, const TStringList& lines);
