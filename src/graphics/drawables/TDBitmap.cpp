/*
 * Implements an image drawable whose picture comes from one of three sources. A raster is stored
 * as PNG bytes and can be cropped. A metafile is fitted to the frame by the margins around its
 * ink. A fill is generated as a solid colour, a gradient or a four-corner blend. FPictureData is
 * the source. Picture and PictureMetafile decode it lazily into FPicture or FMetafile and set
 * FScaleX/FScaleY, in world units per picture pixel, from the four-corner frame; DisplayImage
 * caches the scaled, turned image for Draw. Edits run between BeginChange and EndChange and record
 * a cache release around their assignments, so replayed history decodes again. Store and Load
 * write and read a versioned form, and the export methods render the picture into SVG patterns.
 */
#include "TDBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ExportWriters.h"
#include "PictureFormats.h"
#include "TLayout.h"
#include "TurnedPicture.h"
#include "classlib/PngCodec.h"
#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "classlib/TMetafile.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/ImageSize.h"
#include "core/TMemoryStream.h"
#include "graphics/ImageOperations.h"
#include "odb/TODB.h"
#include "odb/TUndoRedo.h"
#include "odb/TUndoRedoItem.h"

namespace {

// Attribute that TakePicture sets to "2"; when ComputeMetafileMargins reads "2" it leaves FMargins
// untouched instead of reading or measuring them.
const char16_t MetafileSupportName[] = u"MFSupportVersion";
// Attributes holding measured margins as fractions of the metafile's width or height, in the left,
// top, right, bottom order of FMargins.
const char16_t* const MarginNames[4] = {u"MFib.l", u"MFib.t", u"MFib.r", u"MFib.b"};
// The raster on which the margins of old metafiles are measured.
constexpr int MarginRaster = 4096;

// One 8-bit channel of a packed colour, e.g. shift 8 of 0x00AABBCC gives 0xBB.
uint8_t Channel(uint32_t colour, int shift) { return static_cast<uint8_t>((colour >> shift) & 0xFF); }

// Reads what remains from the stream's current position; the result is empty when nothing remains
// or more than 256 MiB would be read.
std::string StreamBytes(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  if (size <= 0 || size > (int64_t(256) << 20)) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

// The metafile in the bytes, checked; null when they hold none.
std::unique_ptr<TMetafile> ReadMetafile(const std::string& bytes) {
  // The bytes are copied into a memory stream and rewound, so LoadFromStream reads from the first
  // byte.
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  auto metafile = std::make_unique<TMetafile>();
  metafile->LoadFromStream(stream);
  return metafile;
}

}  // namespace

// ---- Construction.

TDBitmap::TDBitmap() {
  // A new picture drawable has no pen, a white fill and four frame corners.
  SetPenWidth(0);
  SetFillColor(0xFFFFFF);
  SetPointCount(4);
}

TDBitmap::~TDBitmap() = default;

// ---- The frame.

TDoubleRect TDBitmap::UnrotatedFrame() const {
  // Corners 0 and 2 are turned back about the origin by the rotation angle, giving the frame as it
  // stands unturned; fewer than four points give an empty rectangle.
  if (PointCount() < 4) return {};
  const double angle = RotationAngle();
  const TDoublePoint a = RotatePoint(GetPoint(0), Origin(), -angle);
  const TDoublePoint b = RotatePoint(GetPoint(2), Origin(), -angle);
  return {a.X, a.Y, b.X, b.Y};  // X0 left, Y0 top, X1 right, Y1 bottom
}

void TDBitmap::SetFrame(double x0, double y0, double x1, double y1) {
  // The corners are written clockwise from (x0, y0) without recording. The decoded picture is then
  // dropped so FitScalesToFrame fits the scales to a fresh decode.
  SetPointCount(4);
  SetPointRaw(0, x0, y0);
  SetPointRaw(1, x1, y0);
  SetPointRaw(2, x1, y1);
  SetPointRaw(3, x0, y1);
  ReleaseCaches();
  FitScalesToFrame();
}

void TDBitmap::FitScalesToFrame() {
  const TDoubleRect f = UnrotatedFrame();
  // The height is top minus bottom (Y0 - Y1), the same as in every other frame computation in this
  // file.
  const double w = f.X1 - f.X0, h = f.Y0 - f.Y1;
  if (FPictureKind == PictureKindRaster) {
    // With no decoded picture, Picture() decodes it and sets both scales from the frame itself.
    if (!FPicture) {
      Picture();  // sets the scales itself
      return;
    }
    // Scale is world units per picture pixel: a frame 200 wide over a 100-pixel picture gives
    // FScaleX 2.
    FScaleX = w / FPicture->Width();
    FScaleY = h / FPicture->Height();
  } else if (FPictureKind == PictureKindMetafile) {
    TMetafile* metafile = PictureMetafile();
    if (!metafile || metafile->Width() <= 0 || metafile->Height() <= 0) return;
    // Only the inked part between the margins is fitted. Margins 0.1 left and right on a 1000-wide
    // metafile leave 800, so a 400-wide frame gives FScaleX 0.5.
    const double mw = metafile->Width() * (1 - FMargins[0] - FMargins[2]);
    const double mh = metafile->Height() * (1 - FMargins[1] - FMargins[3]);
    if (mw != 0) FScaleX = w / mw;
    if (mh != 0) FScaleY = h / mh;
  } else {
    // A fill has nothing cached to refit; BuildFill regenerates it on the next Picture() call, so
    // the scales restart at 1.
    FPicture.reset();
    FMetafile.reset();
    FScaleX = FScaleY = 1;
  }
}

// Records a call that drops the caches and refits the scales when the history replays it. Changes
// record it both before and after their assignments, so one of the two runs after the values are
// restored, whichever direction is replayed. Nothing is recorded without a history.
void TDBitmap::RecordReleaseCaches(TDrawableHost* recorder) {
  if (TUndoRedo* history = HistoryOf(recorder))
    history->RecordCall<TDBitmap*>(this, [](TUndoRedo&, TDBitmap* const& bitmap, bool) {
      bitmap->ReleaseCaches();
      bitmap->FitScalesToFrame();
    });
}

void TDBitmap::SetPoint(int index, TDoublePoint point) {
  // A frame with other than four points, or an index outside 0..3, moves like a plain edged
  // drawable.
  if (PointCount() != 4 || index < 0 || index > 3) return TEdgedable::SetPoint(index, point);
  TDrawableHost* recorder = BeginChange();
  RecordReleaseCaches(recorder);
  // The corner and its neighbours are set while the drawable is turned back by the angle, so the
  // frame stays a rectangle; the second RotatePoints turns it forward again.
  const double angle = RotationAngle();
  double x = point.X, y = point.Y;
  RotatePoints(x, y, recorder, -angle);
  SetPointX(recorder, index, x);
  SetPointY(recorder, index, y);
  // The neighbours: 0 with 1 (y) and 3 (x), 1 with 0 (y) and 2 (x), 2 with
  // 1 (x) and 3 (y), 3 with 0 (x) and 2 (y).
  switch (index) {
    case 0: SetPointY(recorder, 1, y), SetPointX(recorder, 3, x); break;
    case 1: SetPointY(recorder, 0, y), SetPointX(recorder, 2, x); break;
    case 2: SetPointX(recorder, 1, x), SetPointY(recorder, 3, y); break;
    case 3: SetPointX(recorder, 0, x), SetPointY(recorder, 2, y); break;
  }
  RotatePoints(x, y, recorder, angle);
  // The frame size may have changed, so the scales are refitted before the second record and the
  // display image is dropped.
  FitScalesToFrame();
  RecordReleaseCaches(recorder);
  EndChange(recorder);
  DropDisplayImage();
}

// Resizes the frame to the picture times the scales, keeping corner 0. A 100x50 picture at scales
// 2 and 1 puts corner 2 200 units right of and 50 below corner 0 in the unturned frame.
void TDBitmap::FitFrameToPicture() {
  double w = 0, h = 0;
  if (FPictureKind == PictureKindMetafile) {
    TMetafile* metafile = PictureMetafile();
    if (!metafile) return;
    // Metafiles are sized by their inked part only, as in FitScalesToFrame.
    w = metafile->Width() * (1 - FMargins[0] - FMargins[2]);
    h = metafile->Height() * (1 - FMargins[1] - FMargins[3]);
  } else {
    const TPngObject* picture = Picture();
    if (!picture) return;
    w = picture->Width();
    h = picture->Height();
  }
  const TDoublePoint p0 = RotatePoint(GetPoint(0), Origin(), -RotationAngle());
  const TDoublePoint p2{p0.X + FScaleX * w, p0.Y - FScaleY * h};
  // Going through SetPoint records the change and refits the scales, which here come out
  // unchanged.
  SetPoint(2, RotatePoint(p2, Origin(), RotationAngle()));
}

void TDBitmap::RotateAround(TDoublePoint centre, double angle) {
  TEdgedable::RotateAround(centre, angle);
  // Rotation changes the turned display image, so it is rebuilt on the next draw.
  DropDisplayImage();
}

double TDBitmap::RotateByDrag(TDoublePoint centre, TDoublePoint a, TDoublePoint b) {
  const double diff = TEdgedable::RotateByDrag(centre, a, b);
  DropDisplayImage();
  return diff;
}

void TDBitmap::ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) {
  TEdgedable::ScaleByDrag(anchor, to, factors, from);
  // Setting corner 2 to itself squares the corners into a rectangle again after the base class
  // moved them, and refits the scales.
  if (PointCount() == 4) SetPoint(2, GetPoint(2));
}

