// The installer's command-line items: the parameters after the executable's
// path, each read as a name, "=" and a value; names are compared without
// case.
#pragma once

#include <string>

#include "core/TStringList.h"

// The value of the command-line item `name` of this process (everything
// after the first "="), or empty, in code page 1250: for the items that are
// no paths (`lang`, `action`, `cvn`, ...). The list is built anew on every
// call.
std::string CommandLineItem(const std::string& name);
// The same over a given list of items.
std::string CommandLineItem(const TWideStringList& items, const std::string& name);
// An item that names a file or folder (`dst`, `src`, `log`), whole in UTF-16.
std::u16string CommandLinePath(const TWideStringList& items, const std::string& name);
// The items with every item of the name replaced by `name=value`, or that
// item added at the end when there was none.
TWideStringList WithCommandLineItem(const TWideStringList& items, const std::string& name, const std::u16string& value);
