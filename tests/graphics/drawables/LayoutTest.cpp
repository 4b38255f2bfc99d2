// The layout on its surfaces: sizing, clearing, drawing paths, ellipses,
// grids and grips against reference images, the clip stack, the metafile
// surface, texts, and the stored form.
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// Before <windows.h>, which renames RegisterClass to RegisterClassW: the
// stream's member is meant.
#include "odb/TODB.h"

#include "GraphicsTestSupport.h"
#include "classlib/TCanvas.h"
#include "classlib/TMetafile.h"
#include "core/TMemoryStream.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TSvgPathWriter.h"

#undef RegisterClass

namespace {

const TBgra White{255, 255, 255, 255};

// A layout of width x height pixels with the toolkit's world (one unit per
// pixel, y = -row), cleared to opaque white.
std::unique_ptr<TLayout> Toolkit(int width, int height) {
  auto layout = std::make_unique<TLayout>();
  layout->SetPixelSize(width, height);
  layout->SetWorld({0, -static_cast<double>(height), static_cast<double>(width), 0});
  layout->Clear(0xFFFFFFFF);
  return layout;
}

void Pen(TOutlinePaint& paint, TColor colour, TPenStyle style = TPenStyle::psSolid) {
  paint.Pen.Colour = colour;
  paint.Pen.Style = style;
}

void Fill(TOutlinePaint& paint, TColor colour) { paint.Fill = colour; }

// The paint with the pen's width.
TOutlinePaint Width(TOutlinePaint paint, double width) {
  paint.Pen.Width = width;
  return paint;
}

void Path(TLayout& layout, const TOutlinePaint& paint, const std::vector<TDoublePoint>& points, double width,
          double radius, std::vector<bool> curves = {}, std::vector<bool> sharp = {}) {
  curves.resize(points.size());
  sharp.resize(points.size());
  std::unique_ptr<bool[]> c(new bool[points.size()]), s(new bool[points.size()]);
  for (size_t i = 0; i < points.size(); ++i) c[i] = curves[i], s[i] = sharp[i];
  layout.DrawPath(points.data(), static_cast<int>(points.size()), Width(paint, width), radius, c.get(), s.get());
}

std::vector<TDoublePoint> Rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

bool IsWhite(TBgra p) { return p == White; }

}  // namespace

TEST(Layout, PixelSizeMakesAtLeastTwoByTwoAndZeroFreesTheBitmap) {
  TLayout layout;
  EXPECT_EQ(layout.Surface(), nullptr) << "no surface before the first size";
  struct Case {
    int width, height, bitmapWidth, bitmapHeight;
  } cases[] = {{100, 50, 100, 50}, {-30, 20, 30, 20}, {1, 1, 2, 2}, {1, 7, 2, 7}};
  for (const Case& c : cases) {
    EXPECT_TRUE(layout.SetPixelSize(c.width, c.height));
    ASSERT_NE(layout.Bitmap(), nullptr);
    EXPECT_EQ(layout.Bitmap()->Width(), c.bitmapWidth);
    EXPECT_EQ(layout.Bitmap()->Height(), c.bitmapHeight);
    EXPECT_EQ(layout.Bitmap()->BitsPerPixel(), 32);
    EXPECT_TRUE(layout.Surface()->Attached());
    EXPECT_EQ(layout.Surface()->Width(), c.bitmapWidth);
  }
  EXPECT_FALSE(layout.SetPixelSize(0, 10));
  EXPECT_EQ(layout.Surface(), nullptr);
  // Asking for the bitmap then makes a 1 x 1 one.
  ASSERT_NE(layout.Bitmap(), nullptr);
  EXPECT_EQ(layout.Bitmap()->Width(), 1);
  // A size the system cannot give falls back to 2 x 2, and drawing goes on.
  EXPECT_TRUE(layout.SetPixelSize(200000, 200000));
  EXPECT_EQ(layout.Bitmap()->Width(), 2);
  EXPECT_EQ(layout.Width(), 2);
  layout.Clear(0xFF0000FF);
  EXPECT_EQ(PixelAt(*layout.Bitmap(), 1, 1), (TBgra{0, 0, 255, 255}));
}