void TDBitmap::Mirror(bool horizontal, TDoublePoint axis) {
  TEdgedable::Mirror(horizontal, axis);
  if (PointCount() == 4) SetPoint(2, GetPoint(2));
}

// ---- Caches.

void TDBitmap::DropDisplayImage() {
  // The display image and its BGRA pixels are dropped together, so Draw never blends pixels from
  // an older image.
  FDisplayImage.reset();
  FDisplayPixels.clear();
}

void TDBitmap::ReleaseCaches() {
  DropDisplayImage();
  // Only the decoded forms are dropped; FPictureData stays the source for the next decode.
  FPicture.reset();
  FMetafile.reset();
  TEdgedable::ReleaseCaches();
}

void TDBitmap::ReleaseRenderCache() {
  // The view cache holds pixels drawn at one world mapping and is only valid for that mapping.
  FViewCache.reset();
  TEdgedable::ReleaseRenderCache();
}

void TDBitmap::SetPictureImage(std::unique_ptr<TPngObject> image) {
  // FPictureData is not replaced, so a later ReleaseCaches makes Picture() decode the stored bytes
  // again.
  ReleaseCaches();
  FPictureKind = PictureKindRaster;
  FPicture = std::move(image);
  FitScalesToFrame();
}

// ---- The picture.

