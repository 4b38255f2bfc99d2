// The edit section of veltrim-gallery under real input (xdotool): the combo
// box opened by its arrow, an item picked with the pointer and another with
// the keys, the drop-down closed by clicks outside it (and where the focus
// goes then); Polish letters typed into an edit box and read back from the
// log exactly; Ctrl+A, Tab and Shift+Tab in the edit box.
#include "GalleryDriver.h"

namespace {

// Waits until the screen pixel differs from the given one.
bool WaitPixelChange(TGallery& g, int x, int y, const TBgra& before) {
  return g.WaitPixelWhere(x, y, [&](const TBgra& p) { return p.R != before.R || p.G != before.G || p.B != before.B; });
}

// The display's keyboard with the Polish letters on AltGr for the life of
// the object. Wine reads the keyboard's layout when a program starts, so the
// gallery is started after this; the keys xdotool would map for the moment
// on the US layout reach Wine as their unaccented letters.
class TPolishKeyboard {
public:
  explicit TPolishKeyboard(const THostFolder& folder) : FFolder(folder) {
    const TProgramRun query = RunHostCommand(FFolder, Setxkbmap() + " -query", 60);
    std::istringstream in(query.Output);
    for (std::string word; in >> word;)
      if (word == "layout:") in >> FLayout;
    const TProgramRun run = RunHostCommand(FFolder, Setxkbmap() + " -layout pl", 60);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  }
  ~TPolishKeyboard() { RunHostCommand(FFolder, Setxkbmap() + " -layout " + (FLayout.empty() ? "us" : FLayout), 60); }

private:
  static std::string Setxkbmap() { return "DISPLAY=" + XDisplay() + " /usr/bin/setxkbmap"; }
  const THostFolder& FFolder;
  std::string FLayout;
};

}  // namespace

TEST(EditInput, ComboBoxByPointerAndKeysAndClosedByClicksOutside) {
  THostFolder folder("gallery");
  TGallery g(folder);
  ASSERT_TRUE(g.WaitLine("focus ButtonFocused"));
  const TRectOnScreen c = g.At("ComboLanguage");
  ASSERT_GT(c.W, 0);
  // A point where the drop-down's third row will be.
  const int listX = c.X + 30, rowY = c.Y + c.H + 8;
  auto shot = g.Shot({listX, rowY + 17, 1, 1});
  ASSERT_NE(shot, nullptr);
  const TBgra under = PixelAt(*shot, 0, 0);
  // The arrow opens the list; a click on the second item takes it.
  g.Xdo("mousemove " + std::to_string(c.X + c.W - 7) + " " + std::to_string(c.CY()) + " click 1");
  ASSERT_TRUE(WaitPixelChange(g, listX, rowY + 17, under)) << "the drop-down shows";
  g.Xdo("mousemove " + std::to_string(listX) + " " + std::to_string(rowY + 17) + " click 1");
  ASSERT_TRUE(g.WaitLine("change ComboLanguage English"));
  EXPECT_TRUE(g.WaitLine("close ComboLanguage"));
  // Keys in the text: Down opens and moves to the next item, Enter takes it.
  g.Click("ComboLanguage");
  ASSERT_TRUE(g.WaitLine("focus ComboLanguage"));
  g.Key("Down");
  ASSERT_TRUE(g.WaitLine("change ComboLanguage Deutsch"));
  g.Key("Down");
  ASSERT_TRUE(g.WaitLine("change ComboLanguage Français"));
  g.Key("Return");
  EXPECT_TRUE(WaitUntil([&] { return g.Count("close ComboLanguage") == 2; }));
  // Opened again; a click on empty space closes it and the focus stays in
  // the combo box (Down moves its text again).
  g.Xdo("mousemove " + std::to_string(c.X + c.W - 7) + " " + std::to_string(c.CY()) + " click 1");
  ASSERT_TRUE(WaitPixelChange(g, listX, rowY + 17, under)) << "the drop-down shows";
  const TRectOnScreen root = g.At("Root");
  g.Xdo("mousemove " + std::to_string(root.X + 600) + " " + std::to_string(root.Y + 650) + " click 1");
  ASSERT_TRUE(WaitUntil([&] { return g.Count("close ComboLanguage") == 3; }));
  g.Key("Up");
  EXPECT_TRUE(WaitUntil([&] { return g.Count("change ComboLanguage Deutsch") == 2; })) << "the focus is in the combo box";
  // Opened again; a click on an edit box closes it and the focus goes there.
  g.Key("Down");
  ASSERT_TRUE(WaitUntil([&] { return g.Count("change ComboLanguage Français") == 2; }));
  g.Click("EditPlain");
  ASSERT_TRUE(WaitUntil([&] { return g.Count("close ComboLanguage") == 4; }));
  EXPECT_TRUE(g.WaitLine("focus EditPlain"));
}

