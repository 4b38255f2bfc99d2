/*
 * Signs and checks setup packs with Ed25519 through libgcrypt. A signed pack is its content
 * followed by a trailer of magic, the signer's 32-byte public key and a 64-byte signature. The
 * signature covers a fixed context string followed by the SHA-512 digest of the content, not the
 * content itself. MakePackSignature returns only the trailer, for the caller to append.
 * CheckPackSignature splits it off again with ReadTrailer, requires the embedded key to be one of
 * the given keys, and only then verifies.
 */
#include "PackSignature.h"

#include <windows.h>

#include <bcrypt.h>
#include <gcrypt.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "core/TByteReader.h"

namespace {

constexpr char TrailerMagic[8] = {'V', 'T', 'P', 'K', 'S', 'I', 'G', '1'};
constexpr size_t MagicSize = sizeof TrailerMagic;
constexpr size_t KeySize = 32;
constexpr size_t SignatureSize = 64;
constexpr size_t DigestSize = 64;  // SHA-512
// The trailer is 8 + 32 + 64 = 104 bytes.
static_assert(MagicSize + KeySize + SignatureSize == PackSignatureSize);

// What is signed: a fixed context naming the purpose, then the content's digest.
constexpr char PackSignatureContext[] = "Veltrim setup pack signature 1";

// The library is set up once per process, by whichever thread comes first;
// keys live in ordinary memory (the seed is the caller's anyway).
bool CryptoReady() {
  static std::once_flag once;
  static bool ready = false;
  // If the version check fails, ready stays false and every later call returns false without
  // trying again.
  std::call_once(once, [] {
    if (!gcry_check_version(GCRYPT_VERSION)) return;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    ready = true;
  });
  return ready;
}

struct TSexpFree {
  void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using TSexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, TSexpFree>;

// Returns null on any build error, and every caller tests for that. Each %b takes an int length
// and a pointer, so a format with two %b needs `b`.
TSexp Build(const char* format, const std::string& a, const std::string* b = nullptr) {
  gcry_sexp_t made = nullptr;
  const int aSize = static_cast<int>(a.size());
  const gcry_error_t error = b ? gcry_sexp_build(&made, nullptr, format, aSize, a.data(),
                                                 static_cast<int>(b->size()), b->data())
                               : gcry_sexp_build(&made, nullptr, format, aSize, a.data());
  if (error) return nullptr;
  return TSexp(made);
}

// The raw bytes of the first element after the token `name` in the
// expression; none when it is absent.
std::optional<std::string> TokenData(gcry_sexp_t sexp, const char* name) {
  // The token search returns the sublist beginning with the token; element 1 of that sublist is
  // the value after it.
  TSexp found(gcry_sexp_find_token(sexp, name, 0));
  if (!found) return std::nullopt;
  size_t length = 0;
  const char* data = gcry_sexp_nth_data(found.get(), 1, &length);
  if (!data) return std::nullopt;
  return std::string(data, length);
}

std::string SignedMessage(const char* data, size_t size) {
  unsigned char digest[DigestSize];
  gcry_md_hash_buffer(GCRY_MD_SHA512, digest, data, size);
  // sizeof counts the context's terminating zero, so the signed message is the context bytes, one
  // zero byte, then the 64 digest bytes.
  std::string message(PackSignatureContext, sizeof PackSignatureContext);
  message.append(reinterpret_cast<const char*>(digest), sizeof digest);
  return message;
}

TSexp PrivateKey(const std::string& seed) {
  // A seed of any size other than 32 bytes, or an unusable library, gives no key.
  if (seed.size() != KeySize || !CryptoReady()) return nullptr;
  return Build("(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))", seed);
}

TSexp PublicKey(const std::string& raw) {
  if (raw.size() != KeySize || !CryptoReady()) return nullptr;
  return Build("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", raw);
}

// The 32-byte encoded point of a key given by its seed (the library may
// prefix the encoding with 0x40, its mark of a compressed point).
std::optional<std::string> RawPublic(gcry_sexp_t key) {
  gcry_ctx_t context = nullptr;
  if (gcry_mpi_ec_new(&context, key, nullptr)) return std::nullopt;
  std::optional<std::string> raw;
  if (gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", context, 1)) {
    unsigned int bits = 0;
    if (const auto* bytes = static_cast<const char*>(gcry_mpi_get_opaque(q, &bits))) {
      std::string encoded(bytes, (bits + 7) / 8);
      if (encoded.size() == KeySize + 1 && encoded[0] == '\x40') encoded.erase(0, 1);
      if (encoded.size() == KeySize) raw = encoded;
    }
    gcry_mpi_release(q);
  }
  gcry_ctx_release(context);
  return raw;
}

// r and s of a signature, each 32 bytes in the signature's own encoding.
std::optional<std::string> SignatureBytes(gcry_sexp_t signature) {
  const std::optional<std::string> r = TokenData(signature, "r"), s = TokenData(signature, "s");
  // r and s must each be exactly 32 bytes; a shorter encoding is refused, not padded.
  if (!r || !s || r->size() != SignatureSize / 2 || s->size() != SignatureSize / 2) return std::nullopt;
  return *r + *s;
}

// The parts of a trailer at the end of the data.
struct TTrailer {
  size_t ContentSize;
  std::string Signer;
  const char* Signature;
};

std::optional<TTrailer> ReadTrailer(const char* data, size_t size) {
  // Data shorter than the 104-byte trailer cannot be signed.
  if (size < PackSignatureSize) return std::nullopt;
  TByteReader in(data, size);
  std::string magic;
  // The content is everything before the trailer; a 1000-byte file has 896 bytes of content.
  TTrailer trailer{size - PackSignatureSize, {}, nullptr};
  // Signature points into the caller's buffer and is valid only while that buffer lives.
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
  std::string seed(KeySize, '\0');
  // The 32 random bytes are the private key itself; the public key is derived from them.
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(seed.data()), static_cast<ULONG>(seed.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return std::nullopt;
  const std::optional<std::string> raw = PackPublicKey(seed);
  if (!raw) return std::nullopt;
  return TPackKeyPair{seed, *raw};
}

std::optional<std::string> PackPublicKey(const std::string& privateKey) {
  TSexp key = PrivateKey(privateKey);
  if (!key) return std::nullopt;
  return RawPublic(key.get());
}

std::optional<std::string> SignEd25519(const std::string& seed, const std::string& message) {
  TSexp key = PrivateKey(seed);
  if (!key) return std::nullopt;
  const std::optional<std::string> publicKey = RawPublic(key.get());
  if (!publicKey) return std::nullopt;
  // The key carries its public point, which the library would otherwise
  // derive again for the signature.
  TSexp fullKey = Build("(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))", *publicKey, &seed);
  // With the eddsa flag the message is passed whole, and Ed25519 hashes it internally with
  // SHA-512.
  TSexp data = Build("(data (flags eddsa) (hash-algo sha512) (value %b))", message);
  gcry_sexp_t made = nullptr;
  if (!fullKey || !data || gcry_pk_sign(&made, data.get(), fullKey.get())) return std::nullopt;
  TSexp signature(made);
  return SignatureBytes(signature.get());
}

bool VerifyEd25519(const std::string& publicKey, const std::string& message, const std::string& signature) {
  // Sizes are checked before any library call; a 64-byte signature splits into 32-byte r and
  // 32-byte s.
  if (signature.size() != SignatureSize) return false;
  TSexp key = PublicKey(publicKey);
  if (!key) return false;
  const std::string r = signature.substr(0, SignatureSize / 2), s = signature.substr(SignatureSize / 2);
  TSexp value = Build("(sig-val (eddsa (r %b) (s %b)))", r, &s);
  TSexp data = Build("(data (flags eddsa) (hash-algo sha512) (value %b))", message);
  // All three expressions must have been built, and the verification must return 0.
  return value && data && gcry_pk_verify(value.get(), data.get(), key.get()) == 0;
}

std::optional<std::string> MakePackSignature(const char* data, size_t size, const std::string& privateKey) {
  // The public key is derived from the seed so the trailer can name the signer.
  const std::optional<std::string> publicKey = PackPublicKey(privateKey);
  if (!publicKey) return std::nullopt;
  // Only `size` bytes of content are digested; the trailer itself is not covered by the signature.
  const std::optional<std::string> signature = SignEd25519(privateKey, SignedMessage(data, size));
  if (!signature) return std::nullopt;
  std::string trailer(TrailerMagic, MagicSize);
  trailer += *publicKey;
  trailer += *signature;
  return trailer;
}

bool HasPackSignature(const char* data, size_t size) { return ReadTrailer(data, size).has_value(); }

TPackSignatureCheck CheckPackSignature(const char* data, size_t size, const std::vector<std::string>& trustedKeys) {
  const std::optional<TTrailer> trailer = ReadTrailer(data, size);
  if (!trailer) return TPackSignatureCheck::Unsigned;
  bool trusted = false;
  // Keys are compared byte by byte. An empty list makes every signed pack UntrustedKey, and an
  // unknown key never reaches verification.
  for (const std::string& key : trustedKeys)
    if (key == trailer->Signer) trusted = true;
  if (!trusted) return TPackSignatureCheck::UntrustedKey;
  // The digest is taken over the content only, the same span MakePackSignature signed.
  if (!VerifyEd25519(trailer->Signer, SignedMessage(data, trailer->ContentSize),
                     std::string(trailer->Signature, SignatureSize)))
    return TPackSignatureCheck::BadSignature;
  return TPackSignatureCheck::Valid;
}

std::string HexEncode(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // Lower-case digits, high nibble first: the byte 0xA7 becomes "a7".
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::optional<std::string> HexDecode(const std::string& text) {
  // Only leading and trailing whitespace is dropped; a blank inside the digits makes decoding
  // fail. All-blank text decodes to an empty string.
  size_t first = text.find_first_not_of(" \t\r\n");
  size_t last = text.find_last_not_of(" \t\r\n");
  std::string digits = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string result;
  result.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    const std::optional<int> high = HexValue(digits[i]), low = HexValue(digits[i + 1]);
    if (!high || !low) return std::nullopt;
    // Two digits form one byte: "A7" gives 10*16 + 7 = 167.
    result += static_cast<char>(*high * 16 + *low);
  }
  return result;
}

std::vector<std::string> DecodePackKeys(const char* const* hexKeys) {
  std::vector<std::string> keys;
  // A null array gives an empty list, and the walk stops at the first null entry. Strings that
  // fail to decode or are not 32 bytes long are skipped without notice.
  for (; hexKeys && *hexKeys; ++hexKeys) {
    const std::optional<std::string> raw = HexDecode(*hexKeys);
    if (raw && raw->size() == KeySize) keys.push_back(*raw);
  }
  return keys;
}