void TDBitmap::BuildFill() {
  const TDoubleRect f = UnrotatedFrame();
  // The fill has one pixel per world unit of the frame, with each side passed through
  // ClampedPictureSize.
  int w = ClampedPictureSize(f.X1 - f.X0), h = ClampedPictureSize(f.Y0 - f.Y1);
  FScaleX = FScaleY = 1;
  // An empty frame gets the single transparent pixel.
  if (w < 1 || h < 1) {
    FPicture = TransparentPicturePixel();
    return;
  }
  // A frame beyond the image limits gets a coarser fill of the same look.
  while (!ImageSizeAllowed(w, h)) {
    // Each halving doubles the scale: a frame 10000 wide halved once gives 5000 pixels at FScaleX
    // 2.
    w = std::max(1, w / 2), h = std::max(1, h / 2);
    FScaleX = (f.X1 - f.X0) / w, FScaleY = (f.Y0 - f.Y1) / h;
  }
  FPicture = std::make_unique<TPngObject>(COLOR_RGBALPHA, 8, w, h);
  const int shifts[4] = {16, 8, 0, 24};  // blue, green, red in the colour row; alpha last
  // Blends each channel linearly at step/steps. Step 0 gives c1, and step never reaches steps, so
  // the last row or column stops one step short of c2. A channel going from 0 to 255 over 4 rows
  // gives 0, 64, 128 and 191.
  const auto mix2 = [&](uint32_t c1, uint32_t c2, int step, int steps, uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) {
      const double a = Channel(c1, shifts[i]), b = Channel(c2, shifts[i]);
      out[i] = static_cast<uint8_t>(RoundHalfAway(a + (b - a) * step / steps));
    }
  };
  for (int r = 0; r < h; ++r) {
    uint8_t* row = FPicture->Scanline(r);
    uint8_t* alpha = FPicture->AlphaScanline(r);
    for (int c = 0; c < w; ++c) {
      uint8_t p[4];
      // Fill type 0 is solid colour 1, type 1 a gradient down the rows, and type 2 a gradient
      // across the columns. Any other type blends the four colours bilinearly: colour 1 at
      // top-left, 2 top-right, 3 bottom-right, 4 bottom-left.
      if (FFillType == 0) {
        for (int i = 0; i < 4; ++i) p[i] = Channel(FColours[0], shifts[i]);
      } else if (FFillType == 1) {
        mix2(FColours[0], FColours[1], r, h, p);
      } else if (FFillType == 2) {
        mix2(FColours[0], FColours[1], c, w, p);
      } else {
        const double u = static_cast<double>(c) / w, v = static_cast<double>(r) / h;
        for (int i = 0; i < 4; ++i) {
          const double value = (1 - u) * (1 - v) * Channel(FColours[0], shifts[i]) +
                               u * (1 - v) * Channel(FColours[1], shifts[i]) + u * v * Channel(FColours[2], shifts[i]) +
                               (1 - u) * v * Channel(FColours[3], shifts[i]);
          // Rounding can land outside 0..255 at the edges, so the bilinear sum is clamped before
          // narrowing.
          p[i] = static_cast<uint8_t>(std::clamp<int64_t>(RoundHalfAway(value), 0, 255));
        }
      }
      // The colour row holds three bytes per pixel; alpha has a row of its own.
      row[3 * c] = p[0], row[3 * c + 1] = p[1], row[3 * c + 2] = p[2];
      alpha[c] = p[3];
    }
  }
}

const TPngObject* TDBitmap::Picture() {
  // A decoded or generated picture is reused until ReleaseCaches drops it.
  if (FPicture) return FPicture.get();
  if (FPictureKind == PictureKindRaster) {
    try {
      auto picture = std::make_unique<TPngObject>();
      if (FPictureData.empty())
        picture = TransparentPicturePixel();
      else
        picture->LoadFromMemory(FPictureData.data(), FPictureData.size());
      // A negative crop left means no crop. Right and bottom are inclusive and clamped to the
      // picture, and top is clamped to 0. Crop 10, -5, 5000, 20 on a 100x50 picture copies columns
      // 10..99 and rows 0..20.
      if (FCrop[0] >= 0) {
        const int left = FCrop[0], top = std::max(FCrop[1], 0);
        const int right = std::min(FCrop[2], picture->Width() - 1), bottom = std::min(FCrop[3], picture->Height() - 1);
        // A crop left of 100 on a 100-wide picture gives left > right, and the picture stays
        // uncropped.
        if (left <= right && top <= bottom) {
          if (!picture->HasColorRows()) EnsurePngAlpha(*picture);
          auto cropped = std::make_unique<TPngObject>(picture->ColorType(), 8, right - left + 1, bottom - top + 1);
          CopyPngToPng(*cropped, {0, 0, cropped->Width() - 1, cropped->Height() - 1}, *picture, {left, top});
          picture = std::move(cropped);
        }
      }
      FPicture = std::move(picture);
    } catch (const Exception&) {
      // An unreadable picture becomes a generated fill.
      FPictureKind = PictureKindFill;
      FPictureData.clear();
      FPictureName.clear();
      FPicture = TransparentPicturePixel();
      return FPicture.get();
    }
    // The scales are set from the frame only after a fresh decode, in world units per picture
    // pixel.
    const TDoubleRect f = UnrotatedFrame();
    FScaleX = (f.X1 - f.X0) / FPicture->Width();
    FScaleY = (f.Y0 - f.Y1) / FPicture->Height();
    return FPicture.get();
  }
  // Metafiles have no raster picture here; PictureMetafile serves them, and fills are generated.
  if (FPictureKind == PictureKindMetafile) return nullptr;
  BuildFill();
  return FPicture.get();
}

void TDBitmap::ComputeMetafileMargins() {
  TWideStringList& attributes = Attributes();
  // Pictures taken by TakePicture carry support version "2" and keep whatever FMargins already
  // holds.
  if (WideListValue(attributes, MetafileSupportName) == u"2") return;
  bool stored = true;
  for (int i = 0; i < 4; ++i) {
    const std::u16string text = WideListValue(attributes, MarginNames[i]);
    double value = 0;
    // Stored margins are used only when all four parse as numbers in [0, 1); if any fails, all
    // four are measured.
    if (text.empty() || !TryTextToFloat(PropertyValueText(text), value) || !(value >= 0 && value < 1)) stored = false;
    FMargins[static_cast<size_t>(i)] = value;
  }
  if (stored) return;
  FMargins = {0, 0, 0, 0};
  // The bounding box of the ink the metafile leaves on white.
  TBitmap raster(MarginRaster, MarginRaster, TPixelFormat::pf1bit);
  raster.Canvas().Brush().SetColor(0xFFFFFF);
  raster.Canvas().FillRect({0, 0, MarginRaster, MarginRaster});
  FMetafile->Draw(raster.Canvas(), {0, 0, MarginRaster, MarginRaster});
  // Flushes pending drawing so the scanlines read below hold the finished raster.
  GdiFlush();
  int left = MarginRaster, top = MarginRaster, right = -1, bottom = -1;
  for (int y = 0; y < MarginRaster; ++y) {
    const auto* row = static_cast<const uint8_t*>(raster.ScanLine(y));
    for (int x = 0; x < MarginRaster; ++x)
      if (!(row[x / 8] & (0x80 >> (x % 8)))) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  }
  // Margins are fractions of the raster. Ink from column 409 to 3686 gives left 409/4096 ≈ 0.0999
  // and right (4095 - 3686)/4096 ≈ 0.0999. A metafile leaving no ink keeps all four at zero.
  if (right >= 0)
    FMargins = {static_cast<double>(left) / MarginRaster, static_cast<double>(top) / MarginRaster,
                static_cast<double>(MarginRaster - 1 - right) / MarginRaster,
                static_cast<double>(MarginRaster - 1 - bottom) / MarginRaster};
  // The margins are written back to the attributes, so a later call reads them instead of
  // measuring again.
  for (int i = 0; i < 4; ++i)
    SetWideListValue(attributes, MarginNames[i], PropertyText(FloatText(6, FMargins[static_cast<size_t>(i)])));
}

