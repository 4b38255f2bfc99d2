#include "PackSignature.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>

#include "core/TByteReader.h"

namespace {

constexpr char TrailerMagic[8] = {'V', 'T', 'P', 'K', 'S', 'I', 'G', '1'};
constexpr size_t MagicSize = sizeof TrailerMagic;
constexpr size_t KeySize = 32;
constexpr size_t SignatureSize = 64;
static_assert(MagicSize + KeySize + SignatureSize == PackSignatureSize);

// What is signed: a fixed context naming the purpose, then the content's digest.
constexpr char PackSignatureContext[] = "Veltrim setup pack signature 1";

struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TContext = std::unique_ptr<EVP_MD_CTX, TContextFree>;

std::string SignedMessage(const char* data, size_t size) {
  unsigned char digest[SHA512_DIGEST_LENGTH];
  SHA512(reinterpret_cast<const unsigned char*>(data), size, digest);
  std::string message(PackSignatureContext, sizeof PackSignatureContext);
  message.append(reinterpret_cast<const char*>(digest), sizeof digest);
  return message;
}

TKey PrivateKey(const std::string& seed) {
  if (seed.size() != KeySize) return nullptr;
  return TKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(seed.data()), seed.size()));
}

TKey PublicKey(const std::string& raw) {
  if (raw.size() != KeySize) return nullptr;
  return TKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
}

std::optional<std::string> RawPublic(EVP_PKEY* key) {
  std::string raw(KeySize, '\0');
  size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
      length != KeySize)
    return std::nullopt;
  return raw;
}

// The parts of a trailer at the end of the data.
struct TTrailer {
  size_t ContentSize;
  std::string Signer;
  const char* Signature;
};

std::optional<TTrailer> ReadTrailer(const char* data, size_t size) {
  if (size < PackSignatureSize) return std::nullopt;
  TByteReader in(data, size);
  std::string magic;
  TTrailer trailer{size - PackSignatureSize, {}, nullptr};
  if (!in.Seek(trailer.ContentSize) || !in.ReadString(magic, MagicSize) ||
      magic != std::string(TrailerMagic, MagicSize) || !in.ReadString(trailer.Signer, KeySize) ||
      !in.ReadView(trailer.Signature, SignatureSize))
    return std::nullopt;
  return trailer;
}

std::optional<int> HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::optional<TPackKeyPair> GeneratePackKeyPair() {
  EVP_PKEY* made = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                      &EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
    return std::nullopt;
  TKey key(made);
  std::string seed(KeySize, '\0');
  size_t length = seed.size();
  if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(seed.data()), &length) != 1 ||
      length != KeySize)
    return std::nullopt;
  std::optional<std::string> raw = RawPublic(key.get());
  if (!raw) return std::nullopt;
  return TPackKeyPair{seed, *raw};
}

std::optional<std::string> PackPublicKey(const std::string& privateKey) {
  TKey key = PrivateKey(privateKey);
  if (!key) return std::nullopt;
  return RawPublic(key.get());
}

std::optional<std::string> MakePackSignature(const char* data, size_t size, const std::string& privateKey) {
  TKey key = PrivateKey(privateKey);
  if (!key) return std::nullopt;
  std::optional<std::string> publicKey = RawPublic(key.get());
  TContext context(EVP_MD_CTX_new());
  if (!publicKey || !context) return std::nullopt;
  std::string message = SignedMessage(data, size);
  unsigned char signature[SignatureSize];
  size_t signatureLength = sizeof signature;
  if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &signatureLength, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1 ||
      signatureLength != SignatureSize)
    return std::nullopt;
  std::string trailer(TrailerMagic, MagicSize);
  trailer += *publicKey;
  trailer.append(reinterpret_cast<const char*>(signature), SignatureSize);
  return trailer;
}

bool HasPackSignature(const char* data, size_t size) { return ReadTrailer(data, size).has_value(); }

TPackSignatureCheck CheckPackSignature(const char* data, size_t size, const std::vector<std::string>& trustedKeys) {
  const std::optional<TTrailer> trailer = ReadTrailer(data, size);
  if (!trailer) return TPackSignatureCheck::Unsigned;
  bool trusted = false;
  for (const std::string& key : trustedKeys)
    if (key == trailer->Signer) trusted = true;
  if (!trusted) return TPackSignatureCheck::UntrustedKey;
  TKey key = PublicKey(trailer->Signer);
  TContext context(EVP_MD_CTX_new());
  if (!key || !context) return TPackSignatureCheck::BadSignature;
  std::string message = SignedMessage(data, trailer->ContentSize);
  const auto* signature = reinterpret_cast<const unsigned char*>(trailer->Signature);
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
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::optional<std::string> HexDecode(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  size_t last = text.find_last_not_of(" \t\r\n");
  std::string digits = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string result;
  result.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    const std::optional<int> high = HexValue(digits[i]), low = HexValue(digits[i + 1]);
    if (!high || !low) return std::nullopt;
    result += static_cast<char>(*high * 16 + *low);
  }
  return result;
}

std::vector<std::string> DecodePackKeys(const char* const* hexKeys) {
  std::vector<std::string> keys;
  for (; hexKeys && *hexKeys; ++hexKeys) {
    const std::optional<std::string> raw = HexDecode(*hexKeys);
    if (raw && raw->size() == KeySize) keys.push_back(*raw);
  }
  return keys;
}
