// The signing commands of veltrim-pack: keygen, sign and verify (rows of
// PackCommands()).
#pragma once

#include <string>
#include <vector>

class TPackConsole;

// keygen PRIVATE PUBLIC: a new key pair in two key files.
int KeygenCommand(const std::vector<std::string>& arguments, TPackConsole& console);
// sign --key PRIVATE PACK: signs the pack in place.
int SignCommand(const std::vector<std::string>& arguments, TPackConsole& console);
// verify --key PUBLIC PACK: exit code 0 only for a valid signature by that key.
int VerifyCommand(const std::vector<std::string>& arguments, TPackConsole& console);
