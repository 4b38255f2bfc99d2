#include "PackSignatureFiles.h"

#include "SetupPack.h"
#include "TODB.h"
#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"

namespace {

constexpr size_t KeySize = 32;

// The first line of a private key file. The build refuses a key file holding
// "PRIVATE" as a trusted key (cmake/BuildSettings.cmake).
constexpr char PrivateKeyFileMark[] =
    "# Veltrim setup pack signing key, PRIVATE: keep it secret, out of the repository and out of the build.\n";

// A key file's text without its comment lines ("#" first).
std::string WithoutComments(const std::string& text) {
  std::string result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text[start] != '#') result += text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return result;
}

bool WriteText(const std::u16string& path, const std::string& text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  return SaveStreamToFile(stream, path);
}

// A path inside an 8-bit error text.
std::string Named(const std::u16string& path) { return WideToAnsi(path); }

}  // namespace

bool WritePackKeyFiles(const std::u16string& privatePath, const std::u16string& publicPath, std::string& error) {
  if (FileSizeOf(privatePath) >= 0) {
    error = "the private key file exists already: " + Named(privatePath);
    return false;
  }
  const std::optional<TPackKeyPair> keys = GeneratePackKeyPair();
  if (!keys) {
    error = "no key pair could be made";
    return false;
  }
  if (!WriteText(privatePath, PrivateKeyFileMark + HexEncode(keys->Private) + "\n")) {
    error = "cannot write " + Named(privatePath);
    return false;
  }
  if (!WriteText(publicPath, HexEncode(keys->Public) + "\n")) {
    error = "cannot write " + Named(publicPath);
    return false;
  }
  return true;
}

std::optional<std::string> ReadPackKeyFile(const std::u16string& path, std::string& error) {
  TMemoryStream stream;
  // A key file is one short line; anything large is not one.
  if (FileSizeOf(path) > 1024 || !LoadFileToStream(path, stream)) {
    error = "cannot read the key file " + Named(path);
    return std::nullopt;
  }
  std::optional<std::string> raw = HexDecode(
      WithoutComments(std::string(stream.Memory() ? stream.Memory() : "", static_cast<size_t>(stream.Size()))));
  if (!raw || raw->size() != KeySize) {
    error = "not a key file: " + Named(path);
    return std::nullopt;
  }
  return raw;
}

namespace {

// Walks the entries of a setup pack held in memory and tells where the last
// one ends. With `inflate` every block is inflated as the extractor would;
// without it, each block's sizes are checked as the stream checks them
// before inflating (C within the bytes left, R within the ratio limit) and
// its bytes are passed, so that a large pack is walked without touching its
// content.
std::optional<int64_t> WalkPack(TMemoryStream& pack, bool inflate) {
  std::optional<int64_t> end;
  const bool walked = TryODBStep([&] {
    pack.SetPosition(0);
    TODB odb("1");
    odb.AttachStream(&pack, false);
    TMemoryStream content;
    TSetupPackReader reader(odb);
    if (reader.Count() < 0) return false;
    TPackEntry entry;
    while (reader.Next(entry, inflate ? &content : nullptr)) {
    }
    end = pack.Position();
    return true;
  });
  return walked ? end : std::nullopt;
}

// The check of a pack whose content is taken as it lies.
TPackSignatureCheck CheckWalkedPack(TMemoryStream& pack, bool inflate, const std::vector<std::string>& trustedKeys) {
  const std::optional<int64_t> end = WalkPack(pack, inflate);
  if (!end) return TPackSignatureCheck::NotAPack;
  const int64_t size = pack.Size();
  if (*end == size) return TPackSignatureCheck::Unsigned;
  if (size - *end != static_cast<int64_t>(PackSignatureSize)) return TPackSignatureCheck::NotAPack;
  return CheckPackSignature(pack.Memory(), static_cast<size_t>(size), trustedKeys);
}

}  // namespace

std::optional<int64_t> FindPackContentEnd(TMemoryStream& pack) { return WalkPack(pack, false); }

TPackSignatureCheck CheckPackInMemory(TMemoryStream& pack, const std::vector<std::string>& trustedKeys) {
  // A trusted signature covers the content the vendor signed, and the
  // signing tool signs only packs whose every block inflates: the walk over
  // the layout is enough then. Any other outcome is decided again with every
  // block inflated, so that a pack whose compressed bytes are damaged is not
  // a pack at all, whatever trails it.
  const TPackSignatureCheck quick = CheckWalkedPack(pack, false, trustedKeys);
  if (quick == TPackSignatureCheck::Valid || quick == TPackSignatureCheck::NotAPack) return quick;
  return CheckWalkedPack(pack, true, trustedKeys);
}

bool SignPackFile(const std::u16string& packPath, const std::string& privateKey, std::string& error) {
  TMemoryStream pack;
  if (!LoadFileToStream(packPath, pack)) {
    error = "cannot read " + Named(packPath);
    return false;
  }
  // Only packs that extract are signed: every block is inflated once here.
  const std::optional<int64_t> content = WalkPack(pack, true);
  if (!content) {
    error = "not a setup pack: " + Named(packPath);
    return false;
  }
  const std::optional<std::string> trailer = MakePackSignature(pack.Memory(), static_cast<size_t>(*content), privateKey);
  if (!trailer) {
    error = "signing failed: not a private key";
    return false;
  }
  pack.SetSize(*content);
  pack.SetPosition(*content);
  pack.WriteBuffer(trailer->data(), static_cast<int64_t>(trailer->size()));
  if (!SaveStreamToFile(pack, packPath)) {
    error = "cannot write " + Named(packPath);
    return false;
  }
  return true;
}

std::optional<TPackSignatureCheck> VerifyPackFile(const std::u16string& packPath, const std::string& publicKey,
                                                  std::string& error) {
  TMemoryStream pack;
  if (!LoadFileToStream(packPath, pack)) {
    error = "cannot read " + Named(packPath);
    return std::nullopt;
  }
  return CheckPackInMemory(pack, {publicKey});
}

std::string PackSignatureCheckText(TPackSignatureCheck check) {
  switch (check) {
    case TPackSignatureCheck::Valid: return "valid signature";
    case TPackSignatureCheck::Unsigned: return "not signed";
    case TPackSignatureCheck::UntrustedKey: return "signed by another key";
    case TPackSignatureCheck::BadSignature: return "bad signature: the pack was altered";
    case TPackSignatureCheck::NotAPack: return "not a setup pack with a signature after its last entry";
  }
  return "unknown";
}
