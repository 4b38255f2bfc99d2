/*
 * Signs and checks setup packs with Ed25519 keys through OpenSSL, storing the signature as a
 * fixed-size trailer appended to the pack. The signed message is a fixed context string followed
 * by the SHA-512 digest of the content before the trailer, and both signing and checking build it
 * with SignedMessage. A check first looks for the trailer tag, then requires the key embedded in
 * the trailer to be one of the trusted keys, and only then verifies. Keys travel as raw 32-byte
 * strings, written and read as hex text.
 */
#include "PackSignature.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>

#include "Version.h"

namespace {

// The trailer layout, in order: these 8 tag bytes, the 32-byte raw public key, then the 64-byte
// signature; the static_assert ties their sum of 104 to PackSignatureSize.
constexpr char TrailerMagic[8] = {'V', 'T', 'P', 'K', 'S', 'I', 'G', '1'};
constexpr size_t MagicSize = sizeof TrailerMagic;
constexpr size_t KeySize = 32;
constexpr size_t SignatureSize = 64;
static_assert(MagicSize + KeySize + SignatureSize == PackSignatureSize);

// What is signed: a fixed context naming the purpose, then the content's digest.
constexpr char PackSignatureContext[] = "Veltrim setup pack signature 1";

// Deleters so OpenSSL keys and digest contexts are freed on every early return below.
struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TContext = std::unique_ptr<EVP_MD_CTX, TContextFree>;

// The context is copied with sizeof, so its terminating zero byte is part of the message: 31
// context bytes plus the 64-byte digest make 95. Changing the context or dropping that zero byte
// would make every existing signature fail to verify.
std::string SignedMessage(const char* data, size_t size) {
  unsigned char digest[SHA512_DIGEST_LENGTH];
  SHA512(reinterpret_cast<const unsigned char*>(data), size, digest);
  std::string message(PackSignatureContext, sizeof PackSignatureContext);
  message.append(reinterpret_cast<const char*>(digest), sizeof digest);
  return message;
}

// Null for a seed that is not exactly 32 bytes, so callers treat a wrong-length key like a key
// OpenSSL refused.
TKey PrivateKey(const std::string& seed) {
  if (seed.size() != KeySize) return nullptr;
  return TKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(seed.data()), seed.size()));
}

// Same length gate as PrivateKey, applied to the raw key taken from a trailer.
TKey PublicKey(const std::string& raw) {
  if (raw.size() != KeySize) return nullptr;
  return TKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
}

// Empty on failure, which GeneratePackKeyPair and MakePackSignature test for.
std::string RawPublic(EVP_PKEY* key) {
  std::string raw(KeySize, '\0');
  size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
      length != KeySize)
    return {};
  return raw;
}

// Any character other than a hex digit gives -1, which makes HexDecode reject the whole text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The output strings are assigned only after both raw keys were read, so on false the caller's
// strings keep their old values.
bool GeneratePackKeyPair(std::string& privateKey, std::string& publicKey) {
  EVP_PKEY* made = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                      &EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) return false;
  TKey key(made);
  std::string seed(KeySize, '\0');
  size_t length = seed.size();
  if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(seed.data()), &length) != 1 ||
      length != KeySize)
    return false;
  std::string raw = RawPublic(key.get());
  if (raw.empty()) return false;
  privateKey = seed;
  publicKey = raw;
  return true;
}

std::string PackPublicKey(const std::string& privateKey) {
  TKey key = PrivateKey(privateKey);
  return key ? RawPublic(key.get()) : std::string();
}

// Empty string on any failure, including a wrong-length key. Ed25519 signs in one pass, hence no
// digest type at init and a single EVP_DigestSign over the whole message.
std::string MakePackSignature(const char* data, size_t size, const std::string& privateKey) {
  TKey key = PrivateKey(privateKey);
  if (!key) return {};
  std::string publicKey = RawPublic(key.get());
  TContext context(EVP_MD_CTX_new());
  if (publicKey.empty() || !context) return {};
  std::string message = SignedMessage(data, size);
  unsigned char signature[SignatureSize];
  size_t signatureLength = sizeof signature;
  if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &signatureLength, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1 ||
      signatureLength != SignatureSize)
    return {};
  // The trailer carries the public key derived from the private one, so a checker can see which
  // key signed before deciding to trust it.
  std::string trailer(TrailerMagic, MagicSize);
  trailer += publicKey;
  trailer.append(reinterpret_cast<const char*>(signature), SignatureSize);
  return trailer;
}

// Only the tag is compared; a buffer shorter than the trailer, or ending in other bytes, counts as
// unsigned.
bool HasPackSignature(const char* data, size_t size) {
  return size >= PackSignatureSize && std::memcmp(data + size - PackSignatureSize, TrailerMagic, MagicSize) == 0;
}

TPackSignatureCheck CheckPackSignature(const char* data, size_t size, const std::vector<std::string>& trustedKeys) {
  if (!HasPackSignature(data, size)) return TPackSignatureCheck::Unsigned;
  const size_t contentSize = size - PackSignatureSize;
  const char* trailer = data + contentSize;
  // The embedded key is only a claim: it must equal a trusted key byte for byte before it is used,
  // so a pack re-signed with an unknown key gives UntrustedKey, not Valid.
  std::string signer(trailer + MagicSize, KeySize);
  bool trusted = false;
  for (const std::string& key : trustedKeys)
    if (key == signer) trusted = true;
  if (!trusted) return TPackSignatureCheck::UntrustedKey;
  TKey key = PublicKey(signer);
  TContext context(EVP_MD_CTX_new());
  if (!key || !context) return TPackSignatureCheck::BadSignature;
  // Digest over the content only, the same bytes MakePackSignature signed.
  std::string message = SignedMessage(data, contentSize);
  const auto* signature = reinterpret_cast<const unsigned char*>(trailer + MagicSize + KeySize);
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(context.get(), signature, SignatureSize, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
    return TPackSignatureCheck::BadSignature;
  return TPackSignatureCheck::Valid;
}

std::string HexEncode(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // Example: byte 0xA7 gives digits[10] 'a' then digits[7] '7'.
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

bool HexDecode(const std::string& text, std::string& bytes) {
  // Surrounding spaces, tabs and line breaks are trimmed, such as the newline ending a key file;
  // all-blank text decodes to zero bytes and returns true.
  size_t first = text.find_first_not_of(" \t\r\n");
  size_t last = text.find_last_not_of(" \t\r\n");
  std::string digits = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (digits.size() % 2 != 0) return false;
  std::string result;
  result.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    int high = HexValue(digits[i]), low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    // Example: "3F" gives 3 * 16 + 15 = 63. bytes is assigned only after every pair decoded, so on
    // false it keeps its old value.
    result += static_cast<char>(high * 16 + low);
  }
  bytes = result;
  return true;
}

std::vector<std::string> BuildTrustedPackKeys() {
  std::vector<std::string> keys;
  for (const char* entry : TrustedPackKeys) {
    std::string raw;
    // Entries that are null, not hex, or not 32 bytes once decoded are skipped, so the list may be
    // shorter than TrustedPackKeys or empty, and with an empty list every signed pack checks as
    // UntrustedKey.
    if (entry && HexDecode(entry, raw) && raw.size() == KeySize) keys.push_back(raw);
  }
  return keys;
}
