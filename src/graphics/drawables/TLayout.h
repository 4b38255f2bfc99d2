// The paint context of the drawables: maps world coordinates to pixels, owns
// the output surface (a 32-bit bitmap with the anti-aliasing surface
// attached, or an enhanced metafile) and offers the drawing operations the
// drawables use: paths with Bézier segments and rounded corners, ellipses and
// arcs, texts, metafiles, grips, the grid, and clipping through system
// regions (output mode 1 turns the next outlines into the clip; PushClip and
// PopClip nest them).
//
// The canvas's pen (style, colour) and brush (colour or clear) are set by the
// caller before a path is drawn; the surface takes them from there.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "LayoutMapping.h"
#include "TPageCollector.h"
#include "classlib/GraphicsTypes.h"
#include "common/TUniqueHandle.h"
#include "odb/TSerializeable.h"

class TBitmap;
class TCanvas;
class TMetafile;
class TAgg2D;

// The colour of grips, unit-wide: every stored layout carries it and reading
// a layout replaces it.
TColor LayoutGripColor();
void SetLayoutGripColor(TColor colour);
constexpr int LayoutGripPenWidth = 1;
constexpr int LayoutGripHalfSize = 3;
constexpr TColor LayoutRubberBandColor = 0xFFFFFF;

class TLayout : public TSerializeableOf<TLayout> {
public:
  static const char* StaticClassName() { return "TLayout"; }
  // The class version of the stored form written here.
  static constexpr int ClassVersion = 4;

  TLayout();
  ~TLayout() override;
  TLayout(const TLayout&) = delete;
  TLayout& operator=(const TLayout&) = delete;

  // Mapping.
  int WorldToPixelX(double x) const { return FMapping.WorldToPixelX(x); }
  int WorldToPixelY(double y) const { return FMapping.WorldToPixelY(y); }
  double PixelToWorldX(int column) const { return FMapping.PixelToWorldX(column); }
  double PixelToWorldY(int row) const { return FMapping.PixelToWorldY(row); }
  std::vector<POINT> PointsToPixels(const std::vector<TDoublePoint>& points) const;
  const TLayoutMapping& Mapping() const { return FMapping; }
  double Sx() const { return FMapping.Sx; }
  double Sy() const { return FMapping.Sy; }
  const TDoubleRect& World() const { return FMapping.World; }
  int Width() const { return FMapping.Width; }
  int Height() const { return FMapping.Height; }

  // Stores the rectangle and recomputes the scales when it differs.
  void SetWorld(const TDoubleRect& rect);
  // The rectangle, normalised and with keepAspect widened to the pixel
  // area's aspect, becomes the world; ignored for an empty rectangle or no
  // pixel size.
  void SetViewRect(const TDoubleRect& rect, bool keepAspect);
  // Sizes the surface (negative values count as positive); see the class
  // comment of the surfaces. True when the surface is usable (bitmap) or was
  // created or resized (metafile).
  bool SetPixelSize(int width, int height);
  void UseMetafile();
  void UseBitmap();
  bool BitmapMode() const { return FBitmapMode; }

  // The surface, created 1 x 1 when none exists yet (the bitmap only in
  // bitmap mode, the metafile only in metafile mode).
  TCanvas& Canvas();
  TBitmap* Bitmap();
  TMetafile* Metafile();
  // The anti-aliasing surface (bitmap mode, once a bitmap exists).
  TAgg2D* Surface() { return FSurface.get(); }

  // Bitmap mode: every pixel becomes the colour, its top byte the alpha;
  // metafile mode: a new empty recording.
  void Clear(uint32_t colour);
  // Draws the bitmap, or the metafile, onto the canvas at (x, y).
  void CopyTo(TCanvas& canvas, int x, int y);

  // Font of texts: the size (points) divided by sy when scaleByView, at the
  // screen's resolution or 96 pixels per inch.
  void SetFont(const std::string& name, bool scaleByView, bool screenResolution, bool strikeOut, bool underline,
               bool italic, int weight, double size);

  int PenPixels(double width) const { return FMapping.PenPixels(width); }
  void SnapToGrid(double& x, double& y) const;
  // The rectangle (a drawable's full bounds) meets the world and is more than
  // 5 pixels wide or high.
  bool IsVisibleIn(const TDoubleRect& bounds) const { return FMapping.IsVisibleIn(bounds); }
  bool NearGrip(int tolerance, double& distance, double px, double py, double x, double y) const {
    return FMapping.NearGrip(tolerance, distance, px, py, x, y);
  }

