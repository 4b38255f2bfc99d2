/*
 * Checks two things: the escaping that lets text containing line breaks and '=' fit into one
 * key=value line, and the translation table's key lookup and line replacement.
 */
#include "VeltrimTest.h"
#include "core/Cp1250.h"
#include "localisation/Escaping.h"
#include "localisation/TTranslationTable.h"

TEST(Escaping, RoundTripsLineBreaksAndEquals) {
  struct TCase {
    std::string Text, Escaped;
  } cases[] = {
      {"a=b", "a%^%b"},
      {"line\r\nnext", "line\\r\\nnext"},
      {"x\ny\rz", "x\\ny\\rz"},
      {"=\r\n=", "%^%\\r\\n%^%"},
      {"Zażółć gęślą jaźń"_cp, "Zażółć gęślą jaźń"_cp},
      {"", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(EscapeText(c.Text), c.Escaped) << c.Text;
    EXPECT_EQ(UnescapeText(c.Escaped), c.Text) << c.Escaped;
    // However the text looks, its escaped form holds no CR, LF or '=', so it can never split an
    // entry or move the key's end.
    EXPECT_EQ(EscapeText(c.Text).find_first_of("\r\n="), std::string::npos);
  }
}

TEST(TranslationTable, LooksKeysUpWithoutCaseAndReplacesLines) {
  TTranslationTable table;
  table.Lines().Add("no key here");
  table.Lines().Add("Żółw=Turtle"_cp);
  table.Lines().Add("a=b=c");
  // Keys match without regard to case, including Polish capitals in code page 1250.
  EXPECT_EQ(table.Value("żÓŁW"_cp), "Turtle");
  // The key ends at the first '=', so later signs stay in the value.
  EXPECT_EQ(table.Value("a"), "b=c");
  // A line with no '=' has no key, so even its whole text is not found.
  EXPECT_EQ(table.Value("no key here"), "");
  EXPECT_EQ(table.Value("missing"), "");

  // Replacing an existing key rewrites its line in place, spelled as given here; a new key is
  // appended, which gives 4 lines.
  table.SetValue("ŻÓŁW"_cp, "Tortoise");
  table.SetValue("new", "value");
  ASSERT_EQ(table.Count(), 4);
  EXPECT_EQ(table.Lines()[1], "ŻÓŁW=Tortoise"_cp);
  EXPECT_EQ(table.Lines()[3], "new=value");
}