TEST(EditInput, PolishTextCtrlAAndTabInTheEditBox) {
  THostFolder folder("gallery");
  TPolishKeyboard keyboard(folder);
  TGallery g(folder);
  ASSERT_TRUE(g.WaitLine("focus ButtonFocused"));
  g.Click("EditPlain");
  ASSERT_TRUE(g.WaitLine("focus EditPlain"));
  // The letters as key symbols, and as typed text. Wine loses the first
  // AltGr press a new program sees (the letter comes unaccented), so AltGr
  // is pressed once alone first; it types nothing.
  g.Key("ISO_Level3_Shift");
  // One letter at a time, each read back before the next goes. On a loaded
  // machine Wine sometimes delivers a letter without its AltGr (seen:
  // "Zażólc" for "Zażółć", and "a" for the first "ą"): a letter that comes
  // as its plain base letter is taken back with BackSpace and sent again
  // after a lone AltGr press, a few times at most; any other text fails at
  // once.
  std::string text;
  const auto changes = [&] {
    std::vector<std::string> lines;
    for (const std::string& l : g.Lines())
      if (l.rfind("change EditPlain ", 0) == 0) lines.push_back(l);
    return lines;
  };
  const auto send = [&](const std::string& xdotool, const std::string& letter, const std::string& plain) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const size_t before = changes().size();
      g.Xdo(xdotool);
      if (!WaitUntil([&] { return changes().size() > before; })) return false;
      const std::string last = changes().back();
      if (last == "change EditPlain " + text + letter) {
        text += letter;
        return true;
      }
      if (plain.empty() || last != "change EditPlain " + text + plain) return false;
      g.Key("BackSpace");
      if (!WaitUntil([&] { return changes().size() > before + 1; }) ||
          changes().back() != "change EditPlain " + text)
        return false;
      // Once lost, AltGr stays lost for the next letters too, until it is
      // pressed once alone again (as for a new program, above).
      g.Key("ISO_Level3_Shift");
    }
    return false;
  };
  struct TLetter {
    const char* Xdotool;
    const char* Letter;
    const char* Plain;  // what it is without AltGr; empty: typed without it
  } letters[] = {{"key aogonek", "ą", "a"}, {"key eogonek", "ę", "e"},   {"key lstroke", "ł", "l"},
                 {"key zabovedot", "ż", "z"}, {"type 'Z'", "Z", ""},       {"type 'a'", "a", ""},
                 {"type 'ż'", "ż", "z"},      {"type 'ó'", "ó", "o"},      {"type 'ł'", "ł", "l"},
                 {"type 'ć'", "ć", "c"}};
  for (const TLetter& l : letters)
    ASSERT_TRUE(send(l.Xdotool, l.Letter, l.Plain)) << l.Xdotool << " read back exactly\n"
                                                    << g.LinesStartingWith("change EditPlain");
  ASSERT_TRUE(g.WaitLine("change EditPlain ąęłżZażółć"));
  // Ctrl+A selects everything: the next letter replaces it.
  g.Key("ctrl+a");
  g.Key("x");
  ASSERT_TRUE(g.WaitLine("change EditPlain x"));
  // Tab to the password box, Shift+Tab back.
  g.Key("Tab");
  ASSERT_TRUE(g.WaitLine("focus EditPassword"));
  g.Key("shift+Tab");
  EXPECT_TRUE(WaitUntil([&] { return g.Count("focus EditPlain") == 2; }));
  g.Key("y");
  EXPECT_TRUE(g.WaitLine("change EditPlain xy")) << "typing goes on where it was";
}

TEST(EditInput, EditSectionLooksLikeItsReference) {
  THostFolder folder("gallery");
  TGallery g(folder);
  const TRectOnScreen root = g.At("Root");
  ASSERT_GT(root.W, 0);
  g.Move(root.X + root.W + 100, root.Y + root.H + 100);
  const TRectOnScreen button = g.At("PopupButton");
  ASSERT_TRUE(g.WaitPixel(button.X + 3, button.Y + 3, GCSchemeColor(crButtonFill, true)));
  // The section's area: the edit boxes, the combo boxes and the button,
  // once two pictures in a row agree (the system's edit windows paint on
  // their own).
  ASSERT_GT(root.H, 500);
  const TRectOnScreen area{root.X, root.Y + 414, 754, root.H - 414};
  std::unique_ptr<TBitmap> shot;
  ASSERT_TRUE(WaitUntil([&] {
    auto next = g.Shot(area);
    const bool same = next && shot && SamePixels(*next, *shot);
    shot = std::move(next);
    return same;
  }));
  if (std::getenv("VELTRIM_WRITE_REFERENCES")) {
    TPngImage png;
    png.Assign(*shot);
    png.SaveToFile(std::string(VELTRIM_CONTROLS_TEST_DATA) + "/gallery-edit-light.png");
  }
  ExpectLikeReference(*shot, "gallery-edit-light.png");
}
