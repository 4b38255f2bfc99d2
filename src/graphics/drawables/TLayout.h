// The paint context of the drawables: maps world coordinates to pixels, owns
// the output surface (a 32-bit bitmap with the anti-aliasing surface
// attached, or an enhanced metafile) and offers the drawing operations the
// drawables use: paths with Bézier segments and rounded corners, ellipses and
// arcs, texts, metafiles, grips, the grid, and clipping through system
// regions (PushClip and PopClip nest them).
//
// A path or ellipse becomes an outline in pixels (TPathOutline) once; the
// layout hands it to a sink (TOutlineSink.h): a painter with the pen and fill
// the caller passes as a value, or while a clip is being built
// (TClipBuilding), the clip builder.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "LayoutMapping.h"
#include "TOutlineSink.h"
#include "TPageCollector.h"
#include "classlib/GraphicsTypes.h"
#include "common/TUniqueHandle.h"
#include "odb/TSerializeable.h"

class TBitmap;
class TCanvas;
class TMetafile;
class TAgg2D;
class TPngObject;

// The colour of grips, unit-wide: every stored layout carries it and reading
// a layout replaces it.
TColor LayoutGripColor();
void SetLayoutGripColor(TColor colour);
constexpr int LayoutGripPenWidth = 1;
constexpr int LayoutGripHalfSize = 3;
constexpr TColor LayoutRubberBandColor = 0xFFFFFF;

// The pixels per inch of texts at the screen's resolution: the screen's,
// unless a host that renders for another screen set its own (0 goes back to
// the screen's).
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int pixelsPerInch);

// The lines of a text: split at carriage returns, line feeds dropped.
std::vector<std::u16string> SplitTextLines(const std::u16string& text);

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

  // Clipping: the current clip region is narrowed by the outlines drawn
  // while a TClipBuilding lives, or by ClipToPolygon; PushClip selects it.
  // From its making until its end, the outlines drawn on the layout narrow
  // its current clip to their insides instead of being painted (none while
  // the layout collects pages); texts and pictures still draw.
  class TClipBuilding {
  public:
    explicit TClipBuilding(TLayout& layout) : FLayout(layout) { FLayout.FClipBuilding = true; }
    ~TClipBuilding() { FLayout.FClipBuilding = false; }
    TClipBuilding(const TClipBuilding&) = delete;
    TClipBuilding& operator=(const TClipBuilding&) = delete;

  private:
    TLayout& FLayout;
  };
  // The current clip narrowed to the inside of the polygon of the points
  // (world units); nothing while the layout collects pages.
  void ClipToPolygon(const TDoublePoint* points, int count);
  bool BuildingClip() const { return FClipBuilding; }
  void PushClip();
  void PopClip();
  HRGN CurrentClip() const { return FCurrentClip.Get(); }
  // The clip in force for drawing (the top of the clip stack), or none.
  HRGN SelectedClip() const { return FClipStack.empty() ? nullptr : FClipStack.back().Get(); }
  int ClipDepth() const { return static_cast<int>(FClipStack.size()); }

  // Path operations. The outline goes to the clip while one is being built,
  // else it is painted with the paint (PaintOutline); an empty outline does
  // nothing.
  void DrawOutline(const TPathOutline& outline, const TOutlinePaint& paint);
  // The outline of the points (BuildPathOutline with the corner radius and
  // the flag arrays, which may be null) drawn as DrawOutline does.
  void DrawPath(const TDoublePoint* points, int count, const TOutlinePaint& paint, double cornerRadius = 0,
                const bool* curveStarts = nullptr, const bool* sharpCorners = nullptr);
  // Texts of lines separated by CR (LF dropped) in the box given by two world
  // corners; with an angle (radians) turned about the origin.
  virtual void DrawText(TDoublePoint corner1, TDoublePoint corner2, bool noPrefix, TColor glowColour, int glowRadius,
                        TDoublePoint origin, double angle, const std::u16string& text);
  // An ellipse, arc or sector (EllipseOutline) drawn like a path.
  void DrawEllipse(const TDoublePoint corners[4], double startAngle, bool closed, double sweep, TDoublePoint origin,
                   double angle, const TOutlinePaint& paint);
  // Draws a BGRA image (rows of width * 4 bytes) over the surface, stretched
  // onto the pixel rectangle `target` (which may reach beyond the surface),
  // with alpha, bilinear, inside the clip in force.
  void BlendImage(const uint8_t* pixels, int width, int height, const TRect& target);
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
  // Paints the outline with the pen and fill: through the system's path
  // functions on the canvas in metafile mode and for thin lines left to the
  // system, else on the anti-aliasing surface.
  virtual void PaintOutline(const TPathOutline& outline, const TOutlinePaint& paint);
  // Metafile mode, or a line thinner than 2 pixels while ThinLinesBySystem.
  bool UseSystemPath(double penWidth) const;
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
  // The picture framed by the pixel box, turned by the angle (radians) about
  // the origin (world units) and blended as a picture drawable draws it.
  void DrawTurnedImage(const TPngObject& picture, const TRect& box, TDoublePoint origin, double angle);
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
  bool FClipBuilding = false;
};
