// Ed25519 signature trailers of setup packs, with keys made for the test.
#include "VeltrimTest.h"
#include "odb/PackSignature.h"

namespace {

// EXPECT records a failure without stopping; if generation fails, an empty pair is returned so
// later checks fail instead of dereferencing an empty optional.
TPackKeyPair NewKeys() {
  const std::optional<TPackKeyPair> keys = GeneratePackKeyPair();
  EXPECT_TRUE(keys);
  if (!keys) return {};
  EXPECT_EQ(keys->Private.size(), 32u);
  EXPECT_EQ(keys->Public.size(), 32u);
  return *keys;
}

std::string Signed(const std::string& content, const TPackKeyPair& keys) {
  // The trailer is made from the content bytes and the 32-byte private seed; value_or("") lets the
  // test go on after a failed signing.
  const std::optional<std::string> trailer = MakePackSignature(content.data(), content.size(), keys.Private);
  EXPECT_TRUE(trailer);
  EXPECT_EQ(trailer.value_or("").size(), PackSignatureSize);
  return content + trailer.value_or("");
}

TPackSignatureCheck Check(const std::string& pack, const std::vector<std::string>& trusted) {
  return CheckPackSignature(pack.data(), pack.size(), trusted);
}

}  // namespace

TEST(PackSignature, TrustedSignaturesVerifyAndEverythingElseFails) {
  TPackKeyPair vendor = NewKeys(), successor = NewKeys(), stranger = NewKeys();
  EXPECT_EQ(PackPublicKey(vendor.Private), vendor.Public);
  // Built with an explicit length because the first four bytes contain NULs; the in-memory check
  // takes any bytes, not only real packs.
  const std::string content = std::string("\x02\x00\x00\x00", 4) + std::string(5000, 'x') + "end";
  const std::string pack = Signed(content, vendor);
  ASSERT_TRUE(HasPackSignature(pack.data(), pack.size()));
  EXPECT_FALSE(HasPackSignature(content.data(), content.size()));

  // Either key of the list is trusted.
  EXPECT_EQ(Check(pack, {vendor.Public}), TPackSignatureCheck::Valid);
  EXPECT_EQ(Check(Signed(content, successor), {vendor.Public, successor.Public}), TPackSignatureCheck::Valid);
  // Even empty content signs and verifies.
  EXPECT_EQ(Check(Signed("", vendor), {vendor.Public}), TPackSignatureCheck::Valid);

  EXPECT_EQ(Check(content, {vendor.Public}), TPackSignatureCheck::Unsigned);
  EXPECT_EQ(Check("", {vendor.Public}), TPackSignatureCheck::Unsigned);
  // A trailer cut by one byte is not recognised at all, so the result is Unsigned, not
  // BadSignature.
  EXPECT_EQ(Check(pack.substr(0, pack.size() - 1), {vendor.Public}), TPackSignatureCheck::Unsigned);
  EXPECT_EQ(Check(Signed(content, stranger), {vendor.Public}), TPackSignatureCheck::UntrustedKey);
  // An empty trusted list trusts nothing.
  EXPECT_EQ(Check(pack, {}), TPackSignatureCheck::UntrustedKey);

  // Any altered byte before or inside the signature breaks it.
  for (size_t at : {size_t(0), size_t(2000), content.size() - 1, pack.size() - 1, pack.size() - 64}) {
    std::string altered = pack;
    altered[at] ^= 0x20;
    EXPECT_EQ(Check(altered, {vendor.Public}), TPackSignatureCheck::BadSignature) << at;
  }
  // A stranger's signature with the vendor's key written in the trailer.
  std::string forged = Signed(content, stranger);
  // At offset 8 the trailer holds the signer's public key. Writing the vendor's key there makes
  // the key look trusted, but the signature still fails, so the embedded key alone grants nothing.
  forged.replace(content.size() + 8, 32, vendor.Public);
  EXPECT_EQ(Check(forged, {vendor.Public}), TPackSignatureCheck::BadSignature);
  // Content appended after the signature hides the trailer.
  EXPECT_EQ(Check(pack + "more", {vendor.Public}), TPackSignatureCheck::Unsigned);
}