TEST(Layout, SizeAndWorldGiveTheScales) {
  TLayout layout;
  layout.SetPixelSize(100, 50);
  layout.SetWorld({0, -50, 200, 0});
  EXPECT_EQ(layout.Sx(), 2);
  EXPECT_EQ(layout.Sy(), 2);
  layout.SetPixelSize(200, 50);
  EXPECT_EQ(layout.Sx(), 1) << "resizing recomputes the scales";
  layout.SetViewRect({0, 0, 100, 100}, true);
  EXPECT_EQ(layout.World(), (TDoubleRect{0, 0, 400, 100}));
  layout.SetViewRect({0, 0, 0, 100}, true);
  EXPECT_EQ(layout.World(), (TDoubleRect{0, 0, 400, 100})) << "an empty rectangle changes nothing";
  EXPECT_EQ(layout.Sx(), 2);
  const std::vector<POINT> pixels = layout.PointsToPixels({{3, 0}, {-3, -1}});
  ASSERT_EQ(pixels.size(), 2u);
  EXPECT_EQ(pixels[0].x, 2);
  EXPECT_EQ(pixels[0].y, 50);
  EXPECT_EQ(pixels[1].x, -2);
  EXPECT_EQ(pixels[1].y, 51);
}

TEST(Layout, ClearSetsEveryPixelWithTheTopByteAsAlpha) {
  auto layout = Toolkit(4, 3);
  layout->Clear(0x80102030);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(*layout->Bitmap(), x, y), (TBgra{0x10, 0x20, 0x30, 0x80}));
}

// Path texts come out of the outlines through the SVG path writer, without
// drawing: the layout's pixels stay as they are.
TEST(Layout, PathTextOnlyDrawsNothing) {
  auto layout = Toolkit(20, 20);
  const auto points = Rect(2, -2, 18, -18);
  TPathOutline outline;
  BuildPathOutline(layout->Mapping(), points.data(), 5, nullptr, nullptr, 0, outline);
  TSvgPathWriter path(1, 1);
  path.Take(outline);
  EXPECT_EQ(path.Text(), "M3 3 L19 3 L19 19 L3 19 L3 3");
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_TRUE(IsWhite(PixelAt(*layout->Bitmap(), x, y)));
  const TDoublePoint corners[4] = {{0, -10}, {10, 0}, {20, -10}, {10, -20}};
  EllipseOutline(layout->Mapping(), corners, 0, 90, true, {0, 0}, 0, outline);
  TSvgPathWriter arc(0, 0);
  arc.Take(outline);
  const std::string& text = arc.Text();
  EXPECT_EQ(text.substr(0, 11), "M20 10 L20 ");
  EXPECT_EQ(text.substr(text.size() - 19), "L10 0 L10 10 L20 10") << text;
}

