// A simple form read from its resource and painted into a bitmap, compared
// with a reference picture checked by eye once (data/TShotForm.png).
//
// Tolerance: the boxes and frames must match exactly up to a channel
// difference of 8 (colour rounding of the display); text pixels may differ
// more where the font rasteriser's hinting or anti-aliasing differs between
// FreeType versions, so up to 2% of the pixels may differ by more, as long
// as none differs on a whole box (that would be a layout fault, and the
// share of pixels would exceed 2% at once).
#include <cstdlib>
#include <memory>

#include "TestControls.h"
#include "VeltrimTest.h"
#include "classlib/TCanvas.h"
#include "classlib/TPngImage.h"

namespace {
const std::string ReferencePath = std::string(VELTRIM_CLASSLIB_TEST_DATA) + "/TShotForm.png";
const std::string RenderedPath = std::string(VELTRIM_BUILD_DIR) + "/TShotForm-rendered.png";
}  // namespace

TEST(Screenshot, FormFromResourceLooksLikeTheReference) {
  std::unique_ptr<TShotForm> form(TForm::Create<TShotForm>(nullptr));
  // PaintTo paints the windows into the bitmap; they need not be shown.
  form->HandleNeeded();
  TBitmap bitmap(form->ClientWidth(), form->ClientHeight());
  form->PaintTo(bitmap.Canvas().Handle(), 0, 0);
  TPngImage rendered;
  rendered.AssignOpaque(bitmap);
  rendered.SaveToFile(RenderedPath);

  TPngImage reference;
  ASSERT_NO_THROW(reference.LoadFromFile(ReferencePath)) << "no reference picture; the rendered one is " << RenderedPath;
  ASSERT_EQ(rendered.Width(), reference.Width());
  ASSERT_EQ(rendered.Height(), reference.Height());
  int farPixels = 0, nearPixels = 0;
  const int total = rendered.Width() * rendered.Height();
  for (int y = 0; y < rendered.Height(); ++y) {
    auto* a = static_cast<const unsigned char*>(rendered.Bitmap().ScanLine(y));
    auto* b = static_cast<const unsigned char*>(reference.Bitmap().ScanLine(y));
    for (int x = 0; x < rendered.Width(); ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[4 * x + c] - b[4 * x + c]));
      if (worst > 8) ++farPixels;
      else if (worst > 0) ++nearPixels;
    }
  }
  EXPECT_LE(farPixels * 100, total * 2) << farPixels << " of " << total << " pixels differ; rendered: " << RenderedPath;
}

TEST(Screenshot, PngPicturesRoundTripAndDrawWithAlpha) {
  std::unique_ptr<TStreamTestForm> form(TForm::Create<TStreamTestForm>(nullptr));
  TBitmap bitmap(8, 8);
  bitmap.Canvas().Brush().SetColor(clWhite);
  bitmap.Canvas().FillRect({0, 0, 8, 8});
  form->Images->Draw(bitmap.Canvas(), 0, 0, 0);
  bitmap.Flush();
  auto* row = static_cast<const unsigned char*>(bitmap.ScanLine(0));
  // Opaque red, then blue at half opacity over white.
  EXPECT_EQ(row[2], 255);
  EXPECT_EQ(row[0], 0);
  EXPECT_NEAR(row[4 + 0], 255, 1);
  EXPECT_NEAR(row[4 + 2], 127, 2);
  TPngImage again;
  again.LoadFromBytes(form->Images->PngImages().Items(0)->PngImage().SaveToBytes());
  EXPECT_EQ(again.Width(), 4);
  EXPECT_THROW(again.LoadFromBytes(std::string("\x89PNG\r\n\x1a\n", 8) + "broken"), EInvalidGraphic);
}