  // Clipping: the current clip region is built by output mode 1.
  void PushClip();
  void PopClip();
  HRGN CurrentClip() const { return FCurrentClip.Get(); }
  // The clip in force for drawing (the top of the clip stack), or none.
  HRGN SelectedClip() const { return FClipStack.empty() ? nullptr : FClipStack.back().Get(); }
  int ClipDepth() const { return static_cast<int>(FClipStack.size()); }

  // Path operations.
  virtual void StrokeFill(double penWidth);
  // Draws (unless textOnly) the outline of the points; with pathText, its
  // text is written there (pixels shifted by dx, dy).
  virtual void DrawPath(const TDoublePoint* points, int count, std::string* pathText, int dx, int dy, bool textOnly,
                        double penWidth, double cornerRadius, const bool* curveStarts, const bool* sharpCorners);
  // Texts of lines separated by CR (LF dropped) in the box given by two world
  // corners; with an angle (radians) turned about the origin.
  virtual void DrawText(TDoublePoint corner1, TDoublePoint corner2, bool noPrefix, TColor glowColour, int glowRadius,
                        TDoublePoint origin, double angle, const std::u16string& text);
  // An ellipse, arc or sector (see EllipsePoints) drawn or written like a path.
  void DrawEllipse(const TDoublePoint corners[4], std::string* pathText, int dx, int dy, bool textOnly,
                   double startAngle, bool closed, double sweep, double penWidth, TDoublePoint origin, double angle);
  // The metafile filling the position rectangle (world units; its top-left
  // corner is the smaller x and the larger y), turned by the angle about the
  // origin.
  void DrawMetafile(TMetafile& metafile, TDoublePoint origin, double angle, const TDoubleRect& position);
  int TextOverhangLeft(const std::u16string& line);
  int TextOverhangRight(const std::u16string& line);
  // Grid dots over a client area of the given pixel size (bitmap mode, grid on).
  void DrawGrid(int clientWidth, int clientHeight);
  void DrawGripSquare(double x, double y);
  void DrawGripCircle(double x, double y);
  void DrawGripDiamond(double x, double y);
  void DrawGripFilled(double x, double y);

  // Settings.
  int GridX = 20, GridY = 20;
  bool PlainTextToo = true;
  bool Grid = false;
  // 0 draw; 1 the next outlines build the clip region instead of drawing.
  uint8_t OutputMode = 0;
  TPageCollector* PageCollector = nullptr;
  double DashScale = 1.0;
  // The layout that renders drawables for the exports: pictures and
  // monoliths draw straight, with no view cache.
  bool ForExport = false;
  bool ThinLinesBySystem = false;
  bool ScaleWidths() const { return FMapping.ScaleWidths; }
  void SetScaleWidths(bool value) { FMapping.ScaleWidths = value; }

  // Stored form.
  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;

protected:
  // Draws the lines of a text with a glow of the colour and radius into the
  // pixel box (left, top, right, bottom) turned by the angle about the
  // origin's pixel: the lines (plainly first when PlainTextToo) and their
  // glows go onto a transparent bitmap of the box grown by the radius, which
  // is blended into the layout's bitmap as an image turned by the angle.
  virtual void DrawGlowingText(const TRect& box, bool noPrefix, TColor glowColour, int glowRadius, TPoint origin,
                               double angle, const std::vector<std::u16string>& lines);
  // Draws the lines plainly with the system's text function.
  void DrawPlainText(const TRect& box, bool noPrefix, TPoint origin, double angle,
                     const std::vector<std::u16string>& lines);

private:
  void EmitOutline(std::string* pathText, int dx, int dy, bool textOnly, double penWidth);
  bool UseSystemPath(double penWidth) const;
  void SystemPath(HDC dc);
  void SelectClip();
  int LineHeight(bool noPrefix);
  void AttachSurface();

  // Fields in the order of the stored class.
  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TMetafile> FMetafile;
  TGdiObject<HRGN> FCurrentClip;
  std::vector<TGdiObject<HRGN>> FClipStack;
  bool FBitmapMode = true;
  std::unique_ptr<TAgg2D> FSurface;
  TLayoutMapping FMapping;
  TPathOutline FOutline;  // reused between paths
};