// Pen styles become dashes in pixels (times dash scale / 10 when widths are
// not scaled); a pen of clNone or clear strokes nothing; a clear brush fills
// nothing.
TEST(Layout, StrokeFillTakesPenStylesColoursAndBrush) {
  TOutlinePaint paint;
  struct Case {
    TPenStyle style;
    bool scaleWidths;
    double dashScale;
    const char* row;  // 'x' drawn, '.' white, along a line at row 2
  } cases[] = {
      {TPenStyle::psSolid, true, 1, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {TPenStyle::psDash, true, 1, "xxxxxxxxxx..........xxxxxxxxxx.........."},
      {TPenStyle::psDot, true, 1, "x.....x.....x.....x.....x.....x.....x..."},
      {TPenStyle::psDashDot, true, 1, "xxxxxxxxxx..........x..........xxxxxxxxx"},
      {TPenStyle::psDash, false, 20, "xxxxxxxxxxxxxxxxxxxx....................xxxxxxxxxx"},
      {TPenStyle::psClear, true, 1, "........................................"},
  };
  for (const Case& c : cases) {
    const int length = static_cast<int>(std::string(c.row).size());
    auto layout = Toolkit(length, 5);
    layout->SetScaleWidths(c.scaleWidths);
    layout->DashScale = c.dashScale;
    Pen(paint, clBlack, c.style);
    Fill(paint, clNone);
    // Along the pixel centres of row 2 with butt caps would need a surface
    // setting; the layout's round caps add half a pixel at each dash end, so
    // look at the dash centres only through a 1-pixel line on whole pixels.
    layout->Surface()->LineCap(TAggLineCap::Butt);
    std::vector<TDoublePoint> points{{0, -2.5}, {static_cast<double>(length), -2.5}};
    // The mapping rounds to whole pixels: draw on row 2's upper edge and
    // read row 2, whose upper half is covered.
    Path(*layout, paint, points, 2, 0);
    std::string row;
    for (int x = 0; x < length; ++x) row += IsWhite(PixelAt(*layout->Bitmap(), x, 2)) ? '.' : 'x';
    EXPECT_EQ(row, c.row) << static_cast<int>(c.style) << " scale " << c.scaleWidths;
  }
}

// A path with two Bézier segments, a straight part with rounded corners and
// one sharp vertex, filled and stroked. Reference made by this code, checked
// by eye; one step per channel allowed for floating-point differences.
TEST(Layout, PathWithCurvesAndRoundedCornersMatchesReference) {
  TOutlinePaint paint;
  auto layout = Toolkit(80, 60);
  Pen(paint, 0x202020);
  Fill(paint, 0xE0A040);
  // Two curves along the top; rounded corners top right and bottom left; the
  // bottom right corner is marked sharp and stays square.
  const std::vector<TDoublePoint> points{{10, -50}, {10, -20}, {20, -2},  {40, -2},  {50, -20}, {55, -30},
                                         {60, -10}, {65, -20}, {75, -20}, {75, -50}, {10, -50}};
  std::vector<bool> curves(points.size()), sharp(points.size());
  curves[1] = curves[4] = true;
  sharp[9] = true;
  Path(*layout, paint, points, 2, 8, curves, sharp);
  // An open polyline with a rounded middle vertex, dashed.
  Pen(paint, 0x0000C0, TPenStyle::psDash);
  Fill(paint, clNone);
  Path(*layout, paint, {{5, -58}, {40, -53}, {75, -58}}, 1.5, 6);
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "layout-path.png", 1));
}

TEST(Layout, DashedEllipseArcMatchesReference) {
  TOutlinePaint paint;
  auto layout = Toolkit(80, 60);
  Pen(paint, 0x008000, TPenStyle::psDash);
  Fill(paint, clNone);
  const TDoublePoint corners[4] = {{10, -30}, {40, -5}, {70, -30}, {40, -55}};
  layout->DrawEllipse(corners, 30, false, 270, {0, 0}, 0, Width(paint, 2));
  // A closed sector with a fill, turned by 30 degrees about its centre.
  Pen(paint, 0x800000);
  Fill(paint, 0xC0C0FF);
  const TDoublePoint sector[4] = {{30, -30}, {40, -22}, {50, -30}, {40, -38}};
  layout->DrawEllipse(sector, 0, true, 120, {40, -30}, std::numbers::pi / 6, Width(paint, 1));
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "layout-ellipse.png", 1));
}

// Grid dots turn light pixels black and dark pixels white; grips of every
// kind in the unit's grip colour.
TEST(Layout, GridAndGripsMatchReference) {
  TOutlinePaint paint;
  auto layout = Toolkit(60, 40);
  Pen(paint, clBlack);
  Fill(paint, 0x303030);
  Path(*layout, paint, Rect(0, 0, 20, -40), 0, 0);
  layout->Grid = true;
  layout->GridX = 10;
  layout->GridY = 10;
  layout->DrawGrid(60, 40);
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 30, 10), (TBgra{0, 0, 0, 255})) << "a grid dot on white";
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 10, 10), (TBgra{255, 255, 255, 255})) << "a grid dot on dark";
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 31, 10), White);
  layout->DrawGripSquare(30, -30);
  layout->DrawGripCircle(45, -30);
  layout->DrawGripDiamond(30, -20);
  layout->DrawGripFilled(45, -20);
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 45, 20), (TBgra{255, 0, 0, 255})) << "the filled grip is blue";
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 27, 30), (TBgra{255, 0, 0, 255})) << "the square's left edge";
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "layout-grid-grips.png", 1));

  // Too dense a grid draws nothing: 4 pixels across is below 5.
  auto dense = Toolkit(20, 20);
  dense->Grid = true;
  dense->GridX = 4;
  dense->GridY = 10;
  dense->DrawGrid(20, 20);
  EXPECT_EQ(PixelAt(*dense->Bitmap(), 0, 0), White);
}

