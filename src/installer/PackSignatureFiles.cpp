/*
 * Applies pack signing to files on disk: it creates a key pair as two hex text files, reads one
 * key back, signs a pack file in place and checks a pack file against one public key. Failures
 * come back through the return value, with a message in error where one is set. Signing loads the
 * whole pack, cuts off any existing trailer, appends a new one and saves the file again, so a file
 * signed twice still carries one trailer.
 */
#include "PackSignatureFiles.h"

#include "classlib/TMemoryStream.h"
#include "common/Files.h"

namespace {

constexpr size_t KeySize = 32;

bool WriteText(const std::string& path, const std::string& text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  return SaveStreamToFile(stream, path);
}

// The bytes of the pack that the signature covers: everything before an
// existing trailer.
size_t ContentSize(TMemoryStream& pack) {
  // Example: a signed 1000-byte file gives 896, an unsigned one 1000.
  size_t size = static_cast<size_t>(pack.Size());
  return HasPackSignature(pack.Memory(), size) ? size - PackSignatureSize : size;
}

}  // namespace

bool WritePackKeyFiles(const std::string& privatePath, const std::string& publicPath, std::string& error) {
  // A non-negative size means the file is there, so an existing private key file is never
  // overwritten.
  if (FileSizeOf(privatePath) >= 0) {
    error = "the private key file exists already: " + privatePath;
    return false;
  }
  std::string privateKey, publicKey;
  if (!GeneratePackKeyPair(privateKey, publicKey)) {
    error = "no key pair could be made";
    return false;
  }
  // Both files hold lowercase hex with a trailing newline, which HexDecode trims when
  // ReadPackKeyFile reads them back.
  if (!WriteText(privatePath, HexEncode(privateKey) + "\n")) {
    error = "cannot write " + privatePath;
    return false;
  }
  if (!WriteText(publicPath, HexEncode(publicKey) + "\n")) {
    error = "cannot write " + publicPath;
    return false;
  }
  return true;
}

bool ReadPackKeyFile(const std::string& path, std::string& key, std::string& error) {
  TMemoryStream stream;
  // A key file is one short line; anything large is not one.
  if (FileSizeOf(path) > 1024 || !LoadFileToStream(path, stream)) {
    error = "cannot read the key file " + path;
    return false;
  }
  std::string raw;
  // The null guard lets a stream without a buffer decode as empty text; either way the decoded key
  // must be exactly 32 bytes.
  if (!HexDecode(std::string(stream.Memory() ? stream.Memory() : "", static_cast<size_t>(stream.Size())), raw) ||
      raw.size() != KeySize) {
    error = "not a key file: " + path;
    return false;
  }
  key = raw;
  return true;
}

bool SignPackFile(const std::string& packPath, const std::string& privateKey, std::string& error) {
  TMemoryStream pack;
  if (!LoadFileToStream(packPath, pack)) {
    error = "cannot read " + packPath;
    return false;
  }
  size_t content = ContentSize(pack);
  // Only the content bytes are signed, so a file that was signed before gets a fresh trailer
  // rather than a second one.
  std::string trailer = MakePackSignature(pack.Memory(), content, privateKey);
  if (trailer.empty()) {
    error = "signing failed: not a private key";
    return false;
  }
  // Truncating to the content, then writing at that position, replaces any old trailer before
  // SaveStreamToFile rewrites the file.
  pack.SetSize(static_cast<int64_t>(content));
  pack.SetPosition(static_cast<int64_t>(content));
  pack.WriteBuffer(trailer.data(), static_cast<int64_t>(trailer.size()));
  if (!SaveStreamToFile(pack, packPath)) {
    error = "cannot write " + packPath;
    return false;
  }
  return true;
}

TPackSignatureCheck VerifyPackFile(const std::string& packPath, const std::string& publicKey, std::string& error) {
  TMemoryStream pack;
  if (!LoadFileToStream(packPath, pack)) {
    error = "cannot read " + packPath;
    // A read failure is reported as Unsigned, with the reason in error.
    return TPackSignatureCheck::Unsigned;
  }
  // The single given key is the whole trusted list, so a pack signed by any other key gives
  // UntrustedKey.
  return CheckPackSignature(pack.Memory(), static_cast<size_t>(pack.Size()), {publicKey});
}

std::string PackSignatureCheckText(TPackSignatureCheck check) {
  switch (check) {
    case TPackSignatureCheck::Valid: return "valid signature";
    case TPackSignatureCheck::Unsigned: return "not signed";
    case TPackSignatureCheck::UntrustedKey: return "signed by another key";
    case TPackSignatureCheck::BadSignature: return "bad signature: the pack was altered";
  }
  // Reached only for a value outside the four listed cases.
  return "unknown";
}
