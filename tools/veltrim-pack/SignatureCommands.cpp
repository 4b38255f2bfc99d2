/*
 * Runs the keygen, sign and verify commands by widening the 8-bit path arguments with AnsiToWide
 * and passing them to the pack signature file routines. Each routine fills a local error string
 * when it fails; the command then prints that text after "Error: " and returns 1. Sign and verify
 * first require the first argument to be exactly "--key", and return 2 with their usage line
 * otherwise.
 */
#include "SignatureCommands.h"

#include "TPackConsole.h"
#include "common/Win32Text.h"
#include "odb/PackSignatureFiles.h"

// The paths arrive in Windows form and code page 1250 (veltrim-pack's main).
int KeygenCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  std::string error;
  if (!WritePackKeyFiles(AnsiToWide(arguments[0]), AnsiToWide(arguments[1]), error)) {
    console.Error("Error: " + error);
    return 1;
  }
  console.Out("Key pair written; the public key (" + arguments[1] + ") goes into the build's trusted keys.");
  return 0;
}

int SignCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  std::string error;
  if (arguments[0] != "--key") {
    console.Error("Usage: veltrim-pack sign --key PRIVATE PACK");
    return 2;
  }
  // The key file is read before the pack is touched, so an unreadable key never leads to a signing
  // attempt.
  const std::optional<std::string> key = ReadPackKeyFile(AnsiToWide(arguments[1]), error);
  if (!key || !SignPackFile(AnsiToWide(arguments[2]), *key, error)) {
    console.Error("Error: " + error);
    return 1;
  }
  console.Out("Signed " + arguments[2] + ".");
  return 0;
}

int VerifyCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  std::string error;
  if (arguments[0] != "--key") {
    console.Error("Usage: veltrim-pack verify --key PUBLIC PACK");
    return 2;
  }
  const std::optional<std::string> key = ReadPackKeyFile(AnsiToWide(arguments[1]), error);
  if (!key) {
    console.Error("Error: " + error);
    return 1;
  }
  const std::optional<TPackSignatureCheck> check = VerifyPackFile(AnsiToWide(arguments[2]), *key, error);
  if (!check) {
    console.Error("Error: " + error);
    return 1;
  }
  // A pack that was read but whose check is anything other than Valid still exits 1. Its status
  // text goes to standard error, and not as an "Error:" line.
  if (*check != TPackSignatureCheck::Valid) {
    console.Error(arguments[2] + ": " + PackSignatureCheckText(*check) + ".");
    return 1;
  }
  console.Out(arguments[2] + ": " + PackSignatureCheckText(*check) + ".");
  return 0;
}
