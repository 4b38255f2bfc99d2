// Command lines built from items and split again by the system's parser.
#include <windows.h>
#include <shellapi.h>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/CommandLineQuoting.h"
#include "common/Win32Text.h"

TEST(CommandLineQuoting, EveryItemComesBackWholeFromTheSystemsParser) {
  const std::u16string program = u"C:\\Users\\Jan Kowalski\\Temp\\VeltrimSetup.exe";
  const std::vector<std::u16string> items = {
      u"silent=1",
      u"",
      u"dst=C:\\Program Files\\Veltrim",
      u"dst=C:\\Program Files\\Veltrim\\",     // the closing quote must not be escaped
      u"dst=C:\\Program Files\\Veltrim\\\\\\",  // three at the end
      u"dst=C:\\Veltrim\\",                     // no blank: as it is
      u"cvn=a \"quoted\" name",
      u"\"",
      u"x\"y",
      u"back\\\"slash quote",  // a backslash before a quote
      u"a\\\\\"b",
      u"\\\\server\\share dir\\",
      u"tab\there",
      u"line\nbreak",
      u"cvn=zażółć gęślą jaźń",
      u"  ",
  };
  const std::u16string line = BuildCommandLine(program, items);
  std::vector<std::u16string> parsed = SplitCommandLine(line);
  ASSERT_EQ(parsed.size(), items.size() + 1) << WideToUtf8(line);
  EXPECT_EQ(parsed[0], program);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(parsed[i + 1], items[i]) << i << ": " << WideToUtf8(line);
}

TEST(CommandLineQuoting, QuotesOnlyWhatNeedsQuoting) {
  struct TCase {
    std::u16string Item, Quoted;
  } cases[] = {
      {u"lang=EN", u"lang=EN"},
      {u"C:\\a\\", u"C:\\a\\"},
      {u"", u"\"\""},
      {u"C:\\Program Files\\", u"\"C:\\Program Files\\\\\""},
      {u"a \"b\"", u"\"a \\\"b\\\"\""},
      {u"a\\\"b", u"\"a\\\\\\\"b\""},
      {u"a\\b c", u"\"a\\b c\""},
  };
  for (const TCase& c : cases) EXPECT_EQ(QuoteCommandLineItem(c.Item), c.Quoted) << WideToUtf8(c.Item);
}
