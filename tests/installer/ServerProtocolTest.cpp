// Addresses of the web site's services and the reading of the pack information.
#include "VeltrimTest.h"
#include "installer/ServerProtocol.h"

// The site is prefixed unchanged; the blank in "8.1 beta" stays a blank, and the licence address
// lower-cases the language while the history address keeps it as given.
TEST(ServerProtocol, AddressesArePathsAndQueriesOfTheSite) {
  const std::string site = "http://veltrim.example";
  EXPECT_EQ(PackInfoAddress(site, "8.1 beta"),
            "http://veltrim.example/SetupPacks/GetLatest.php?command=PrintInfo&CurrentVersionName=8.1 beta");
  EXPECT_EQ(PackAddress(site, "8.1"), "http://veltrim.example/SetupPacks/GetLatest.php?CurrentVersionName=8.1");
  EXPECT_EQ(ReportAddress(site, "SuccessfulUnInstall"),
            "http://veltrim.example/SetupPacks/PostInstall.php?command=SuccessfulUnInstall");
  EXPECT_EQ(VersionHistoryAddress(site, "8.1", "EN"),
            "http://veltrim.example/SetupPacks/GetLatest.php?command=GoToHistory&CurrentVersionName=8.1&lang=EN");
  EXPECT_EQ(LicenceAddress(site, "EN"), "http://veltrim.example/veltrim_eula.html?lang=en");
}

TEST(ServerProtocol, OnlyBlanksAreEncoded) {
  // Each blank becomes %20, so two blanks give two; every other character, reserved in addresses
  // or not, passes through.
  EXPECT_EQ(EncodeBlanks("a b  c"), "a%20b%20%20c");
  EXPECT_EQ(EncodeBlanks("x?y=1&z=+%|<\"'"), "x?y=1&z=+%|<\"'");
  EXPECT_EQ(EncodeBlanks(""), "");
}

TEST(ServerProtocol, PackInformationAnswers) {
  using K = TPackInfo::TKind;
  // An answer is "size|name" with empty fields skipped and fields past the second ignored; fewer
  // than two fields means no newer pack. The size must be plain decimal digits from 1 to
  // 2147483647, and a name that is a dot name or holds a path part or drive is invalid though its
  // size is still read.
  const struct {
    std::string Answer;
    K Kind;
    // Empty when the size field could not be read.
    std::optional<int64_t> Size;
    std::string Name;
  } cases[] = {
      {"1234|VeltrimSetupPack_8.odb", K::Pack, 1234, "VeltrimSetupPack_8.odb"},
      {"1234|VeltrimSetupPack_8.odb|extra|fields", K::Pack, 1234, "VeltrimSetupPack_8.odb"},
      {"||1234|||VeltrimSetupPack 8.odb|", K::Pack, 1234, "VeltrimSetupPack 8.odb"},
      {"2147483647|p", K::Pack, 2147483647, "p"},
      // One field: nothing newer.
      {"12|", K::NoNewerPack, 0, ""},
      {"|12", K::NoNewerPack, 0, ""},
      {"12", K::NoNewerPack, 0, ""},
      {"|||", K::NoNewerPack, 0, ""},
      // No trimming: the blank makes the size unreadable.
      {" 12|p", K::Invalid, std::nullopt, "p"},
      {"12 |p", K::Invalid, std::nullopt, "p"},
      {"abc|p", K::Invalid, std::nullopt, "p"},
      {"+12|p", K::Invalid, std::nullopt, "p"},
      {"-12|p", K::Invalid, std::nullopt, "p"},
      {"0|p", K::Invalid, std::nullopt, "p"},
      {"0x10|p", K::Invalid, std::nullopt, "p"},
      {"2147483648|p", K::Invalid, std::nullopt, "p"},
      {"99999999999999999999999|p", K::Invalid, std::nullopt, "p"},
      // Names that are not plain file names.
      {"12|..", K::Invalid, 12, ".."},
      {"12|.", K::Invalid, 12, "."},
      {"12|..\\Windows\\evil.exe", K::Invalid, 12, "..\\Windows\\evil.exe"},
      {"12|sub/pack.odb", K::Invalid, 12, "sub/pack.odb"},
      {"12|C:pack.odb", K::Invalid, 12, "C:pack.odb"},
      {"12|\\\\server\\share\\p", K::Invalid, 12, "\\\\server\\share\\p"},
  };
  for (const auto& c : cases) {
    // Names each failure by its answer, since all cases share one loop.
    SCOPED_TRACE(c.Answer);
    TPackInfo info = ParsePackInfo(c.Answer);
    EXPECT_EQ(info.Kind, c.Kind);
    // Only the kind is compared for answers with nothing newer; their size and name in the table
    // go unchecked.
    if (c.Kind != K::NoNewerPack) {
      EXPECT_EQ(info.Size, c.Size);
      EXPECT_EQ(info.FileName, c.Name);
    }
  }
}
