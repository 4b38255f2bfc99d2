#include "SignatureCommands.h"

#include "TPackConsole.h"
#include "installer/PackSignatureFiles.h"

int KeygenCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  std::string error;
  if (!WritePackKeyFiles(arguments[0], arguments[1], error)) {
    console.Error("Error: " + error);
    return 1;
  }
  console.Out("Key pair written; the public key (" + arguments[1] + ") goes into the build's trusted keys.");
  return 0;
}

int SignCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  std::string key, error;
  if (arguments[0] != "--key") {
    console.Error("Usage: veltrim-pack sign --key PRIVATE PACK");
    return 2;
  }
  if (!ReadPackKeyFile(arguments[1], key, error) || !SignPackFile(arguments[2], key, error)) {
    console.Error("Error: " + error);
    return 1;
  }
  console.Out("Signed " + arguments[2] + ".");
  return 0;
}

int VerifyCommand(const std::vector<std::string>& arguments, TPackConsole& console) {
  std::string key, error;
  if (arguments[0] != "--key") {
    console.Error("Usage: veltrim-pack verify --key PUBLIC PACK");
    return 2;
  }
  if (!ReadPackKeyFile(arguments[1], key, error)) {
    console.Error("Error: " + error);
    return 1;
  }
  TPackSignatureCheck check = VerifyPackFile(arguments[2], key, error);
  if (!error.empty()) {
    console.Error("Error: " + error);
    return 1;
  }
  if (check != TPackSignatureCheck::Valid) {
    console.Error(arguments[2] + ": " + PackSignatureCheckText(check) + ".");
    return 1;
  }
  console.Out(arguments[2] + ": " + PackSignatureCheckText(check) + ".");
  return 0;
}