TMetafile* TDBitmap::PictureMetafile() {
  if (FPictureKind != PictureKindMetafile) return nullptr;
  if (FMetafile) return FMetafile.get();
  try {
    // Without bytes, the metafile is an empty 1x1 one, made by opening and closing its canvas.
    if (FPictureData.empty()) {
      FMetafile = std::make_unique<TMetafile>();
      FMetafile->SetSize(1, 1);
      FMetafile->Canvas();
      FMetafile->CloseCanvas();
    } else {
      FMetafile = ReadMetafile(FPictureData);
    }
  } catch (const Exception&) {
    // An unreadable metafile turns the drawable into a fill, as Picture does with unreadable
    // rasters.
    FMetafile.reset();
    FPictureKind = PictureKindFill;
    FPictureData.clear();
    FPictureName.clear();
    FScaleX = FScaleY = 1;
    return nullptr;
  }
  // Margins are read or measured only for real metafile bytes; the scales then fit the inked part
  // to the frame.
  if (!FPictureData.empty()) ComputeMetafileMargins();
  const TDoubleRect f = UnrotatedFrame();
  const double mw = FMetafile->Width() * (1 - FMargins[0] - FMargins[2]);
  const double mh = FMetafile->Height() * (1 - FMargins[1] - FMargins[3]);
  if (mw != 0) FScaleX = (f.X1 - f.X0) / mw;
  if (mh != 0) FScaleY = (f.Y0 - f.Y1) / mh;
  return FMetafile.get();
}

std::unique_ptr<TPngObject> TDBitmap::RenderDisplayImage(bool strict) {
  const TPngObject* picture = Picture();
  // For a metafile Picture() gives null, and the result is an empty image; other pictures are
  // scaled and turned by the rotation angle.
  if (!picture) return std::make_unique<TPngObject>();
  return ScaledTurnedImage(*picture, FScaleX, FScaleY, RotationAngle(), strict);
}

const TPngObject* TDBitmap::DisplayImage() {
  // Metafiles are drawn directly and have no display image, except in shadows, which render their
  // own image through their RenderDisplayImage.
  if (FPictureKind == PictureKindMetafile && !dynamic_cast<TDrawableShadow*>(this)) return nullptr;
  if (!FDisplayImage) {
    FDisplayImage = RenderDisplayImage(false);
    // BGRA pixels are kept beside the image for BlendImage.
    FDisplayPixels = PngToBgra(*FDisplayImage);
  }
  return FDisplayImage.get();
}

bool TDBitmap::IsUpscaled() {
  // Fills never count as upscaled, and neither do turned pictures with unequal scales. Otherwise a
  // scale times the control's quality (1 without a control) of at least 1 counts, e.g. scale 0.5
  // at quality 2.
  if (FPictureKind == PictureKindFill) return false;
  if (RotationAngle() != 0 && FScaleX != FScaleY) return false;
  const double quality = GetControl() ? GetControl()->Quality() : 1.0;
  return FScaleX * quality >= 1 || FScaleY * quality >= 1;
}

// ---- Drawing.

void TDBitmap::DrawImage(TLayout& layout, const TPngObject& image, bool useViewCache) {
  TDoubleRect bounds;
  TDrawable::GetBounds(false, bounds);
  // With a pen, the bounds become the box around the points alone.
  if (PenWidth() != 0 && PointCount() > 0) {
    bounds = {GetPoint(0).X, GetPoint(0).Y, GetPoint(0).X, GetPoint(0).Y};
    for (const TDoublePoint& p : Points()) IncludePoint(bounds, p);
  }
  // full is the bounds in layout pixels, and visible is its part inside the layout.
  const TRect full{layout.WorldToPixelX(bounds.X0), layout.WorldToPixelY(bounds.Y1), layout.WorldToPixelX(bounds.X1),
                   layout.WorldToPixelY(bounds.Y0)};
  const TRect visible{std::max(full.Left, 0), std::max(full.Top, 0), std::min(full.Right, layout.Width()),
                      std::min(full.Bottom, layout.Height())};
  const auto stretch = [&] {
    layout.BlendImage(FDisplayPixels.data(), image.Width(), image.Height(), full);
  };
  // The view cache only pays when the image is larger than the layout: at Sx 1, a 3000-pixel-wide
  // image on a 1000-pixel layout does not fit.
  const bool fits = image.Width() / layout.Sx() <= layout.Width() + 1 && image.Height() / layout.Sy() <= layout.Height() + 1;
  // Export, shadows, non-bitmap layouts, fitting images and frames entirely off the layout are
  // always stretched directly, and any cache is dropped.
  if (!useViewCache || !layout.BitmapMode() || fits || visible.IsEmpty()) {
    stretch();
    FViewCache.reset();
    return;
  }
  TBitmap* surface = layout.Bitmap();
  GdiFlush();
  // A cache of the same size taken at the same world mapping is copied straight into the surface
  // at 4 bytes per pixel, skipping the stretch.
  if (FViewCache && FViewCache->Width() == visible.Width() && FViewCache->Height() == visible.Height() &&
      FViewCacheWorld == layout.World()) {
    for (int y = 0; y < visible.Height(); ++y)
      std::memcpy(static_cast<uint8_t*>(surface->ScanLine(visible.Top + y)) + visible.Left * 4,
                  FViewCache->ScanLine(y), static_cast<size_t>(visible.Width()) * 4);
    return;
  }
  // Otherwise the image is stretched, and the visible pixels are kept together with the world they
  // were drawn at.
  stretch();
  FViewCache = std::make_unique<TBitmap>(visible.Width(), visible.Height(), TPixelFormat::pf32bit);
  for (int y = 0; y < visible.Height(); ++y)
    std::memcpy(FViewCache->ScanLine(y), static_cast<uint8_t*>(surface->ScanLine(visible.Top + y)) + visible.Left * 4,
                static_cast<size_t>(visible.Width()) * 4);
  FViewCacheWorld = layout.World();
}

