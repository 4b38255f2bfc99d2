// The drawable's operations that go through a layout: drawing, grips, hit
// tests, the page output, and the exports (the HTML one renders the drawable
// into a PNG image).
#include <algorithm>
#include <cmath>

#include "ExportWriters.h"
#include "TDrawable.h"
#include "TLayout.h"
#include "classlib/PngCodec.h"
#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "classlib/TMetafile.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Win32Text.h"
#include "graphics/DxfColors.h"

namespace {

// The pixel box of world bounds in a mapping: left, top, right, bottom.
TRect PixelBox(const TLayoutMapping& mapping, const TDoubleRect& bounds) {
  // Y1 gives the top edge and Y0 the bottom edge, as the header comment orders them; X keeps its
  // order.
  return {mapping.WorldToPixelX(bounds.X0), mapping.WorldToPixelY(bounds.Y1), mapping.WorldToPixelX(bounds.X1),
          mapping.WorldToPixelY(bounds.Y0)};
}

// Pen styles 1 to 4 map to SVG dash patterns. Any other style gives an empty string, so the stroke
// has no dash array.
const char* DashArray(int32_t style) {
  switch (style) {
    case 2: return "stroke-dasharray:1,5;";
    case 1: return "stroke-dasharray:10,10;";
    case 3: return "stroke-dasharray:10,10,1,10;";
    case 4: return "stroke-dasharray:10,10,1,10,1,10;";
    default: return "";
  }
}

// Puts a backslash before each double quote so that the element text can sit inside a
// double-quoted string in the timed script. Every other character passes through unchanged.
std::string Escaped(const std::string& element) {
  std::string out;
  for (char c : element) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Does nothing here; drawables that paint anything override it.
void TDrawable::Draw(TLayout&, bool) {}

void TDrawable::DrawGrips(TLayout& layout) {
  for (int i = 0; i < PointCount(); ++i) DrawGrip(layout, i);
}

// A plain point gets a square grip. A control point gets a circle and a thin line to the end point
// it belongs to.
void TDrawable::DrawGrip(TLayout& layout, int index) {
  const TDoublePoint p = GetPoint(index);
  if (!IsControlPoint(index)) {
    layout.DrawGripSquare(p.X, p.Y);
    return;
  }
  // The control point's line to the end point it belongs to.
  const int end = index >= 1 && GetCurveStart(index - 1) ? index - 1 : index + 1;
  // A control point at either end of the list has no partner in range, so it gets only its circle.
  if (end >= 0 && end < PointCount()) {
    const TDoublePoint line[2] = {p, GetPoint(end)};
    const TOutlinePaint grip{{TPenStyle::psSolid, LayoutGripColor(), LayoutGripPenWidth}, clNone};
    // Width scaling is off for the grip line, so it keeps the same pixel width at any zoom. The
    // caller's setting is restored afterwards.
    const bool scale = layout.ScaleWidths();
    layout.SetScaleWidths(false);
    layout.DrawPath(line, 2, grip);
    layout.SetScaleWidths(scale);
  }
  layout.DrawGripCircle(p.X, p.Y);
}

// Does nothing when the drawable's full bounds lie outside the visible area. Otherwise it scans
// from the last point to the first, skipping `skip`, and keeps the nearest point that NearGrip
// accepts.
bool TDrawable::FindGrip(TLayout& layout, int skip, int& index, double x, double y) {
  TDoubleRect bounds;
  GetBounds(true, bounds);
  if (!layout.IsVisibleIn(bounds)) return false;
  bool found = false;
  double best = 0;
  for (int i = PointCount() - 1; i >= 0; --i) {
    if (i == skip) continue;
    const TDoublePoint p = GetPoint(i);
    double distance = 0;
    if (!layout.NearGrip(-1, distance, p.X, p.Y, x, y)) continue;
    // Of equal distances the one found first (the higher index) stays.
    if (!found || distance < best) {
      found = true;
      best = distance;
      index = i;
    }
  }
  return found;
}

bool TDrawable::HitTest(TLayout&, int, double&, double, double) { return false; }

// The shadow is drawn first, so it lies under the drawable.
void TDrawable::DrawForExport(TLayout& layout, bool flag) {
  if (FShadow) FShadow->DrawForExport(layout, flag);
  Draw(layout, false);
}

// Draws into a metafile (the layout leaves bitmap mode for it when needed) and hands that page to
// the layout's collector. The page's place is the world bounds: left X0, top Y1, and the width and
// height. The layout is then cleared and bitmap mode restored.
void TDrawable::OutputToDocument(TLayout& layout) {
  if (FShadow) FShadow->OutputToDocument(layout);
  TDoubleRect bounds;
  GetBounds(false, bounds);
  const bool wasBitmap = layout.BitmapMode();
  if (wasBitmap) layout.UseMetafile();
  Draw(layout, false);
  if (TPageCollector* collector = layout.PageCollector; collector && layout.Metafile())
    collector->CollectPage(*layout.Metafile(), bounds.X0, bounds.Y1, bounds.X1 - bounds.X0, bounds.Y1 - bounds.Y0);
  layout.Clear(0);
  if (wasBitmap) layout.UseBitmap();
}

// In a timed script the SVG fills the page and starts at opacity 0, and its box goes to the script
// call instead. Otherwise it is placed absolutely at the box. The viewBox always starts at 0,0 and
// has the box's size.
std::string TDrawable::SvgElementOpening(const TSvgWriter& writer, const TRect& box) const {
  std::string e = "<svg id=\"s" + TXmlWriter::Escape(ExportName) + "\" style=\"position:absolute;";
  if (writer.TimedScript)
    e += "width:100%;height:100%;opacity:0;\" ";
  else
    e += "left:" + IntToText(box.Left) + "px;top:" + IntToText(box.Top) + "px;width:" + IntToText(box.Width()) +
         "px;height:" + IntToText(box.Height()) + "px;\" ";
  e += "viewBox=\"0 0 " + IntToText(box.Width()) + " " + IntToText(box.Height()) + "\" preserveAspectRatio=\"none\">";
  return e;
}

// Without a timed script the element is written as it is. With one, it goes into a function named
// "tr" + unique name + "_" + slide number, which calls trsvg with the element, the box, the
// address and three 0/1 flags. A call of that function with 1 is queued in StartCalls.
void TDrawable::EmitSvgElement(TSvgWriter& writer, const std::string& e, const TRect& box, const std::string& address) {
  if (!writer.TimedScript) {
    writer.Write(e);
    return;
  }
  const std::string slide = IntToText(writer.SlideNumber);
  const std::string function = "tr" + ExportUniqueName + "_" + slide;
  writer.Write("function " + function + "(z){trsvg(z,\"s" + ExportName + "\"," + slide + ",\"" + writer.NamePrefix +
               "\"," + IntToText(box.Left) + "," + IntToText(box.Top) + "," + IntToText(box.Right) + "," +
               IntToText(box.Bottom) + ",\"" + Escaped(e) + "\",\"" + address + "\"," + (writer.TimingFlag1 ? "1" : "0") +
               "," + (writer.TimingFlag2 ? "1" : "0") + "," + (writer.SlideFade ? "1" : "0") + ");}");
  writer.StartCalls.push_back(function + "(1);");
}

// A box with no width or no height writes nothing. The path text gets offsets of -Left and -Top,
// so that its pixel coordinates start at the viewBox's origin.
void TDrawable::WriteSvgElement(TSvgWriter& writer, const std::function<std::string(int dx, int dy)>& pathData) {
  TDoubleRect bounds;
  GetBounds(false, bounds);
  const TRect box = PixelBox(writer.Mapping, bounds);
  if (box.Width() <= 0 || box.Height() <= 0) return;
  std::string e = SvgElementOpening(writer, box);
  e += "<path d=\"" + pathData(-box.Left, -box.Top) + "\" style=\"";
  e += FFillColor == DrawableNoColour ? std::string("fill:none;") : "fill:" + HexColourText(FFillColor) + ";";
  // The stroke width is always written, but a stroke colour only when the pen width is positive.
  e += "stroke-width:" + IntToText(writer.Mapping.PenPixels(FPenWidth)) + ";";
  if (FPenWidth > 0) e += "stroke:" + HexColourText(FPenColor) + ";";
  e += DashArray(FPenStyle);
  e += "\"/></svg>";
  EmitSvgElement(writer, e, box, "");
}

void TDrawable::WriteSVG(TSvgWriter& writer) {
  if (FShadow) FShadow->WriteSVG(writer);
  WriteSvgElement(writer, [&](int dx, int dy) {
    TPathOutline outline;
    const size_t n = FPoints.size();
    // Each array has one spare entry beyond the point count.
    std::unique_ptr<bool[]> curves(new bool[n + 1]), sharp(new bool[n + 1]);
    std::copy(FCurveStarts.begin(), FCurveStarts.end(), curves.get());
    std::copy(FSharpCorners.begin(), FSharpCorners.end(), sharp.get());
    // Radius 0: the base drawable has no rounded corners.
    BuildPathOutline(writer.Mapping, FPoints.data(), PointCount(), curves.get(), sharp.get(), 0, outline);
    return PathText(outline, dx, dy);
  });
}

// Writes nothing without a positive pen width or without points. Exactly two points give a LINE
// (start in codes 10/20, end in 11/21). Any other count gives an LWPOLYLINE: the vertex count
// under 90, then each vertex under 10/20.
void TDrawable::WritePathDXF(TDxfWriter& writer) {
  if (FPenWidth <= 0 || FPoints.empty()) return;
  writer.Group(0, FPoints.size() == 2 ? "LINE" : "LWPOLYLINE");
  writer.Group(5, ExportName);
  writer.Group(100, "AcDbEntity");
  // The layer group 8 is written only when a layer name is set.
  if (!ExportLayer.empty()) writer.Group(8, ExportLayer);
  if (FPoints.size() == 2) {
    writer.Group(100, "AcDbLine");
    writer.Coordinate(10, FPoints[0].X);
    writer.Coordinate(20, FPoints[0].Y);
    writer.Coordinate(11, FPoints[1].X);
    writer.Coordinate(21, FPoints[1].Y);
  } else {
    writer.Group(100, "AcDbPolyline");
    writer.Group(90, IntToText(PointCount()));
    for (const TDoublePoint& p : FPoints) {
      writer.Coordinate(10, p.X);
      writer.Coordinate(20, p.Y);
    }
  }
  writer.Group(62, IntToText(DxfColorIndex(FPenColor)));
}

void TDrawable::WriteHTML(THtmlWriter& writer, const std::u16string& folder, std::string& script) {
  TDoubleRect bounds;
  GetBounds(true, bounds);
  const TRect box = PixelBox(writer.Mapping, bounds);
  if (box.Width() <= 0 || box.Height() <= 0) return;
  // A drawable without a layer gets "i".
  if (ExportLayer.empty()) ExportLayer = "i";
  // The picture is rendered only once: an empty cache means it has not been made yet, and later
  // calls reuse the cached bytes.
  if (FImageCache.Size() == 0) {
    // The drawable alone, on a transparent bitmap of its pixel box.
    TLayout layout;
    layout.ForExport = true;
    layout.SetPixelSize(box.Width(), box.Height());
    // The layout's world is exactly the pixel box mapped back through the page mapping. This lines
    // up the drawable's pixels with its place on the page.
    layout.SetWorld({writer.Mapping.PixelToWorldX(box.Left), writer.Mapping.PixelToWorldY(box.Bottom),
                     writer.Mapping.PixelToWorldX(box.Right), writer.Mapping.PixelToWorldY(box.Top)});
    layout.Clear(0);
    DrawForExport(layout, false);
    TBitmap& bitmap = *layout.Bitmap();
    bitmap.Flush();
    TPngPixels pixels;
    pixels.Width = bitmap.Width();
    pixels.Height = bitmap.Height();
    pixels.ColorType = COLOR_RGBALPHA;
    pixels.RowBytes = static_cast<size_t>(pixels.Width) * 4;
    bool anyVisible = false;
    for (int y = 0; y < pixels.Height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
      pixels.Rows.insert(pixels.Rows.end(), row, row + pixels.RowBytes);
      // Byte 3 of each 4-byte pixel is alpha; one nonzero alpha is enough for the picture to count
      // as visible.
      for (size_t x = 3; x < pixels.RowBytes; x += 4) anyVisible = anyVisible || row[x] != 0;
    }
    if (anyVisible) {
      const std::string png = EncodePng(pixels);
      FImageCache.WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
    } else {
      const char none = 0;
      // A fully transparent picture is cached as a single zero byte. This size of 1 marks it as
      // the shared "null.png".
      FImageCache.WriteBuffer(&none, 1);
    }
  }
  std::string names;
  // This call saves the image files (the shadow's first); the names it collects are not used here.
  AppendImageFileName(names, 0, folder);
  const std::string file = FImageCache.Size() == 1 ? std::string("null.png") : ExportName + ".png";
  const std::string w = IntToText(box.Width()), h = IntToText(box.Height());
  if (writer.TimedScript) {
    const std::string slide = IntToText(writer.SlideNumber);
    const std::string function = "tr" + ExportUniqueName + "_" + slide;
    // The quotes are escaped with backslashes because the tag sits inside a double-quoted string
    // in the script.
    const std::string element = "<img alt=\\\"\\\" id=\\\"" + ExportName + "\\\" style=\\\"visibility:hidden;position:absolute;left:" +
                                IntToText(box.Left) + "px;top:" + IntToText(box.Top) + "px;width:" + w + "px;height:" + h +
                                "px;\\\" src=\\\"" + file + "\\\">";
    script += "function " + function + "(z){tr(z,\"" + ExportName + "\"," + slide + ",\"" + writer.NamePrefix + "\"," +
              IntToText(box.Left) + "," + IntToText(box.Top) + "," + IntToText(box.Right) + "," + IntToText(box.Bottom) +
              ",\"" + element + "\",\"\"," + (writer.TimingFlag1 ? "1" : "0") + "," + (writer.TimingFlag2 ? "1" : "0") +
              "," + (writer.SlideFade ? "1" : "0") + ");}";
    writer.StartCalls.push_back(function + "(1);");
    return;
  }
  // Without a timed script the image sits at 0,0 inside a div placed at the box.
  writer.Write("<div id=\"d" + TXmlWriter::Escape(ExportName) + "\" style=\"position:absolute;left:" + IntToText(box.Left) +
               "px;top:" + IntToText(box.Top) + "px;width:" + w + "px;height:" + h + "px;\">");
  writer.Write("<img alt=\"\" style=\"position:absolute;left:0;top:0;width:" + w + "px;height:" + h + "px;\" id=\"" +
               TXmlWriter::Escape(ExportName) + "\" src=\"" + TXmlWriter::Escape(file) + "\">");
  writer.Write("</div>");
}

// Does nothing when no picture has been cached yet. Otherwise it saves the PNG under the folder
// and appends the file name, separated from earlier names by "|".
void TDrawable::AppendImageFileName(std::string& names, int index, const std::u16string& folder) {
  if (FShadow) FShadow->AppendImageFileName(names, index, folder);
  if (FImageCache.Size() == 0) return;
  // A fully transparent image is the shared 1 x 1 one.
  std::string file = ExportName + ".png";
  std::string bytes(FImageCache.Memory(), static_cast<size_t>(FImageCache.Size()));
  if (FImageCache.Size() == 1) {
    file = "null.png";
    TPngPixels empty;
    empty.Width = empty.Height = 1;
    empty.RowBytes = 4;
    empty.Rows.assign(4, 0);
    bytes = EncodePng(empty);
  }
  SavePngFile(bytes, folder + u"\\" + Utf8ToWide(file));
  if (!names.empty()) names += "|";
  names += file;
}