// Outlines drawn while the clip is being built narrow it: two outlines in a row leave
// their intersection, PushClip selects it, a nested push keeps narrowing,
// PopClip restores the outer clip and finally none.
TEST(Layout, NestedClipsMatchReference) {
  TOutlinePaint paint;
  auto layout = Toolkit(60, 40);
  Pen(paint, clBlack);
  Fill(paint, clNone);
  {
    const TLayout::TClipBuilding building(*layout);
    Path(*layout, paint, Rect(5, -5, 45, -35), 1, 0);
  }
  ASSERT_NE(layout->CurrentClip(), nullptr);
  layout->PushClip();
  EXPECT_EQ(layout->ClipDepth(), 1);
  Fill(paint, 0xFFC0C0);
  Path(*layout, paint, Rect(0, 0, 60, -40), 0, 0);  // fills only the outer clip

  const TDoublePoint corners[4] = {{25, -20}, {45, 0}, {65, -20}, {45, -40}};
  {
    const TLayout::TClipBuilding building(*layout);
    layout->DrawEllipse(corners, 0, true, 360, {0, 0}, 0, Width(paint, 1));
  }
  layout->PushClip();
  EXPECT_EQ(layout->ClipDepth(), 2);
  Fill(paint, 0x4040C0);
  Path(*layout, paint, Rect(0, 0, 60, -40), 0, 0);  // fills the lens only
  layout->PopClip();
  Fill(paint, clNone);
  Pen(paint, 0x008000);
  Path(*layout, paint, {{0, -38}, {60, -2}}, 1, 0);  // cut by the outer clip
  layout->PopClip();
  EXPECT_EQ(layout->ClipDepth(), 0);
  EXPECT_EQ(layout->CurrentClip(), nullptr);
  Pen(paint, 0x0000FF);
  Path(*layout, paint, {{0, -2}, {60, -38}}, 1, 0);  // not cut
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 2, 20), White) << "outside every clip";
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 10, 20), (TBgra{0xFF, 0xC0, 0xC0, 255}));
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 40, 20), (TBgra{0x40, 0x40, 0xC0, 255}));
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "layout-clip.png", 1));
}

// In metafile mode paths go through the system's path functions into the
// recording, which CopyTo plays back.
TEST(Layout, MetafileModeRecordsAndCopies) {
  TOutlinePaint paint;
  TLayout layout;
  layout.UseMetafile();
  EXPECT_FALSE(layout.BitmapMode());
  EXPECT_EQ(layout.Bitmap(), nullptr);
  EXPECT_TRUE(layout.SetPixelSize(40, 30));
  layout.SetWorld({0, -30, 40, 0});
  ASSERT_NE(layout.Metafile(), nullptr);
  Pen(paint, clBlack);
  Fill(paint, clRed);
  Path(layout, paint, Rect(10, -10, 30, -20), 1, 0);
  TBitmap target(40, 30);
  target.Canvas().Brush().SetColor(clWhite);
  target.Canvas().FillRect({0, 0, 40, 30});
  layout.CopyTo(target.Canvas(), 0, 0);
  EXPECT_EQ(GetPixel(target.Canvas().Handle(), 20, 15) & 0xFFFFFF, static_cast<COLORREF>(RGB(255, 0, 0)));
  EXPECT_EQ(GetPixel(target.Canvas().Handle(), 5, 5) & 0xFFFFFF, static_cast<COLORREF>(RGB(255, 255, 255)));
  // The recording goes on after the copy.
  Path(layout, paint, Rect(0, 0, 5, -5), 1, 0);
  layout.CopyTo(target.Canvas(), 0, 0);
  EXPECT_EQ(GetPixel(target.Canvas().Handle(), 2, 2) & 0xFFFFFF, static_cast<COLORREF>(RGB(255, 0, 0)));
  EXPECT_EQ(GetPixel(target.Canvas().Handle(), 20, 15) & 0xFFFFFF, static_cast<COLORREF>(RGB(255, 0, 0)));
  layout.UseBitmap();
  EXPECT_NE(layout.Bitmap(), nullptr);
  EXPECT_EQ(layout.Bitmap()->Width(), 40);
}