void TDBitmap::Draw(TLayout& layout, bool withShadow) {
  // The shadow is drawn first, under the picture, and without a shadow of its own.
  if (withShadow && Shadow()) Shadow()->Draw(layout, false);
  if (PointCount() < 4) return;
  if (FPictureKind != PictureKindMetafile) {
    const TPngObject* image = DisplayImage();
    if (image && !image->Empty()) {
      // Only on-screen drawing of non-shadow pictures uses the view cache.
      DrawImage(layout, *image, !FForExport && !dynamic_cast<TDrawableShadow*>(this));
      return;
    }
  } else if (TMetafile* metafile = PictureMetafile(); metafile && metafile->Width() > 0 && metafile->Height() > 0) {
    // The whole metafile, margins included, is placed so its inked part meets the frame. A 0.1
    // left margin on a metafile 1000 wide at FScaleX 0.5 extends the left edge 50 units past f.X0.
    const TDoubleRect f = UnrotatedFrame();
    const double mw = metafile->Width() * FScaleX, mh = metafile->Height() * FScaleY;
    const TDoubleRect position{f.X0 - FMargins[0] * mw, f.Y0 + FMargins[1] * mh, f.X1 + FMargins[2] * mw,
                               f.Y1 - FMargins[3] * mh};
    layout.DrawMetafile(*metafile, Origin(), -RotationAngle(), position);
    return;
  }
  // An empty image or an unusable metafile draws nothing, so the cache no longer matches what is
  // shown.
  FViewCache.reset();
}

void TDBitmap::DrawForExport(TLayout& layout, bool flag) {
  // While set, Draw skips the view cache; it is cleared on both the normal and the error path.
  FForExport = true;
  try {
    TEdgedable::DrawForExport(layout, flag);
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    FForExport = false;
    throw;
  }
  FForExport = false;
}

// ---- Changes.

void TDBitmap::ReplacePictureData(TDrawableHost* recorder, std::string data, uint8_t kind) {
  // Both assignments are recorded through Assign. The name is derived from the new bytes by
  // PictureDigestName and is not recorded.
  Assign(recorder, FPictureData, std::move(data));
  Assign(recorder, FPictureKind, kind);
  FPictureName = PictureDigestName(FPictureData);
}

// Type 1 is bitmap bytes converted to PNG, 2 is PNG kept as is once it decodes, and 3 is TIFF
// converted to PNG. Type 4 is a metafile, kept as is once it reads. Any reading error returns
// false with the drawable unchanged.
bool TDBitmap::TakePicture(const std::string& bytes, int type) {
  std::string data;
  try {
    switch (type) {
      case 1: data = BitmapBytesToPng(bytes)->SaveToMemory(); break;
      case 2: {
        TPngObject check;
        check.LoadFromMemory(bytes.data(), bytes.size());
        data = bytes;
        break;
      }
      case 3: data = TiffBytesToPng(bytes)->SaveToMemory(); break;
      // The metafile is read only to check the bytes; the object it yields is discarded.
      case 4: ReadMetafile(bytes), data = bytes; break;
      default: return false;
    }
  } catch (const Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    // The readers turn their own allocation failures into their errors;
    // this covers what runs around them (the PNG bytes, the copies).
    return false;
  }
  // The change runs between two cache-release records: the data and kind go through
  // ReplacePictureData, and support version "2" is recorded so the margins are no longer measured.
  TDrawableHost* recorder = BeginChange();
  RecordReleaseCaches(recorder);
  ReleaseCaches();
  ReplacePictureData(recorder, std::move(data), type == 4 ? PictureKindMetafile : PictureKindRaster);
  if (TUndoRedo* history = HistoryOf(recorder))
    history->RecordWideValue(MetafileSupportName, Attributes(), u"2");
  else
    SetWideListValue(Attributes(), MetafileSupportName, u"2");
  // New pictures have no margins, so the inked part is the whole metafile.
  FMargins = {0, 0, 0, 0};
  RecordReleaseCaches(recorder);
  EndChange(recorder);
  // Setting corner 0 to itself squares the frame and refits the scales to the new picture, keeping
  // the frame's size.
  SetPoint(0, GetPoint(0));
  return true;
}

bool TDBitmap::LoadPictureStream(TStream& stream, int type) {
  // Types outside 1..4 are rejected before the stream is read.
  if (type < 1 || type > 4) return false;
  return TakePicture(StreamBytes(stream), type);
}

bool TDBitmap::LoadPictureFile(const std::u16string& path) {
  TMemoryStream file;
  // Files that fail to load or exceed 256 MiB are refused; the format is detected from the bytes,
  // not from the file name.
  if (!LoadFileToStream(path, file) || file.Size() > (int64_t(256) << 20)) return false;
  const std::string bytes(file.Memory(), static_cast<size_t>(file.Size()));
  switch (DetectPictureFormat(bytes)) {
    case TPictureFormat::Png: return TakePicture(bytes, 2);
    case TPictureFormat::Bitmap: return TakePicture(bytes, 1);
    case TPictureFormat::Tiff: return TakePicture(bytes, 3);
    case TPictureFormat::Metafile: return TakePicture(bytes, 4);
    case TPictureFormat::Unknown: break;
  }
  // Any other format the system reads, drawn into a bitmap.
  try {
    const std::string png = SystemPictureToPng(bytes)->SaveToMemory();
    return TakePicture(png, 2);
  } catch (const Exception&) {
    return false;
  }
}

