// Texts of system error codes.
#pragma once

#include <cstdint>
#include <string>

// Code 0: UnknownErrorText. Otherwise the system's message for the code,
// trimmed, ending with ".".
std::string SystemErrorText(uint32_t code);
// SystemErrorText of the calling thread's last error.
std::string LastErrorText();