TEST(PackSignature, KeysMustBeKeys) {
  // A private seed or public key of the wrong length gives nullopt, not a result.
  EXPECT_EQ(MakePackSignature("abc", 3, "short"), std::nullopt);
  EXPECT_EQ(PackPublicKey(std::string(31, 'k')), std::nullopt);
}

TEST(PackSignature, HexadecimalTexts) {
  EXPECT_EQ(HexEncode(std::string("\x00\x7f\xff\x10", 4)), "007fff10");
  // Surrounding whitespace is skipped and either case is accepted. An odd length, non-hex
  // characters, a 0x prefix or an inner space all give nullopt, while empty text gives empty
  // bytes.
  EXPECT_EQ(HexDecode(" 007FfF10\r\n"), std::string("\x00\x7f\xff\x10", 4));
  for (const char* bad : {"0", "0g", "0x10", "00 11"}) EXPECT_EQ(HexDecode(bad), std::nullopt) << bad;
  EXPECT_EQ(HexDecode(""), std::string());
  // Only 32-byte keys in hexadecimal are trusted keys.
  const char* const keys[] = {"00", "zz", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", nullptr};
  EXPECT_EQ(DecodePackKeys(keys), std::vector<std::string>{*HexDecode(keys[2])});
}

// Ed25519 is deterministic: the seeds of RFC 8032's test vectors give its
// public keys, and its messages its signatures, byte for byte.
TEST(PackSignature, Rfc8032TestVectors) {
  struct TVector {
    const char* Name;
    const char* Seed;
    const char* Public;
    std::string Message;  // hexadecimal
    const char* Signature;
  } vectors[] = {
      {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
      {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
       "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
       "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
  };
  for (const TVector& v : vectors) {
    SCOPED_TRACE(v.Name);
    // An empty hexadecimal message decodes to an empty message.
    const std::string seed = *HexDecode(v.Seed), message = *HexDecode(v.Message);
    EXPECT_EQ(HexEncode(PackPublicKey(seed).value_or("")), v.Public);
    // Signing is deterministic, so the signature must match the expected bytes exactly.
    EXPECT_EQ(HexEncode(SignEd25519(seed, message).value_or("")), v.Signature);
    const std::string publicKey = *HexDecode(v.Public), signature = *HexDecode(v.Signature);
    EXPECT_TRUE(VerifyEd25519(publicKey, message, signature));
    // One appended byte, or one flipped bit at byte 40 of the signature, must make verification
    // fail.
    EXPECT_FALSE(VerifyEd25519(publicKey, message + "x", signature));
    std::string altered = signature;
    altered[40] ^= 1;
    EXPECT_FALSE(VerifyEd25519(publicKey, message, altered));
  }
}

// A trailer made by the earlier signer (OpenSSL) for a fixed key and
// content: packs signed before verify now, and signing again gives the
// same bytes.
TEST(PackSignature, TrailersOfTheEarlierSignerVerifyAndAreReproduced) {
  std::string seed, content = std::string("\x02\x00\x00\x00", 4);
  // The seed is bytes 0 to 31, and the content is four prefix bytes, 3000 bytes of i % 251, and
  // "end".
  for (int i = 0; i < 32; ++i) seed += static_cast<char>(i);
  for (int i = 0; i < 3000; ++i) content += static_cast<char>(i % 251);
  content += "end";
  const std::string trailer = *HexDecode(
      "5654504b5349473103a107bff3ce10be1d70dd18e74bc09967e4d6309ba50d5f1ddc8664125531b8cab8f192b59cf0d5f1074c6911f5"
      "18738aa1e21c234a6bd3018dedacc962a407d5d90758197b00bad6e14cfe6e97773ae9748b82696d406a10ee35c272302602");
  // The signer's 32-byte public key sits at offset 8 of the trailer.
  const std::string publicKey = trailer.substr(8, 32);
  EXPECT_EQ(PackPublicKey(seed), publicKey);
  EXPECT_EQ(Check(content + trailer, {publicKey}), TPackSignatureCheck::Valid);
  // Compared as hexadecimal so that a mismatch prints readably.
  EXPECT_EQ(HexEncode(MakePackSignature(content.data(), content.size(), seed).value_or("")), HexEncode(trailer));
  std::string altered = content + trailer;
  altered[100] ^= 1;
  EXPECT_EQ(Check(altered, {publicKey}), TPackSignatureCheck::BadSignature);
}