// Texts go through the system: a plain line lands inside its box; turned by
// 90 degrees it runs upwards from the origin.
TEST(Layout, PlainTextDrawsInItsBoxAndTurnsAboutTheOrigin) {
  const auto inked = [](TBitmap& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += PixelAt(b, x, y).R < 128;
    return n;
  };
  auto layout = Toolkit(100, 100);
  layout->SetFont("Arial", false, false, false, false, false, 400, 12);
  layout->Canvas().Font().SetColor(clBlack);
  layout->DrawText({20, -20}, {90, -40}, true, clNone, 0, {0, 0}, 0, u"Hello\r\nAy");
  TBitmap& b = *layout->Bitmap();
  EXPECT_GT(inked(b, 20, 20, 90, 60), 20);
  EXPECT_EQ(inked(b, 0, 0, 100, 18), 0);
  EXPECT_EQ(inked(b, 0, 62, 100, 100), 0);
  EXPECT_EQ(inked(b, 0, 0, 18, 100), 0);

  auto turned = Toolkit(100, 100);
  turned->SetFont("Arial", false, false, false, false, false, 400, 12);
  turned->Canvas().Font().SetColor(clBlack);
  turned->DrawText({50, -50}, {90, -70}, true, clNone, 0, {50, -50}, std::numbers::pi / 2, u"Hello");
  TBitmap& t = *turned->Bitmap();
  EXPECT_GT(inked(t, 48, 10, 70, 52), 10) << "above the origin";
  EXPECT_EQ(inked(t, 52, 52, 100, 100), 0);
}

namespace {

std::string Stored(const std::function<void(TODB&)>& write) {
  TMemoryStream stream;
  TODB odb("1");
  odb.AttachStream(&stream, true);
  write(odb);
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

// The stored form of class version 3: no dash scale.
class TOldLayout : public TSerializeableOf<TOldLayout> {
public:
  static const char* StaticClassName() { return "TLayout"; }
  void Store(TODB& odb) override {
    odb.WriteInteger(30);
    odb.WriteInteger(20);
    for (double v : {0.0, -20.0, 60.0, 0.0}) odb.WriteDouble(v);
    odb.WriteInteger(0x00FF00);
  }
  void Load(TODB&, int) override {}
};

}  // namespace

TEST(Layout, StoredFormRoundTripsByteForByteAndReadsVersion3) {
  TLayout layout;
  layout.SetPixelSize(120, 80);
  layout.SetWorld({-10, -40, 50, 0.25});
  layout.DashScale = 2.5;
  SetLayoutGripColor(0x123456);
  const std::string bytes = Stored([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TLayout>(), 0, TLayout::ClassVersion);
    odb.WriteObject(&layout);
  });
  SetLayoutGripColor(0xFF0000);
  TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  in.SetPosition(0);
  TODB reader("");
  reader.AttachStream(&in, false);
  reader.RegisterClass(std::make_unique<TLayout>(), 0, TLayout::ClassVersion);
  std::unique_ptr<TLayout> read(dynamic_cast<TLayout*>(reader.ReadObject()));
  ASSERT_TRUE(read);
  EXPECT_EQ(LayoutGripColor(), 0x123456) << "reading sets the unit's grip colour";
  EXPECT_EQ(read->World(), (TDoubleRect{-10, -40, 50, 0.25}));
  EXPECT_EQ(read->Width(), 120);
  EXPECT_EQ(read->Sx(), 0.5);
  EXPECT_EQ(read->DashScale, 2.5);
  const std::string again = Stored([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TLayout>(), 0, TLayout::ClassVersion);
    odb.WriteObject(read.get());
  });
  EXPECT_TRUE(again == bytes);

  // Version 3: the dash scale is not read and becomes 1.0; the next object
  // follows at once.
  TOldLayout old;
  const std::string v3 = Stored([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TOldLayout>(), 0, 3);
    odb.WriteObject(&old);
    odb.WriteInteger(777);
  });
  TMemoryStream in3;
  in3.WriteBuffer(v3.data(), static_cast<int64_t>(v3.size()));
  in3.SetPosition(0);
  TODB reader3("");
  reader3.AttachStream(&in3, false);
  reader3.RegisterClass(std::make_unique<TLayout>(), 0, TLayout::ClassVersion);
  std::unique_ptr<TLayout> older(dynamic_cast<TLayout*>(reader3.ReadObject()));
  ASSERT_TRUE(older);
  EXPECT_EQ(older->DashScale, 1.0);
  EXPECT_EQ(older->World(), (TDoubleRect{0, -20, 60, 0}));
  EXPECT_EQ(older->Sx(), 2);
  EXPECT_EQ(LayoutGripColor(), 0x00FF00);
  EXPECT_EQ(reader3.ReadInteger(), 777);
  SetLayoutGripColor(0xFF0000);
}

