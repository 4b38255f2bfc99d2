// Authenticity of setup packs: an Ed25519 signature in a trailer after the
// pack's last entry. Pack readers stop after the last entry, so a signed pack
// is still a valid pack.
//
// Trailer (PackSignatureSize bytes, the last bytes of the file):
//   8 bytes   "VTPKSIG1"
//   32 bytes  the signer's Ed25519 public key
//   64 bytes  the Ed25519 signature of PackSignatureContext followed by the
//             SHA-512 digest of every byte before the trailer
//
// Keys are raw 32-byte Ed25519 keys (public) or seeds (private); in files and
// build settings they are written in hexadecimal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

constexpr size_t PackSignatureSize = 104;

enum class TPackSignatureCheck {
  Valid,         // signed by one of the trusted keys
  Unsigned,      // no trailer
  UntrustedKey,  // a trailer by a key that is not trusted
  BadSignature,  // the signature does not match the content
  NotAPack,      // the content is not a whole setup pack followed by the trailer
};

// Raw keys: the 32-byte seed of the private key, the 32-byte public key.
struct TPackKeyPair {
  std::string Private;
  std::string Public;
};

// A new key pair; none when the library cannot make one.
std::optional<TPackKeyPair> GeneratePackKeyPair();
// The public key of a private key; none when it is not a key.
std::optional<std::string> PackPublicKey(const std::string& privateKey);

// The trailer for `size` bytes of pack content; none when the key is not a
// private key or signing fails.
std::optional<std::string> MakePackSignature(const char* data, size_t size, const std::string& privateKey);
// Plain Ed25519 (RFC 8032) of a whole message: the 64-byte signature by a
// 32-byte seed, none when the seed is no key; whether a signature by the
// 32-byte public key matches the message.
std::optional<std::string> SignEd25519(const std::string& seed, const std::string& message);
bool VerifyEd25519(const std::string& publicKey, const std::string& message, const std::string& signature);

// Whether the last bytes of the data are a trailer at all.
bool HasPackSignature(const char* data, size_t size);
// Checks the trailer at the end of the data against the trusted public keys.
TPackSignatureCheck CheckPackSignature(const char* data, size_t size, const std::vector<std::string>& trustedKeys);

// Hexadecimal texts of byte strings; HexDecode gives none for anything but
// an even number of hexadecimal digits (blanks around are ignored).
std::string HexEncode(const std::string& bytes);
std::optional<std::string> HexDecode(const std::string& text);

// The trusted public keys of a list of hexadecimal texts, decoded (entries
// that are not 32-byte keys in hexadecimal are left out).
std::vector<std::string> DecodePackKeys(const char* const* hexKeys);