bool TDBitmap::LoadClipboardBitmap() {
  std::string bytes;
  // The clipboard is closed on every path after the DIB bytes are copied, before any conversion
  // runs.
  if (!OpenClipboard(nullptr)) return false;
  if (HANDLE data = GetClipboardData(CF_DIB)) {
    const SIZE_T size = GlobalSize(data);
    if (const void* p = GlobalLock(data)) {
      bytes.assign(static_cast<const char*>(p), size);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (bytes.empty()) return false;
  std::string png;
  try {
    png = BitmapBytesToPng(bytes, true)->SaveToMemory();
  } catch (const Exception&) {
    return false;
  }
  // The clipboard bitmap is taken as a PNG, type 2.
  return TakePicture(png, 2);
}

void TDBitmap::SetFillColour(int index, uint32_t colour) {
  // Indices outside 0..3 are ignored. A colour change discards any loaded picture: the data is
  // emptied and the kind becomes a fill.
  if (index < 0 || index > 3) return;
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FColours[static_cast<size_t>(index)], colour);
  ReplacePictureData(recorder, std::string(), PictureKindFill);
  RecordReleaseCaches(recorder);
  // Dropping the old picture makes the next Picture() build the fill from the new colours.
  ReleaseCaches();
  EndChange(recorder);
}

void TDBitmap::SetFillType(uint8_t type) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FFillType, type);
  ReplacePictureData(recorder, std::string(), PictureKindFill);
  RecordReleaseCaches(recorder);
  ReleaseCaches();
  EndChange(recorder);
}

void TDBitmap::SetHyperlink(const std::u16string& text) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FHyperlink, text);
  EndChange(recorder);
}

void TDBitmap::SetCropRect(const std::array<int32_t, 4>& crop) {
  TDrawableHost* recorder = BeginChange();
  RecordReleaseCaches(recorder);
  Assign(recorder, FCrop, crop);
  // The crop applies when the stored bytes are next decoded, which dropping the caches forces.
  ReleaseCaches();
  RecordReleaseCaches(recorder);
  EndChange(recorder);
}

void TDBitmap::SetScaleX(double value) {
  // Zero and unchanged values are ignored and scales above 3 become 3; the frame is then resized
  // to the picture and recorded through SetPoint.
  if (value == 0 || value == FScaleX) return;
  FScaleX = std::min(value, 3.0);
  FitFrameToPicture();
}

void TDBitmap::SetScaleY(double value) {
  if (value == 0 || value == FScaleY) return;
  FScaleY = std::min(value, 3.0);
  FitFrameToPicture();
}

// ---- Properties.

int TDBitmap::PropertyCount() const { return 10; }

void TDBitmap::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  struct TEntry {
    std::string Name;
    int Kind;
  };
  static const TEntry entries[] = {
      {"obraz", 16},
      {"obraz - skala X", 13},
      {"obraz - skala Y", 14},
      {"wypełnienie - typ"_cp, 30},
      {"wypełnienie - kolor 1"_cp, 6},
      {"wypełnienie - kolor 2"_cp, 6},
      {"wypełnienie - kolor 3"_cp, 6},
      {"wypełnienie - kolor 4"_cp, 6},
      {"hiperłącze"_cp, 18},
  };
  // Index 9 is the base drawable's property 7; indices 0..8 are this class's own.
  if (index == 9) return TDrawable::GetProperty(7, name, kind, value);
  if (index < 0 || index > 8) return;
  name = PropertyText(TranslateText(entries[index].Name));
  kind = entries[index].Kind;
  switch (index) {
    case 0: value.clear(); break;
    case 1: value = PropertyText(FloatText(0, FScaleX)); break;
    case 2: value = PropertyText(FloatText(0, FScaleY)); break;
    case 3: value = PropertyText(IntToText(FFillType)); break;
    case 8: value = FHyperlink; break;
    // Indices 4..7 are colours 1..4, shown as signed integers.
    default: value = PropertyText(IntToText(static_cast<int32_t>(FColours[static_cast<size_t>(index - 4)]))); break;
  }
}

void TDBitmap::SetProperty(int index, const std::u16string& value) {
  switch (index) {
    // A non-empty value is a file path. An empty value takes the clipboard bitmap, and the control
    // reports when there is none. The load is recorded between two cache releases.
    case 0: {
      TDrawableHost* recorder = BeginChange();
      RecordReleaseCaches(recorder);
      if (!value.empty()) {
        LoadPictureFile(value);
      } else if (!LoadClipboardBitmap()) {
        if (TDrawableHost* control = GetControl()) control->ShowNoClipboardBitmap(TranslateText(NoClipboardBitmapText()));
      }
      RecordReleaseCaches(recorder);
      EndChange(recorder);
      break;
    }
    case 1: SetScaleX(TextToFloat(PropertyValueText(value))); break;
    case 2: SetScaleY(TextToFloat(PropertyValueText(value))); break;
    // The fill type is read as an integer and narrowed to a byte.
    case 3: SetFillType(static_cast<uint8_t>(PropertyInteger(PropertyValueText(value)))); break;
    case 4:
    case 5:
    case 6:
    case 7: SetFillColour(index - 4, static_cast<uint32_t>(PropertyInteger(PropertyValueText(value)))); break;
    case 8: SetHyperlink(value); break;
    case 9: TDrawable::SetProperty(7, value); break;
    default: break;
  }
}

// ---- Stored form.

void TDBitmap::Store(TODB& odb) {
  // Writes the base data, the embed flag, the bytes when embedded, the name, four colours, the
  // fill type, the kind, the hyperlink and four crop values, the order Load reads for recent
  // versions.
  TEdgedable::Store(odb);
  TDrawableHost* control = GetControl();
  // Pictures are embedded when there is no control.
  const bool embed = control ? control->EmbedPictures() : true;
  odb.WriteBoolean(embed);
  if (embed) {
    TMemoryStream data;
    data.WriteBuffer(FPictureData.data(), static_cast<int64_t>(FPictureData.size()));
    data.SetPosition(0);
    odb.WriteBlock(data);
  }
  // The name is refreshed from the bytes on every store and is empty without bytes.
  FPictureName = FPictureData.empty() ? std::u16string() : PictureDigestName(FPictureData);
  odb.WriteWideString(FPictureName);
  for (uint32_t colour : FColours) odb.WriteInteger(static_cast<int32_t>(colour));
  odb.WriteByte(FFillType);
  odb.WriteByte(FPictureKind);
  odb.WriteWideString(FHyperlink);
  for (int32_t c : FCrop) odb.WriteInteger(c);
}

