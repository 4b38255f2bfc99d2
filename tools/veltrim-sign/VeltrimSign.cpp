// veltrim-sign: the vendor's signing of setup packs.
//   veltrim-sign keygen PRIVATE PUBLIC      makes a key pair (hexadecimal key files)
//   veltrim-sign sign --key PRIVATE PACK    signs the pack in place
//   veltrim-sign verify --key PUBLIC PACK   exit 0 only for a valid signature by that key
// Paths may be host paths ("/home/...") or Windows paths.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/Processes.h"
#include "installer/PackSignatureFiles.h"

namespace {

// Absolute host paths are reached through the drive that maps the host's root.
std::string ToolPath(const std::string& argument) {
  return !argument.empty() && argument[0] == '/' ? "Z:" + argument : argument;
}

int Usage() {
  std::fputs(
      "usage: veltrim-sign keygen PRIVATE PUBLIC\n"
      "       veltrim-sign sign --key PRIVATE PACK\n"
      "       veltrim-sign verify --key PUBLIC PACK\n",
      stderr);
  return 2;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "veltrim-sign: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main() {
  TStringList arguments = CommandLineList();
  const int count = arguments.Count();
  if (count == 3 && arguments[0] == "keygen") {
    std::string error;
    if (!WritePackKeyFiles(ToolPath(arguments[1]), ToolPath(arguments[2]), error)) return Fail(error);
    std::printf("key pair written; the public key goes into the build's list of trusted keys\n");
    return 0;
  }
  if (count == 4 && (arguments[0] == "sign" || arguments[0] == "verify") && arguments[1] == "--key") {
    std::string key, error;
    if (!ReadPackKeyFile(ToolPath(arguments[2]), key, error)) return Fail(error);
    if (arguments[0] == "sign") {
      if (!SignPackFile(ToolPath(arguments[3]), key, error)) return Fail(error);
      std::printf("signed\n");
      return 0;
    }
    TPackSignatureCheck check = VerifyPackFile(ToolPath(arguments[3]), key, error);
    if (!error.empty()) return Fail(error);
    std::printf("%s\n", PackSignatureCheckText(check).c_str());
    return check == TPackSignatureCheck::Valid ? 0 : 1;
  }
  return Usage();
}
