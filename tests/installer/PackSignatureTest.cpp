// Ed25519 signature trailers of setup packs, with keys made for the test.
#include "VeltrimTest.h"
#include "odb/PackSignature.h"

namespace {

TPackKeyPair NewKeys() {
  const std::optional<TPackKeyPair> keys = GeneratePackKeyPair();
  EXPECT_TRUE(keys);
  if (!keys) return {};
  EXPECT_EQ(keys->Private.size(), 32u);
  EXPECT_EQ(keys->Public.size(), 32u);
  return *keys;
}

std::string Signed(const std::string& content, const TPackKeyPair& keys) {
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
  const std::string content = std::string("\x02\x00\x00\x00", 4) + std::string(5000, 'x') + "end";
  const std::string pack = Signed(content, vendor);
  ASSERT_TRUE(HasPackSignature(pack.data(), pack.size()));
  EXPECT_FALSE(HasPackSignature(content.data(), content.size()));

  // Either key of the list is trusted.
  EXPECT_EQ(Check(pack, {vendor.Public}), TPackSignatureCheck::Valid);
  EXPECT_EQ(Check(Signed(content, successor), {vendor.Public, successor.Public}), TPackSignatureCheck::Valid);
  EXPECT_EQ(Check(Signed("", vendor), {vendor.Public}), TPackSignatureCheck::Valid);

  EXPECT_EQ(Check(content, {vendor.Public}), TPackSignatureCheck::Unsigned);
  EXPECT_EQ(Check("", {vendor.Public}), TPackSignatureCheck::Unsigned);
  EXPECT_EQ(Check(pack.substr(0, pack.size() - 1), {vendor.Public}), TPackSignatureCheck::Unsigned);
  EXPECT_EQ(Check(Signed(content, stranger), {vendor.Public}), TPackSignatureCheck::UntrustedKey);
  EXPECT_EQ(Check(pack, {}), TPackSignatureCheck::UntrustedKey);

  // Any altered byte before or inside the signature breaks it.
  for (size_t at : {size_t(0), size_t(2000), content.size() - 1, pack.size() - 1, pack.size() - 64}) {
    std::string altered = pack;
    altered[at] ^= 0x20;
    EXPECT_EQ(Check(altered, {vendor.Public}), TPackSignatureCheck::BadSignature) << at;
  }
  // A stranger's signature with the vendor's key written in the trailer.
  std::string forged = Signed(content, stranger);
  forged.replace(content.size() + 8, 32, vendor.Public);
  EXPECT_EQ(Check(forged, {vendor.Public}), TPackSignatureCheck::BadSignature);
  // Content appended after the signature hides the trailer.
  EXPECT_EQ(Check(pack + "more", {vendor.Public}), TPackSignatureCheck::Unsigned);
}

TEST(PackSignature, KeysMustBeKeys) {
  EXPECT_EQ(MakePackSignature("abc", 3, "short"), std::nullopt);
  EXPECT_EQ(PackPublicKey(std::string(31, 'k')), std::nullopt);
}

TEST(PackSignature, HexadecimalTexts) {
  EXPECT_EQ(HexEncode(std::string("\x00\x7f\xff\x10", 4)), "007fff10");
  EXPECT_EQ(HexDecode(" 007FfF10\r\n"), std::string("\x00\x7f\xff\x10", 4));
  for (const char* bad : {"0", "0g", "0x10", "00 11"}) EXPECT_EQ(HexDecode(bad), std::nullopt) << bad;
  EXPECT_EQ(HexDecode(""), std::string());
  // Only 32-byte keys in hexadecimal are trusted keys.
  const char* const keys[] = {"00", "zz", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", nullptr};
  EXPECT_EQ(DecodePackKeys(keys), std::vector<std::string>{*HexDecode(keys[2])});
}
