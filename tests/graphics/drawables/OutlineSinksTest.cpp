// The outline sinks alone: one outline (the vertex source) fed to the SVG
// path writer, the clip builder and the two painters gives the expected path
// text, region and pixels.
#include <windows.h>

#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "classlib/TCanvas.h"
#include "graphics/RegionClip.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/TClipBuilder.h"
#include "graphics/drawables/TSurfacePainter.h"
#include "graphics/drawables/TSvgPathWriter.h"
#include "graphics/drawables/TSystemPainter.h"

namespace {

const TBgra White{255, 255, 255, 255};

TPathCommand Command(TPathCommand::TKind kind, TPoint p, TPoint c1 = {}, TPoint c2 = {}) {
  TPathCommand c;
  c.Kind = kind;
  c.P = p;
  c.C1 = c1;
  c.C2 = c2;
  return c;
}

// The closed rectangle (left, top)-(right, bottom) in pixels.
TPathOutline RectangleOutline(int left, int top, int right, int bottom) {
  TPathOutline o;
  o.Commands = {Command(TPathCommand::Move, {left, top}), Command(TPathCommand::Line, {right, top}),
                Command(TPathCommand::Line, {right, bottom}), Command(TPathCommand::Line, {left, bottom}),
                Command(TPathCommand::Line, {left, top})};
  o.Closed = true;
  return o;
}

// An open outline with a curve.
TPathOutline CurveOutline() {
  TPathOutline o;
  o.Commands = {Command(TPathCommand::Move, {0, 10}), Command(TPathCommand::Curve, {20, 10}, {5, 0}, {15, 0}),
                Command(TPathCommand::Line, {20, 15})};
  return o;
}

TOutlinePaint Paint(TColor pen, TPenStyle style, double width, TColor fill) {
  TOutlinePaint paint;
  paint.Pen = {style, pen, width};
  paint.Fill = fill;
  return paint;
}

// The colour of a pixel; the system's drawing leaves alpha 0 where it draws.
TBgra Colour(TBgra p) {
  p.A = 255;
  return p;
}

std::string RectsText(const std::vector<TRect>& rects) {
  std::string text;
  for (const TRect& r : rects)
    text += "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
            std::to_string(r.Bottom) + ")";
  return text;
}

}  // namespace

TEST(OutlineSinks, SvgPathWriterWritesEachOutlineShifted) {
  struct Case {
    std::vector<TPathOutline> outlines;
    int dx, dy;
    const char* text;
  } cases[] = {
      {{RectangleOutline(2, 3, 12, 9)}, 0, 0, "M2 3 L12 3 L12 9 L2 9 L2 3"},
      {{RectangleOutline(2, 3, 12, 9)}, 1, -3, "M3 0 L13 0 L13 6 L3 6 L3 0"},
      {{CurveOutline()}, 0, 0, "M0 10 C5 0 15 0 20 10 L20 15"},
      {{RectangleOutline(0, 0, 1, 1), CurveOutline()}, 2, 2, "M2 2 L3 2 L3 3 L2 3 L2 2 M2 12 C7 2 17 2 22 12 L22 17"},
      {{TPathOutline{}}, 5, 5, ""},
  };
  for (const Case& c : cases) {
    TSvgPathWriter writer(c.dx, c.dy);
    for (const TPathOutline& o : c.outlines) writer.Take(o);
    EXPECT_EQ(writer.Text(), c.text);
  }
}

// The first outline's inside becomes the region; each further one narrows
// it; an outline with no commands leaves it.
TEST(OutlineSinks, ClipBuilderIntersectsTheInsides) {
  struct Case {
    std::vector<TPathOutline> outlines;
    const char* rects;
  } cases[] = {
      {{RectangleOutline(2, 3, 12, 9)}, "(2,3,12,9)"},
      {{RectangleOutline(2, 3, 12, 9), RectangleOutline(7, 0, 20, 6)}, "(7,3,12,6)"},
      {{RectangleOutline(2, 3, 12, 9), TPathOutline{}}, "(2,3,12,9)"},
      {{RectangleOutline(0, 0, 4, 4), RectangleOutline(10, 10, 14, 14)}, ""},
  };
  for (const Case& c : cases) {
    TGdiObject<HRGN> clip;
    TClipBuilder builder(clip);
    for (const TPathOutline& o : c.outlines) builder.Take(o);
    ASSERT_TRUE(clip) << c.rects;
    EXPECT_EQ(RectsText(RegionRects(clip.Get())), c.rects);
  }
  // A region in force is narrowed, not replaced.
  TGdiObject<HRGN> clip(CreateRectRgn(0, 0, 5, 5));
  TClipBuilder(clip).Take(RectangleOutline(2, 3, 12, 9));
  EXPECT_EQ(RectsText(RegionRects(clip.Get())), "(2,3,5,5)");
}