namespace {

std::string BlockBytes(TMemoryStream& block) { return std::string(block.Memory(), static_cast<size_t>(block.Size())); }

}  // namespace

void TDBitmap::Load(TODB& odb, int classVersion) {
  TEdgedable::Load(odb, classVersion);
  const int v = classVersion;
  // Drawables saved before version 68 get the no-pen, white-fill look the constructor gives.
  if (v < 68) {
    SetPenWidth(0);
    SetFillColor(0xFFFFFF);
  }
  LoadPicturePart(odb, classVersion);
}

void TDBitmap::LoadPicturePart(TODB& odb, int classVersion) {
  const int v = classVersion;
  // Loading starts from no picture; the kind stays as it was until it is read.
  ReleaseCaches();
  FPictureData.clear();
  // Versions before 10 hold a compressed bitmap, converted to PNG, and a second block that is
  // skipped; an unreadable bitmap leaves no picture.
  if (v < 10) {
    TMemoryStream block;
    odb.ReadCompressed(block);
    try {
      FPictureData = BitmapBytesToPng(BlockBytes(block))->SaveToMemory();
      FPictureKind = PictureKindRaster;
    } catch (const Exception&) {
      FPictureData.clear();
    }
    odb.SkipCompressed();
  } else if (v == 10) {
    TMemoryStream block;
    odb.ReadCompressed(block);
    FPictureData = BlockBytes(block);
    if (!FPictureData.empty()) FPictureKind = PictureKindRaster;
  }
  // Versions before 38 carry one more compressed block, which is skipped.
  if (v < 38) odb.SkipCompressed();
  // Before version 11 nothing more follows; the name is derived from the bytes.
  if (v < 11) {
    FPictureName = FPictureData.empty() ? std::u16string() : PictureDigestName(FPictureData);
    return;
  }
  // Versions 11 to 53 hold compressed bytes and a derived name. From 54 on come an embed flag, the
  // block when embedded, and the stored name, narrow before 63.
  if (v < 54) {
    TMemoryStream block;
    odb.ReadCompressed(block);
    FPictureData = BlockBytes(block);
    FPictureName = FPictureData.empty() ? std::u16string() : PictureDigestName(FPictureData);
  } else {
    if (odb.ReadBoolean()) {
      TMemoryStream block;
      odb.ReadBlock(block);
      FPictureData = BlockBytes(block);
    }
    FPictureName = v < 63 ? PropertyText(odb.ReadString()) : odb.ReadWideString();
  }
  FColours[0] = static_cast<uint32_t>(odb.ReadInteger());
  FColours[1] = static_cast<uint32_t>(odb.ReadInteger());
  // Before 58 only two colours were kept, drawn as a type 1 gradient.
  if (v < 58) {
    FFillType = 1;
  } else {
    FColours[2] = static_cast<uint32_t>(odb.ReadInteger());
    FColours[3] = static_cast<uint32_t>(odb.ReadInteger());
    FFillType = odb.ReadByte();
  }
  // The stored kind overrides any kind set above.
  FPictureKind = odb.ReadByte();
  // Before 51 colours had no alpha. A no-colour value in either colour clears both to 0; otherwise
  // both become opaque, e.g. 0x00336699 becomes 0xFF336699.
  if (v < 51) {
    if (FColours[0] == DrawableNoColour || FColours[1] == DrawableNoColour) {
      FColours[0] = FColours[1] = 0;
    } else {
      FColours[0] |= 0xFF000000u;
      FColours[1] |= 0xFF000000u;
    }
  }
  // The hyperlink is present from version 13 and the crop from 57; older loads keep the crop
  // already held.
  if (v > 12) FHyperlink = v < 63 ? PropertyText(odb.ReadString()) : odb.ReadWideString();
  if (v > 56)
    for (int32_t& c : FCrop) c = odb.ReadInteger();
}

// ---- Exports.

std::unique_ptr<TLayout> TDBitmap::RenderPictureLayout(double sx, double sy, double scaleX, double scaleY) {
  auto layout = std::make_unique<TLayout>();
  // Metafiles and missing pictures give an empty layout.
  if (FPictureKind == PictureKindMetafile || !Picture()) return layout;
  const double oldX = FScaleX, oldY = FScaleY;
  // The scales are swapped for the export's for one render, e.g. scaleX 2 at sx 0.5 renders with
  // FScaleX 4.
  FScaleX = scaleX / sx;
  FScaleY = scaleY / sy;
  std::unique_ptr<TPngObject> image;
  try {
    image = RenderDisplayImage(true);
  } catch (...) {
    // Catches all: the scale is restored for every error, and a picture too large to render is out of resources.
    FScaleX = oldX, FScaleY = oldY;
    throw EOutOfResources("Out of system resources");
  }
  FScaleX = oldX, FScaleY = oldY;
  TDoubleRect bounds;
  TDrawable::GetBounds(false, bounds);
  layout->SetPixelSize(image->Width(), image->Height());
  layout->SetWorld(bounds);
  // The layout is cleared to 0, then the BGRA rows are copied, clipped to the smaller of image and
  // bitmap.
  layout->Clear(0);
  const std::vector<uint8_t> pixels = PngToBgra(*image);
  TBitmap* bitmap = layout->Bitmap();
  GdiFlush();
  for (int y = 0; y < std::min(image->Height(), bitmap->Height()); ++y)
    std::memcpy(bitmap->ScanLine(y), pixels.data() + static_cast<size_t>(y) * image->Width() * 4,
                static_cast<size_t>(std::min(image->Width(), bitmap->Width())) * 4);
  return layout;
}