// A metafile fills its position rectangle, scaled from its own size; turned
// by 90 degrees (counter-clockwise) about its bottom-left corner it lies left
// of that corner, standing upright.
TEST(Layout, MetafilesFillTheirPositionAndTurnAboutTheOrigin) {
  TMetafile picture;
  picture.SetSize(20, 10);
  TCanvas& c = picture.Canvas();
  c.Brush().SetColor(clRed);
  c.FillRect({0, 0, 20, 10});
  picture.CloseCanvas();
  const auto red = [](TLayout& layout, int x, int y) {
    const TBgra p = PixelAt(*layout.Bitmap(), x, y);
    return p.R == 255 && p.G == 0 && p.B == 0;
  };
  auto layout = Toolkit(80, 60);
  layout->DrawMetafile(picture, {0, 0}, 0, {10, -30, 50, -10});
  EXPECT_TRUE(red(*layout, 11, 11));
  EXPECT_TRUE(red(*layout, 48, 28));
  EXPECT_FALSE(red(*layout, 52, 20));
  EXPECT_FALSE(red(*layout, 30, 32));

  auto turned = Toolkit(80, 60);
  turned->DrawMetafile(picture, {40, -50}, std::numbers::pi / 2, {40, -50, 60, -40});
  EXPECT_TRUE(red(*turned, 35, 32));
  EXPECT_TRUE(red(*turned, 38, 48));
  EXPECT_FALSE(red(*turned, 45, 45)) << "where it lies unturned";
  EXPECT_FALSE(red(*turned, 35, 52));
}

// With thin lines by system, outlines under 2 pixels go through the system's
// line functions: a slanted line has no blended pixels; a wider one still
// goes to the anti-aliasing surface and has.
TEST(Layout, ThinLinesBySystemDrawWithoutBlending) {
  TOutlinePaint paint;
  const auto blended = [](TBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const TBgra p = PixelAt(b, x, y);
        n += p.R > 0 && p.R < 255;
      }
    return n;
  };
  for (double width : {1.0, 3.0}) {
    auto layout = Toolkit(40, 30);
    layout->ThinLinesBySystem = true;
    Pen(paint, clBlack);
    Fill(paint, clNone);
    Path(*layout, paint, {{2, -2}, {37, -25}}, width, 0);
    TBitmap& b = *layout->Bitmap();
    EXPECT_EQ(PixelAt(b, 2, 2).R, 0) << width;
    if (width < 2)
      EXPECT_EQ(blended(b), 0);
    else
      EXPECT_GT(blended(b), 10);
  }
}