// Both painters fill the inside with the fill colour and stroke the edge
// with the pen; a clear pen or no fill leaves those pixels alone.
TEST(OutlineSinks, PaintersPaintWithThePenAndFillGiven) {
  struct Case {
    TOutlinePaint paint;
    TBgra inside, edge;
  } cases[] = {
      {Paint(0x000000, TPenStyle::psSolid, 1, 0x0000FF), {0, 0, 255, 255}, {0, 0, 0, 255}},
      {Paint(0x00FF00, TPenStyle::psSolid, 1, clNone), White, {0, 255, 0, 255}},
      {Paint(0x00FF00, TPenStyle::psClear, 1, 0xFF0000), {255, 0, 0, 255}, {255, 0, 0, 255}},
  };
  const TPathOutline outline = RectangleOutline(5, 5, 25, 15);
  for (const Case& c : cases) {
    for (const bool system : {false, true}) {
      auto bitmap = NewSurfaceBitmap(30, 20, true);
      FillBitmap(*bitmap, White);
      if (system) {
        TSystemPainter(bitmap->Canvas(), c.paint, 1, true).Take(outline);
      } else {
        TAgg2D surface;
        ASSERT_TRUE(surface.Attach(bitmap.get()));
        TSurfacePainter(surface, c.paint, 1, 1).Take(outline);
      }
      const std::string what = system ? "system" : "surface";
      EXPECT_EQ(Colour(PixelAt(*bitmap, 15, 10)), c.inside) << what;
      EXPECT_EQ(PixelAt(*bitmap, 15, 2), White) << what;
      EXPECT_EQ(PixelAt(*bitmap, 2, 10), White) << what;
      if (system) {
        // The system's pen covers the pixels of the edge.
        EXPECT_EQ(Colour(PixelAt(*bitmap, 15, 5)), c.edge) << what;
      } else {
        // The surface's one-pixel pen on the pixel edge covers half of each
        // neighbour: the row inside gets the pen's colour (over the fill).
        const TBgra p = PixelAt(*bitmap, 15, 5);
        if (c.paint.Pen.Style == TPenStyle::psClear)
          EXPECT_EQ(p, c.edge) << what;
        else
          EXPECT_NE(p, c.inside) << what;
      }
    }
  }
}

// The pen's style becomes the surface's dashes in units of the dash unit.
TEST(OutlineSinks, SurfacePainterDashesByTheDashUnit) {
  TPathOutline line;
  line.Commands = {Command(TPathCommand::Move, {0, 2}), Command(TPathCommand::Line, {60, 2})};
  struct Case {
    double unit;
    const char* row;
  } cases[] = {
      {1, "xxxxxxxxxx..........xxxxxxxxxx..........xxxxxxxxxx.........."},
      {2, "xxxxxxxxxxxxxxxxxxxx....................xxxxxxxxxxxxxxxxxxxx"},
  };
  for (const Case& c : cases) {
    auto bitmap = NewSurfaceBitmap(60, 4, true);
    FillBitmap(*bitmap, White);
    TAgg2D surface;
    ASSERT_TRUE(surface.Attach(bitmap.get()));
    surface.LineCap(TAggLineCap::Butt);
    TSurfacePainter(surface, Paint(0x000000, TPenStyle::psDash, 2, clNone), 2, c.unit).Take(line);
    std::string row;
    for (int x = 0; x < 60; ++x) row += PixelAt(*bitmap, x, 1) == White ? '.' : 'x';
    EXPECT_EQ(row, c.row) << c.unit;
  }
}