void TDBitmap::WriteSVGPattern(std::string& element, std::string& address, std::string& fill, int top0, int left0,
                               const TLayoutMapping& mapping, const std::string& addressPrefix,
                               const std::u16string& folder, const std::string& id, bool withAddress) {
  // A fill whose pixels all share one colour is written as that plain colour with no image: type
  // 0, a gradient with equal ends, or four equal corners.
  const bool plain = FPictureKind == PictureKindFill &&
                     (FFillType == 0 || (FFillType <= 2 && FColours[0] == FColours[1]) ||
                      (FFillType >= 3 && FColours[0] == FColours[1] && FColours[1] == FColours[2] &&
                       FColours[2] == FColours[3]));
  if (plain) {
    address.clear();
    fill = RgbaText(FColours[0]);
    return;
  }
  TDrawableHost* control = GetControl();
  TLayoutMapping content = mapping;
  std::unique_ptr<TLayout> rendered;
  // Upscaled pictures render at their own pixel size (sx and sy 1). Otherwise they render at the
  // content mapping's pixel sizes, with the call bracketed by FitLayoutToContent with true and
  // then false.
  if (IsUpscaled()) {
    rendered = RenderPictureLayout(1, 1, FScaleX, FScaleY);
  } else {
    if (control) control->FitLayoutToContent(content, true);
    rendered = RenderPictureLayout(content.Sx, content.Sy, FScaleX, FScaleY);
    if (control) control->FitLayoutToContent(content, false);
  }
  // The rendered picture as an RGBA PNG; a single byte marks a fully
  // transparent one.
  ImageCache().Clear();
  // Rows are copied as they lie in the bitmap into a four-channel PNG; any non-zero alpha byte
  // makes it visible.
  if (TBitmap* bitmap = rendered->Bitmap(); bitmap && rendered->Width() > 0) {
    GdiFlush();
    TPngPixels pixels;
    pixels.Width = rendered->Width();
    pixels.Height = rendered->Height();
    pixels.ColorType = COLOR_RGBALPHA;
    pixels.RowBytes = static_cast<size_t>(pixels.Width) * 4;
    bool visible = false;
    for (int y = 0; y < pixels.Height; ++y) {
      const auto* row = static_cast<const uint8_t*>(bitmap->ScanLine(y));
      pixels.Rows.insert(pixels.Rows.end(), row, row + pixels.RowBytes);
      for (size_t x = 3; x < pixels.RowBytes; x += 4) visible = visible || row[x] != 0;
    }
    const std::string png = visible ? EncodePng(pixels) : std::string(1, '\0');
    ImageCache().WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
  }
  std::string names;
  if (ImageCache().Size() > 0) AppendImageFileName(names, 0, folder);
  // A cache holding only the one-byte marker gets the shared name null.png; a real PNG is named
  // after ExportName.
  const std::string name = ImageCache().Size() > 1 ? ExportName + ".png" : "null.png";
  address = addressPrefix + (addressPrefix.empty() ? "" : "/") + name + (control ? control->ImageAddressSuffix() : "");
  TDoubleRect bounds;
  TDrawable::GetBounds(false, bounds);
  // The pattern spans the bounds in pixels, offset by the element's top-left corner so it lines up
  // inside the element.
  const int l = mapping.WorldToPixelX(bounds.X0), t = mapping.WorldToPixelY(bounds.Y1);
  const int w = mapping.WorldToPixelX(bounds.X1) - l, h = mapping.WorldToPixelY(bounds.Y0) - t;
  element += "<pattern id=\"p" + id + "\" x=\"" + IntToText(l - left0) + "\" y=\"" + IntToText(t - top0) +
             "\" width=\"" + IntToText(w) + "\" height=\"" + IntToText(h) + "\" patternUnits=\"userSpaceOnUse\">";
  element += "<image id=\"pi" + id + "\" x=\"0\" y=\"0\" width=\"" + IntToText(w) + "\" height=\"" + IntToText(h) +
             "\" preserveAspectRatio=\"none\"";
  if (withAddress) element += " xlink:href=\"" + TXmlWriter::Escape(address) + "\"";
  element += "></image></pattern>";
  fill = "url(#p" + id + ")";
}

void TDBitmap::WriteSVG(TSvgWriter& writer) {
  if (Shadow()) Shadow()->WriteSVG(writer);
  // Pictures with a hover action or hyperlink are written as HTML by a writer that takes a copy of
  // this writer's mapped state and is cleared before writing.
  if (HoverAction || !FHyperlink.empty()) {
    // Linked pictures are HTML elements of their own.
    THtmlWriter html;
    static_cast<TMappedWriter&>(html) = writer;
    html.Clear();
    std::string script;
    WriteHTML(html, writer.Folder, script);
    writer.Write(html.Text());
    return;
  }
  TDoubleRect bounds;
  TDrawable::GetBounds(false, bounds);
  const TLayoutMapping& m = writer.Mapping;
  const int l = m.WorldToPixelX(bounds.X0), t = m.WorldToPixelY(bounds.Y1);
  const int r = m.WorldToPixelX(bounds.X1), b = m.WorldToPixelY(bounds.Y0);
  // A box with no width or height writes nothing.
  if (r - l <= 0 || b - t <= 0) return;
  const TRect box{l, t, r, b};
  std::string e = SvgElementOpening(writer, box);
  std::string address, fill, pattern;
  // The image address is left out when the writer runs timed scripts.
  WriteSVGPattern(pattern, address, fill, t, l, m, writer.AddressPrefix, writer.Folder, ExportName, !writer.TimedScript);
  // The pattern fills the drawable's outline path, shifted to the element's origin.
  e += "<defs>" + pattern + "</defs><path d=\"" + OutlinePathText(m, -l, -t) + " Z\" style=\"fill:" + fill +
       ";stroke-width:0;\"/></svg>";
  EmitSvgElement(writer, e, box, address);
}

void TDBitmap::CollectFiles(std::vector<std::u16string>& collector) {
  // Nothing is collected without bytes; otherwise the name, stored or derived, and the bytes are
  // appended as a pair.
  if (FPictureData.empty()) return;
  collector.push_back(FPictureName.empty() ? PictureDigestName(FPictureData) : FPictureName);
  // The bytes, one character each.
  collector.emplace_back(FPictureData.begin(), FPictureData.end());
  // Each character is masked to its low byte, since widening a char above 0x7F where char is
  // signed would set the high bits.
  for (char16_t& c : collector.back()) c = static_cast<char16_t>(c & 0xFF);
}
