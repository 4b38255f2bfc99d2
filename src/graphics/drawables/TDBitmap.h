// A picture in a rectangular frame: a raster picture (held as PNG bytes), an
// enhanced metafile, or a generated fill (one colour, a two-colour gradient
// or a four-colour gradient), each colour with its opacity in the top byte.
// Points 0 to 3 are the frame's top-left, top-right, bottom-right and
// bottom-left corners before rotation; the frame stays a rectangle in its own
// frame of reference. The scales are world units per picture pixel.
//
// The picture is decoded once (Picture, PictureMetafile), scaled and turned
// once into the display image, and kept until ReleaseCaches. Large pictures
// at a fine zoom are drawn once into a view cache of the visible area.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "TEdgedable.h"
#include "classlib/GraphicsTypes.h"
#include "graphics/TPngObject.h"

class TBitmap;
class TMetafile;
class TStream;

// The kinds of picture.
enum : uint8_t { PictureKindFill = 0, PictureKindRaster = 1, PictureKindMetafile = 2 };

class TDBitmap : public TSerializeableOf<TDBitmap, TEdgedable> {
public:
  static const char* StaticClassName() { return "TDBitmap"; }

  TDBitmap();
  ~TDBitmap() override;

  // ---- The two virtual operations this class adds to the family's table.
  // A new RGBA image: the picture resampled to its scales and turned by the
  // rotation angle; with strict, a resampling that does not give the asked
  // size raises EOutOfResources.
  virtual std::unique_ptr<TPngObject> RenderDisplayImage(bool strict);
  // The display image, made on first use (kinds 0 and 1); null for a
  // metafile.
  virtual const TPngObject* DisplayImage();

  // ---- Pictures. Type 1 a Windows bitmap, 2 PNG, 3 TIFF, 4 an enhanced
  // metafile; other types do nothing. False when the content cannot be
  // taken: the drawable is then unchanged.
  bool LoadPictureStream(TStream& stream, int type);
  // By the file's content: PNG, bitmap, TIFF, metafile, and anything the
  // system's picture loading reads (JPEG) as a bitmap. False when the file
  // cannot be read or taken; the drawable is then unchanged.
  bool LoadPictureFile(const std::u16string& path);
  // Takes the bitmap on the clipboard (type 1); false when there is none.
  bool LoadClipboardBitmap();

  // The raster picture or generated fill, or the metafile, built on first use.
  const TPngObject* Picture();
  TMetafile* PictureMetafile();
  // For drawing code that makes its picture itself (a glowing text): the
  // image becomes the raster picture, with no picture data behind it.
  void SetPictureImage(std::unique_ptr<TPngObject> image);

  void SetFillColour(int index, uint32_t colour);
  void SetFillType(uint8_t type);
  void SetHyperlink(const std::u16string& text);
  void SetScaleX(double value);
  void SetScaleY(double value);
  // Left, top, right, bottom (pixels, edges included); a negative left uses
  // the whole picture.
  void SetCropRect(const std::array<int32_t, 4>& crop);
  // Point 2 follows the picture's size at the scales.
  void FitFrameToPicture();
  bool IsUpscaled();
  // The frame from (x0, y0) top-left to (x1, y1) bottom-right, unrotated,
  // with no record.
  void SetFrame(double x0, double y0, double x1, double y1);
  // The frame's corners in its own (unrotated) frame of reference.
  TDoubleRect UnrotatedFrame() const;

  uint32_t FillColour(int index) const { return FColours.at(static_cast<size_t>(index)); }
  uint8_t FillType() const { return FFillType; }
  double ScaleX() const { return FScaleX; }
  double ScaleY() const { return FScaleY; }
  const std::u16string& Hyperlink() const { return FHyperlink; }
  uint8_t PictureKind() const { return FPictureKind; }
  const std::string& PictureData() const { return FPictureData; }
  const std::u16string& PictureName() const { return FPictureName; }
  const std::array<int32_t, 4>& CropRect() const { return FCrop; }
  const std::array<double, 4>& MetafileMargins() const { return FMargins; }
  bool HasViewCache() const { return FViewCache != nullptr; }
  // Set by a host; not stored.
  bool HoverAction = false;

  // The SVG pattern of the picture: see WriteSVG. The element receives the
  // pattern (unless the picture is one plain colour); the image file goes
  // into the folder; fill is the value of the style's fill.
  void WriteSVGPattern(std::string& element, std::string& address, std::string& fill, int top0, int left0,
                       const TLayoutMapping& mapping, const std::string& addressPrefix, const std::u16string& folder,
                       const std::string& id, bool withAddress);

  // The picture's part of the stored form (after the edgedable's) as the
  // class version wrote it.
  void LoadPicturePart(TODB& odb, int classVersion);

  // ---- Overrides.
  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void Draw(TLayout& layout, bool withShadow) override;
  void DrawForExport(TLayout& layout, bool flag) override;
  void SetPoint(int index, TDoublePoint point) override;
  void RotateAround(TDoublePoint centre, double angle) override;
  double RotateByDrag(TDoublePoint centre, TDoublePoint a, TDoublePoint b) override;
  void ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) override;
  void Mirror(bool horizontal, TDoublePoint axis) override;
  void ReleaseCaches() override;
  void ReleaseRenderCache() override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;
  void WriteSVG(TSvgWriter& writer) override;
  bool HasHoverAction() const override { return HoverAction; }
  void CollectFiles(std::vector<std::u16string>& collector) override;
  void MakeCurve(int) override {}

protected:
  // The layout that renders the picture alone at the scales divided by
  // (sx, sy); empty for a metafile. EOutOfResources when it cannot be made.
  std::unique_ptr<TLayout> RenderPictureLayout(double sx, double sy, double scaleX, double scaleY);
  // Stretches the image onto the pixel rectangle of the frame's bounds.
  void DrawImage(TLayout& layout, const TPngObject& image, bool useViewCache);
  void DropDisplayImage();
  // Scales from the frame and the picture (raster, metafile) or 1 (fill).
  void FitScalesToFrame();
  // The picture data replaced, recorded; the name follows.
  void ReplacePictureData(TDrawableHost* recorder, std::string data, uint8_t kind);
  void SetScalesRaw(double x, double y) { FScaleX = x, FScaleY = y; }
  std::array<uint32_t, 4>& Colours() { return FColours; }

private:
  bool TakePicture(const std::string& bytes, int type);
  void RecordReleaseCaches(TDrawableHost* recorder);
  void BuildFill();
  void ComputeMetafileMargins();

  std::unique_ptr<TPngObject> FDisplayImage;
  std::vector<uint8_t> FDisplayPixels;  // the display image as BGRA rows, for drawing
  std::unique_ptr<TPngObject> FPicture;
  std::unique_ptr<TMetafile> FMetafile;
  std::array<uint32_t, 4> FColours{0xFFFFFF, 0xE0E0E0, 0, 0};
  uint8_t FFillType = 0;
  double FScaleX = 1.0, FScaleY = 1.0;
  std::u16string FHyperlink;
  std::unique_ptr<TBitmap> FViewCache;
  TDoubleRect FViewCacheWorld;
  uint8_t FPictureKind = PictureKindFill;
  std::array<double, 4> FMargins{0, 0, 0, 0};
  std::string FPictureData;
  std::u16string FPictureName;
  std::array<int32_t, 4> FCrop{-1, -1, -1, -1};
  bool FForExport = false;

  friend class TBkgEffect;
};
