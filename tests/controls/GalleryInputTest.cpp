// veltrim-gallery driven by real pointer and key input under Xvfb (xdotool):
// hover colours on the screen, one OnClick per click, Tab in reading order,
// Space on a check box, arrows among radio buttons, a link label's action,
// and the whole window in both schemes against reference pictures. The
// gallery logs its layout and its events to a file; every wait is on a line
// of that file or on the screen, with a generous limit.
#include "GalleryDriver.h"

TEST(GalleryInput, HoverShowsTheHoverColoursAndAClickFiresOnce) {
  SetGCColorScheme(true);
  THostFolder folder("gallery");
  TGallery g(folder);
  const TRectOnScreen b = g.At("ButtonNormal");
  ASSERT_GT(b.W, 0);
  // Not hovered: the plain fill and edge.
  g.Move(b.X + b.W + 200, b.Y + 300);
  // The one-pixel edge lies across the border of two pixels: the edge
  // pixel is grey (the dark edge over the fill) until hovered, then orange.
  const auto grey = [](const TBgra& p) { return p.R == p.G && p.G == p.B && p.R < 0xC0; };
  const auto orange = [](const TBgra& p) { return p.R > p.B + 60 && p.R > p.G + 30; };
  EXPECT_TRUE(g.WaitPixel(b.X + 3, b.Y + 3, GCColors[crButtonFill]));
  EXPECT_TRUE(g.WaitPixelWhere(b.X, b.CY(), grey));
  g.Move(b.X + b.W - 6, b.CY());
  EXPECT_TRUE(g.WaitPixel(b.X + 3, b.Y + 3, GCColors[crHoverFill]));
  EXPECT_TRUE(g.WaitPixelWhere(b.X, b.CY(), orange));
  // One click, one OnClick: the click on the next button is logged after it.
  g.Click("ButtonNormal");
  g.Click("ToggleLeft");
  ASSERT_TRUE(g.WaitLine("click ToggleLeft"));
  EXPECT_EQ(g.Count("click ButtonNormal"), 1);
  // A link label runs its action.
  g.Click("LabelLink");
  EXPECT_TRUE(g.WaitLine("link LabelLink"));
}

TEST(GalleryInput, TabGoesInReadingOrderAndKeysWorkTheBoxes) {
  THostFolder folder("gallery");
  TGallery g(folder);
  ASSERT_TRUE(g.WaitLine("focus ButtonFocused"));
  // From the focused button, every control that takes the focus, in rows
  // from the top and from the left, back to the first.
  // The tree reaches down beside the edit boxes' row, so it comes after
  // them; the disabled edit box is passed over.
  const std::vector<std::string> order = {
      "ButtonHovered", "ButtonDown",    "ButtonSplit",  "ToggleLeft",   "ToggleRight",   "LabelLink",
      "CheckPlain",    "CheckChecked",  "CheckHovered", "RadioFirst",   "RadioSecond",   "RadioThird",
      "SchemeSwitch",  "LanguageSwitch", "EditPlain",   "EditPassword", "EditReadOnly",  "ComboLanguage",
      "ComboMany",     "PopupButton",   "BigTree",      "ButtonNormal", "ButtonFocused"};
  for (const std::string& name : order) {
    const int before = g.Count("focus " + name);
    g.Key("Tab");
    EXPECT_TRUE(WaitUntil([&] { return g.Count("focus " + name) > before; })) << name;
  }
  // Space toggles the focused check box, twice.
  g.Click("CheckPlain");
  ASSERT_TRUE(g.WaitLine("check CheckPlain 1"));
  g.Key("space");
  EXPECT_TRUE(g.WaitLine("check CheckPlain 0"));
  // Arrows move among the radio buttons.
  g.Click("RadioFirst");
  ASSERT_TRUE(g.WaitLine("focus RadioFirst"));
  g.Key("Right");
  EXPECT_TRUE(g.WaitLine("focus RadioSecond"));
  g.Key("Left");
  EXPECT_TRUE(WaitUntil([&] { return g.Count("focus RadioFirst") >= 2; }));
}

TEST(GalleryInput, BothSchemesLookLikeTheirReferences) {
  struct Case {
    const char* Extra;
    const char* Reference;
  } cases[] = {{"", "gallery-light.png"}, {"scheme=dark", "gallery-dark.png"}};
  for (const Case& c : cases) {
    THostFolder folder("gallery");
    TGallery g(folder, c.Extra);
    const TRectOnScreen root = g.At("Root");
    ASSERT_GT(root.W, 0);
    // The pointer away from the window; the switches' colours show the
    // scheme once painted.
    g.Move(root.X + root.W + 100, root.Y + root.H + 100);
    const TRectOnScreen sw = g.At("SchemeSwitch");
    ASSERT_TRUE(g.WaitPixel(sw.X + 3, sw.Y + 3, GCSchemeColor(crButtonFill, c.Extra[0] == 0)));
    // The first section of the gallery: the buttons, labels, boxes and
    // switches (the later sections have pictures of their own).
    auto shot = g.Shot({root.X, root.Y, 754, 395});
    ASSERT_NE(shot, nullptr);
    if (std::getenv("VELTRIM_WRITE_REFERENCES")) {
      TPngImage png;
      png.Assign(*shot);
      png.SaveToFile(std::string(VELTRIM_CONTROLS_TEST_DATA) + "/" + c.Reference);
    }
    ExpectLikeReference(*shot, c.Reference);
  }
}
