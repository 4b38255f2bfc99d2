// Pictures in frames, background effects, glowing texts and pages: generated
// fills and their rounding, scales and crops, loading of every picture type
// (with undo), properties, stored forms and their old versions, hit tests,
// rendering against reference images, damaged pictures inside documents, and
// the exports read by outside programs.
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// Before <windows.h>, which renames RegisterClass to RegisterClassW.
#include "odb/TODB.h"

#include "DrawableTestHost.h"
#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "classlib/TCanvas.h"
#include "classlib/TMetafile.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/ExportWriters.h"
#include "graphics/drawables/PictureFormats.h"
#include "graphics/drawables/TBkgEffect.h"
#include "graphics/drawables/TDBitmap.h"
#include "graphics/drawables/TGraphPage.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TRectangle.h"
#include "odb/TUndoRedo.h"

#undef RegisterClass

namespace {

using TPictureHost = TTestHost;

// A layout of width x height pixels with the toolkit's world (one unit per
// pixel, y = -row), cleared to the colour.
std::unique_ptr<TLayout> Toolkit(int width, int height, uint32_t colour = 0xFFFFFFFF) {
  auto layout = std::make_unique<TLayout>();
  layout->SetPixelSize(width, height);
  // The world spans x 0 to width and y -height to 0, so pixel row r shows world y = -r; in a 120 x
  // 70 layout, pixel (60, 30) is the world point (60, -30), which the tests below rely on when
  // they read pixels back.
  layout->SetWorld({0, -static_cast<double>(height), static_cast<double>(width), 0});
  // The colour's top byte is the alpha, as the tests show: 0xFF000000 reads back as opaque black
  // {0, 0, 0, 255} and 0x00000000 leaves a transparent layout.
  layout->Clear(colour);
  return layout;
}

// A picture of width x height: red rising to the right, green rising down,
// blue 40, alpha 255 (or a transparent left column when asked).
std::string TestPng(int width, int height, bool transparentColumn = false) {
  TPngObject png(COLOR_RGBALPHA, 8, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Colour bytes are three per pixel in the scanline, in the order PicturePixel reads them
      // back (blue, green, red); the alpha lives in its own scanline.
      uint8_t* p = png.Scanline(y) + 3 * x;
      p[0] = 40;
      // std::max keeps a one-row or one-column picture from dividing by zero; with height 4 the
      // rows get 0, 85, 170 and 255, so the last row and column always reach 255.
      p[1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
      p[2] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
      // Only column 0 turns transparent, and only when asked; every other pixel stays fully
      // opaque.
      png.AlphaScanline(y)[x] = transparentColumn && x == 0 ? 0 : 255;
    }
  return png.SaveToMemory();
}

std::string TestMetafile() {
  TMetafile picture;
  // The rectangle at (10, 5)-(30, 15) fills part of the 40 x 20 picture and leaves the rest empty,
  // so a rendering shows both.
  picture.SetSize(40, 20);
  TCanvas& c = picture.Canvas();
  c.Brush().SetColor(0x0000FF);
  c.FillRect({10, 5, 30, 15});
  // Drawing on the canvas ends here, before the picture is saved to the stream.
  picture.CloseCanvas();
  TMemoryStream stream;
  picture.SaveToStream(stream);
  // Exactly Size() bytes are copied from the stream's memory, so the string holds the saved
  // picture and nothing after it.
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

bool Load(TDBitmap& bitmap, const std::string& bytes, int type) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // WriteBuffer leaves the position at the end; without the rewind the loader would start at the
  // end of the data.
  stream.SetPosition(0);
  // The type numbers the tests use are 1 bitmap, 2 PNG, 3 TIFF and 4 metafile; 7 is a type the
  // loader refuses.
  return bitmap.LoadPictureStream(stream, type);
}

// The picture's pixel as blue, green, red, alpha.
TBgra PicturePixel(const TPngObject& png, int x, int y) {
  const uint8_t* p = png.Scanline(y) + 3 * x;
  // A picture without an alpha channel reads as fully opaque, 255.
  return {p[0], p[1], p[2], png.HasAlpha() ? png.AlphaScanline(y)[x] : uint8_t(255)};
}

std::vector<TDrawable*> Raw(const std::vector<std::unique_ptr<TDrawable>>& list) {
  // The pointers do not own anything; the unique_ptrs in the list keep the drawables alive while
  // the raw list is stored.
  std::vector<TDrawable*> raw;
  for (const auto& d : list) raw.push_back(d.get());
  return raw;
}

// The comma expression runs InstallBkgEffectShadows during static initialisation, before any test,
// so SetShadow makes a TBkgEffect that the shadow tests can cast to.
const bool ShadowsAreEffects = (InstallBkgEffectShadows(), true);

}  // namespace

// ---- Generated fills.

TEST(Pictures, NewBitmapIsAnInvisibleFillUntilColourOneIsOpaque) {
  TDBitmap bitmap;
  // The frame (10, -10)-(110, -60) is 100 wide and 50 tall, so the generated fill picture gets 100
  // x 50 pixels at scale 1.
  bitmap.SetFrame(10, -10, 110, -60);
  const TPngObject* picture = bitmap.Picture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 100);
  EXPECT_EQ(picture->Height(), 50);
  EXPECT_EQ(bitmap.ScaleX(), 1);
  EXPECT_EQ(bitmap.ScaleY(), 1);
  // A new bitmap's fill is white with alpha 0, which is why drawing it over opaque black changes
  // nothing.
  EXPECT_EQ(PicturePixel(*picture, 50, 25), (TBgra{255, 255, 255, 0}));
  auto layout = Toolkit(120, 70, 0xFF000000);
  bitmap.Draw(*layout, true);
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 60, 30), (TBgra{0, 0, 0, 255})) << "nothing visible";

  // Making colour 1 opaque makes the same fill visible; the layout pixels at columns 9 and 110
  // stay black because the frame covers x 10 to 110 only.
  bitmap.SetFillColour(0, 0xFFFFFFFF);
  bitmap.Draw(*layout, true);
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 60, 30), (TBgra{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 9, 30), (TBgra{0, 0, 0, 255})) << "left of the frame";
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 110, 30), (TBgra{0, 0, 0, 255})) << "right of the frame";
}

TEST(Pictures, GradientsRoundHalvesAwayFromZero) {
  struct TCase {
    uint8_t Type;
    int Width, Height;
    std::vector<uint32_t> Colours;
    std::vector<std::pair<TPoint, TBgra>> Pixels;
  } cases[] = {
      // Four rows from black to white: 0, 63.75, 127.5, 191.25.
      {1, 1, 4, {0xFF000000, 0xFFFFFFFF}, {{{0, 0}, {0, 0, 0, 255}}, {{0, 1}, {64, 64, 64, 255}},
                                            {{0, 2}, {128, 128, 128, 255}}, {{0, 3}, {191, 191, 191, 255}}}},
      // Columns, with the opacity fading too.
      {2, 4, 1, {0xFF0000FF, 0x00FF0000}, {{{0, 0}, {0, 0, 255, 255}}, {{1, 0}, {64, 0, 191, 191}},
                                            {{3, 0}, {191, 0, 64, 64}}}},
      // Four colours, one in each corner; the middle mixes all four.
      {3, 2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}, {{{0, 0}, {0, 0, 255, 255}},
                                                                    {{1, 0}, {0, 128, 128, 255}},
                                                                    {{0, 1}, {128, 128, 255, 255}},
                                                                    {{1, 1}, {128, 128, 128, 255}}}},
  };
  // Each case generates a fill of Width x Height pixels and checks chosen pixels, so the rounding
  // of half steps is seen directly in the picture.
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    TDBitmap bitmap;
    // The bottom edge is -Height because world y falls downward, one unit per pixel.
    bitmap.SetFrame(0, 0, c.Width, -c.Height);
    for (size_t i = 0; i < c.Colours.size(); ++i) bitmap.SetFillColour(static_cast<int>(i), c.Colours[i]);
    bitmap.SetFillType(c.Type);
    const TPngObject* picture = bitmap.Picture();
    ASSERT_EQ(picture->Width(), c.Width);
    ASSERT_EQ(picture->Height(), c.Height);
    // In case 3, the middle pixel (1, 1) averages the four corner colours; its red is (255 + 0 + 0
    // + 255) / 4 = 127.5, which rounds away from zero to 128.
    for (const auto& [at, expected] : c.Pixels) EXPECT_EQ(PicturePixel(*picture, at.X, at.Y), expected) << at.X << "," << at.Y;
  }
}

// ---- Raster pictures: loading, scales, crops, undo.

TEST(Pictures, ScalesAreCappedAtThreeAndZeroChangesNothing) {
  TDBitmap bitmap;
  bitmap.SetFrame(0, 0, 20, -10);
  // Loading a 20 x 10 PNG into a 20 x 10 frame gives scales of exactly 1.
  ASSERT_TRUE(Load(bitmap, TestPng(20, 10), 2));
  EXPECT_EQ(bitmap.PictureKind(), PictureKindRaster);
  EXPECT_EQ(bitmap.ScaleX(), 1);
  // A scale above 3 is stored as 3, and the frame widens with it: 20 pixels x 3 = 60 units.
  bitmap.SetScaleX(5);
  EXPECT_EQ(bitmap.ScaleX(), 3);
  EXPECT_EQ(bitmap.UnrotatedFrame(), (TDoubleRect{0, 0, 60, -10})) << "the frame follows the picture";
  // A zero scale is ignored and the earlier 3 stays.
  bitmap.SetScaleX(0);
  EXPECT_EQ(bitmap.ScaleX(), 3);
  // Scale Y 0.5 makes the frame 10 x 0.5 = 5 units tall.
  bitmap.SetScaleY(0.5);
  EXPECT_EQ(bitmap.UnrotatedFrame(), (TDoubleRect{0, 0, 60, -5}));
  // Dragging a corner keeps the frame a rectangle and sets the scales.
  bitmap.SetPoint(2, {40, -20});
  EXPECT_EQ(bitmap.GetPoint(1), (TDoublePoint{40, 0}));
  EXPECT_EQ(bitmap.GetPoint(3), (TDoublePoint{0, -20}));
  EXPECT_EQ(bitmap.ScaleX(), 2);
  EXPECT_EQ(bitmap.ScaleY(), 2);
  // The image for display is the picture at its scales: 20 x 2 by 10 x 2 pixels.
  const TPngObject* image = bitmap.DisplayImage();
  EXPECT_EQ(image->Width(), 40);
  EXPECT_EQ(image->Height(), 20);
}

TEST(Pictures, CropUsesThePartWithItsEdges) {
  TDBitmap bitmap;
  bitmap.SetFrame(0, 0, 40, -40);
  ASSERT_TRUE(Load(bitmap, TestPng(40, 40), 2));
  // The crop rectangle includes both edges: columns 10 to 19 give 19 - 10 + 1 = 10 pixels and rows
  // 10 to 29 give 20.
  bitmap.SetCropRect({10, 10, 19, 29});
  const TPngObject* picture = bitmap.Picture();
  ASSERT_EQ(picture->Width(), 10);
  ASSERT_EQ(picture->Height(), 20);
  TPngObject whole;
  const std::string bytes = TestPng(40, 40);
  whole.LoadFromMemory(bytes.data(), bytes.size());
  // The crop's first and last pixels equal the whole picture's (10, 10) and (19, 29), so neither
  // edge is lost.
  EXPECT_EQ(PicturePixel(*picture, 0, 0), PicturePixel(whole, 10, 10));
  EXPECT_EQ(PicturePixel(*picture, 9, 19), PicturePixel(whole, 19, 29));
}

TEST(Pictures, EveryPictureTypeLoads) {
  const std::string tiff = ReadTestFile(ReferencePath("picture-rgb.tif"));
  std::string bmp;
  {
    // A 24-bit bottom-up bitmap of 3 x 2: the first row in the file is the bottom one.
    const int w = 3, h = 2, stride = 12;
    bmp = std::string("BM") + std::string(12, '\0');
    std::string info(40, '\0');
    const auto put = [](std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
    put(info, 0, 40), put(info, 4, w), put(info, 8, h);
    info[12] = 1, info[14] = 24;
    // Pixel data starts at byte 54, after the 14-byte file header and the 40-byte info header.
    put(bmp, 10, 54);
    bmp += info;
    std::string pixels(stride * h, '\0');
    // Bottom-up order puts the first file row at the picture's row 1, which the check for pixel
    // (0, 1) below expects.
    pixels[0] = 10, pixels[1] = 20, pixels[2] = 30;          // bottom-left
    // Offset stride + 6 is the third pixel of the second file row, which is the picture's top row:
    // pixel (2, 0).
    pixels[stride + 6] = 7, pixels[stride + 7] = 8, pixels[stride + 8] = 9;  // top-right
    bmp += pixels;
  }
  struct TCase {
    const char* Name;
    std::string Bytes;
    int Type;
    uint8_t Kind;
    int Width, Height;
  } cases[] = {
      {"bitmap", bmp, 1, PictureKindRaster, 3, 2},
      {"png", TestPng(5, 4), 2, PictureKindRaster, 5, 4},
      {"tiff", tiff, 3, PictureKindRaster, 12, 8},
      {"metafile", TestMetafile(), 4, PictureKindMetafile, 40, 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDBitmap bitmap;
    bitmap.SetFrame(0, 0, 10, -10);
    ASSERT_TRUE(Load(bitmap, c.Bytes, c.Type));
    EXPECT_EQ(bitmap.PictureKind(), c.Kind);
    // The 32 characters match the hexadecimal digest names that PictureDigestName produces.
    EXPECT_EQ(bitmap.PictureName().size(), 32u);
    EXPECT_EQ(WideListValue(bitmap.Attributes(), u"MFSupportVersion"), u"2");
    if (c.Kind == PictureKindMetafile) {
      ASSERT_TRUE(bitmap.PictureMetafile());
      EXPECT_EQ(bitmap.PictureMetafile()->Width(), c.Width);
    } else {
      ASSERT_TRUE(bitmap.Picture());
      EXPECT_EQ(bitmap.Picture()->Width(), c.Width);
      EXPECT_EQ(bitmap.Picture()->Height(), c.Height);
      // The frame is 10 units wide, so the scale becomes 10 divided by the picture's width, e.g.
      // 10 / 3 for the bitmap.
      EXPECT_EQ(bitmap.ScaleX(), 10.0 / c.Width) << "the scales fit the frame";
    }
    if (c.Type == 1) {
      EXPECT_EQ(PicturePixel(*bitmap.Picture(), 0, 1), (TBgra{10, 20, 30, 255}));
      EXPECT_EQ(PicturePixel(*bitmap.Picture(), 2, 0), (TBgra{7, 8, 9, 255}));
    }
    // The wrong type for the bytes leaves the drawable as it is.
    const std::string before = bitmap.PictureData();
    // The type is always one that differs from the right one (3 for PNG, 2 for the others), so the
    // load must fail and keep the data as it was.
    EXPECT_FALSE(Load(bitmap, c.Bytes, c.Type == 2 ? 3 : 2));
    EXPECT_FALSE(Load(bitmap, c.Bytes, 7));
    EXPECT_EQ(bitmap.PictureData(), before);
  }
  // By the file's content, and a JPEG through the system's picture loading.
  TTestFolder folder("vt-pictures");
  WriteTestFile(folder / "a.tif", tiff);
  TDBitmap fromFile;
  // The file is loaded by its content; the name carries no type number.
  EXPECT_TRUE(fromFile.LoadPictureFile(folder / "a.tif"));
  EXPECT_EQ(fromFile.Picture()->Width(), 12);
  TDBitmap jpeg;
  jpeg.SetFrame(0, 0, 16, -8);
  ASSERT_TRUE(jpeg.LoadPictureFile(TestWide(ReferencePath("picture.jpg"))));
  EXPECT_EQ(jpeg.PictureKind(), PictureKindRaster) << "stored as PNG";
  // A JPEG is kept as PNG data, whose signature has "PNG" in bytes 1 to 3 after one leading byte.
  EXPECT_EQ(jpeg.PictureData().substr(1, 3), "PNG");
  ASSERT_EQ(jpeg.Picture()->Width(), 16);
  const TBgra left = PicturePixel(*jpeg.Picture(), 2, 4), right = PicturePixel(*jpeg.Picture(), 13, 4);
  EXPECT_GT(left.R, 200);
  EXPECT_LT(left.B, 60);
  EXPECT_GT(right.B, 200);
  EXPECT_LT(right.R, 60);
  // A missing file returns false and leaves the JPEG that was loaded before.
  EXPECT_FALSE(jpeg.LoadPictureFile(folder / "missing.png"));
  EXPECT_EQ(jpeg.PictureKind(), PictureKindRaster);
}

TEST(Pictures, PictureLoadIsUndoneAndRedone) {
  TPictureHost host;
  auto* bitmap = new TDBitmap;
  bitmap->SetFrame(0, 0, 20, -10);
  bitmap->SetControl(&host);
  // The load runs inside a history group, so one Undo reverses all of it.
  host.FHistory.BeginGroup("Obraz");
  ASSERT_TRUE(Load(*bitmap, TestPng(20, 10), 2));
  host.FHistory.EndGroup();
  ASSERT_EQ(bitmap->Picture()->Height(), 10);
  const std::string data = bitmap->PictureData();

  host.FHistory.Undo();
  EXPECT_EQ(bitmap->PictureKind(), PictureKindFill);
  EXPECT_TRUE(bitmap->PictureData().empty());
  EXPECT_EQ(WideListValue(bitmap->Attributes(), u"MFSupportVersion"), u"");
  // After undo, the fill is made again as transparent white rather than keeping the picture that
  // was cached before.
  EXPECT_EQ(PicturePixel(*bitmap->Picture(), 0, 0), (TBgra{255, 255, 255, 0})) << "the fill again, not the old cache";
  host.FHistory.Redo();
  EXPECT_EQ(bitmap->PictureKind(), PictureKindRaster);
  EXPECT_EQ(bitmap->PictureData(), data);
  // Column 19 is the test picture's last column, where red reaches 255, so this pixel shows that
  // the redone picture is drawn again.
  EXPECT_EQ(PicturePixel(*bitmap->Picture(), 19, 0).R, 255);
}

// ---- Properties.

TEST(Pictures, PropertiesByIndex) {
  TPictureHost host;
  auto* bitmap = new TDBitmap;
  bitmap->SetFrame(0, 0, 20, -10);
  bitmap->SetControl(&host);
  Load(*bitmap, TestPng(20, 10), 2);
  // Ten properties appear once a picture is loaded; the cases below touch indices 1 to 4 and 7 to
  // 9, then 0.
  EXPECT_EQ(bitmap->PropertyCount(), 10);
  struct TCase {
    int Index;
    std::string Name;
    int Kind;
    std::u16string Set, Read;
    std::function<bool(TDBitmap&)> Check;
  } cases[] = {
      {1, "obraz - skala X", 13, u"2", u"2", [](TDBitmap& b) { return b.UnrotatedFrame().X1 == 40; }},
      {2, "obraz - skala Y", 14, u"1.5", u"1.5", [](TDBitmap& b) { return b.UnrotatedFrame().Y1 == -15; }},
      {3, "wypełnienie - typ"_cp, 30, u"2", u"2", [](TDBitmap& b) { return b.PictureKind() == PictureKindFill; }},
      {4, "wypełnienie - kolor 1"_cp, 6, u"4278190335", u"-16776961",
       [](TDBitmap& b) { return b.FillColour(0) == 0xFF0000FF; }},
      {7, "wypełnienie - kolor 4"_cp, 6, u"255", u"255", [](TDBitmap& b) { return b.FillColour(3) == 255; }},
      {8, "hiperłącze"_cp, 18, u"http://a.pl/ż", u"http://a.pl/ż", [](TDBitmap& b) { return !b.Hyperlink().empty(); }},
      {9, "kąt obrotu"_cp, 15, u"90", u"90", [](TDBitmap& b) { return std::fabs(b.RotationAngle() - std::numbers::pi / 2) < 1e-12; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    // Each case sets the text and reads name, kind and text back, then Check looks at the drawable
    // itself, e.g. scale X 2 on a 20-pixel picture gives a frame right edge at 40.
    bitmap->SetProperty(c.Index, c.Set);
    std::u16string name, value;
    int kind = 0;
    bitmap->GetProperty(c.Index, name, kind, value);
    EXPECT_EQ(name, PropertyText(c.Name));
    EXPECT_EQ(kind, c.Kind);
    EXPECT_EQ(value, c.Read);
    EXPECT_TRUE(c.Check(*bitmap));
  }
  std::u16string name, value;
  int kind = 0;
  bitmap->GetProperty(0, name, kind, value);
  EXPECT_EQ(kind, 16);
  // A fill type that is not a number raises EConvertError.
  EXPECT_THROW(bitmap->SetProperty(3, u"x"), EConvertError);
  // The picture property with an empty clipboard tells the user.
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  bitmap->SetProperty(0, u"");
  EXPECT_EQ(host.Notices, TranslateText(NoClipboardBitmapText()));
}

// ---- Stored form.

namespace {

// A drawing of each kind of picture: a gradient, a cropped PNG, a metafile
// and a rectangle with a shadow.
struct TPictureDrawing {
  std::vector<std::unique_ptr<TDrawable>> Items;
  TPictureDrawing() {
    auto gradient = std::make_unique<TDBitmap>();
    gradient->SetFrame(0, 0, 30, -20);
    // Colour 2 below has alpha 0x80, so the gradient fades to half opacity and the stored form
    // must keep alpha.
    gradient->SetFillColour(0, 0xFF0000FF);
    gradient->SetFillColour(1, 0x80FF0000);
    gradient->SetFillType(1);
    gradient->SetHyperlink(u"http://veltrim.pl/ó");
    auto png = std::make_unique<TDBitmap>();
    png->SetFrame(40, 0, 60, -10);
    Load(*png, TestPng(20, 10), 2);
    // Crop columns 1 to 8 give 8 pixels, which the round-trip test checks as the picture's width.
    png->SetCropRect({1, 1, 8, 6});
    auto metafile = std::make_unique<TDBitmap>();
    metafile->SetFrame(0, -30, 40, -50);
    Load(*metafile, TestMetafile(), 4);
    // The point (20, -40) is the centre of the metafile's frame, so the rotation keeps it in
    // place.
    metafile->RotateAround({20, -40}, 0.3);
    auto rectangle = std::make_unique<TRectangle>();
    rectangle->SetCorners(70, 0, 100, -20);
    // Shadow value 0 is the radius and value 1 a colour, as the shadow tests read them back.
    rectangle->SetShadow(0, 6);
    rectangle->SetShadow(1, 0x00FF00);
    Items.push_back(std::move(gradient));
    Items.push_back(std::move(png));
    Items.push_back(std::move(metafile));
    Items.push_back(std::move(rectangle));
  }
  std::vector<TDrawable*> List() const { return Raw(Items); }
};

}  // namespace

TEST(PicturesStoredForm, RoundTripIsByteExact) {
  TPictureDrawing drawing;
  // Storing, reading and storing again must give the same bytes, so every field written is also
  // read back.
  const std::string bytes = Stored(drawing.List());
  std::vector<std::unique_ptr<TDrawable>> read;
  Read(bytes, read);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(Stored(Raw(read)), bytes);
  auto* gradient = dynamic_cast<TDBitmap*>(read[0].get());
  auto* png = dynamic_cast<TDBitmap*>(read[1].get());
  auto* metafile = dynamic_cast<TDBitmap*>(read[2].get());
  ASSERT_TRUE(gradient && png && metafile);
  EXPECT_EQ(gradient->FillColour(1), 0x80FF0000u);
  EXPECT_EQ(gradient->FillType(), 1);
  EXPECT_EQ(gradient->Hyperlink(), u"http://veltrim.pl/ó");
  EXPECT_EQ(png->CropRect(), (std::array<int32_t, 4>{1, 1, 8, 6}));
  EXPECT_EQ(png->Picture()->Width(), 8);
  EXPECT_EQ(png->PictureName(), PictureDigestName(png->PictureData()));
  EXPECT_EQ(metafile->PictureKind(), PictureKindMetafile);
  ASSERT_TRUE(metafile->PictureMetafile());
  // The shadow is read back with its owner set again, not only with its values.
  auto* shadow = dynamic_cast<TBkgEffect*>(read[3]->Shadow());
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->Owner(), read[3].get());
  EXPECT_EQ(shadow->Radius(), 6);
  EXPECT_EQ(shadow->Colour(1), 0x00FF00);

  // A host that does not embed pictures stores no data, only the name.
  TPictureHost host;
  auto* placed = new TDBitmap;
  placed->SetFrame(0, 0, 20, -10);
  Load(*placed, TestPng(20, 10), 2);
  placed->SetControl(&host);
  // With embedding off, only the picture's name is written; the copy read back has empty data but
  // the same name.
  host.Embed = false;
  std::vector<std::unique_ptr<TDrawable>> unembedded;
  Read(Stored({placed}), unembedded);
  auto* copy = dynamic_cast<TDBitmap*>(unembedded[0].get());
  EXPECT_TRUE(copy->PictureData().empty());
  EXPECT_EQ(copy->PictureName(), placed->PictureName());
}

TEST(PicturesStoredForm, OldVersionsRead) {
  // The picture's part as each older version wrote it, after an edgedable's
  // part (whose old forms the drawable tests read).
  const std::string png = TestPng(4, 2);
  struct TCase {
    int Version;
    uint32_t Colour1, Colour2;
    uint32_t Read1, Read2;
    uint8_t FillType;
  } cases[] = {
      {10, 0, 0, 0, 0, 0},
      {30, 0x123456, 0x654321, 0xFF123456, 0xFF654321, 1},
      {50, DrawableNoColour, 0x123456, 0, 0, 1},
      {53, 0x10, 0x20, 0x10, 0x20, 1},
      {57, 0x10, 0x20, 0x10, 0x20, 1},
      {62, 0x10, 0x20, 0x10, 0x20, 2},
      {68, 0x10, 0x20, 0x10, 0x20, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version);
    TMemoryStream stream;
    {
      TODB odb("1");
      odb.AttachStream(&stream, true);
      TEdgedable edge;
      edge.SetPointCount(4);
      // The edgedable's part with 4 points comes first, as LoadPicturePart expects to follow it.
      edge.Store(odb);
      TMemoryStream data;
      data.WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
      // Each call writes one compressed block of the given bytes.
      const auto compressed = [&](const std::string& bytes) {
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        odb.WriteCompressed(s);
      };
      // Version 10 has only the picture block, plus the dropped block, and nothing after it.
      if (c.Version == 10) compressed(png);
      // Versions before 38 write a block that the reader must skip; its content never reaches the
      // drawable.
      if (c.Version < 38) compressed("dropped");
      if (c.Version >= 11) {
        // Before 54 the picture is a compressed block; from 54 a flag, a plain block and a name
        // follow instead, narrow before 63 and wide from 63.
        if (c.Version < 54) {
          compressed(png);
        } else {
          odb.WriteBoolean(true);
          data.SetPosition(0);
          odb.WriteBlock(data);
          if (c.Version < 63)
            odb.WriteString("NAME");
          else
            odb.WriteWideString(u"NAME");
        }
        odb.WriteInteger(static_cast<int32_t>(c.Colour1));
        odb.WriteInteger(static_cast<int32_t>(c.Colour2));
        // Versions from 58 add two more integers and a byte 2; that byte is why the fill type
        // reads back as 2 for 62 and 68, while older versions give 1.
        if (c.Version >= 58) {
          odb.WriteInteger(3);
          odb.WriteInteger(4);
          odb.WriteByte(2);
        }
        odb.WriteByte(1);
      }
      // A hyperlink is written from version 13, narrow before 63 and wide from 63.
      if (c.Version > 12) {
        if (c.Version < 63)
          odb.WriteString("http://a");
        else
          odb.WriteWideString(u"http://a");
      }
      // Versions from 57 end with four integers of -1.
      if (c.Version > 56)
        for (int32_t v : {-1, -1, -1, -1}) odb.WriteInteger(v);
    }
    stream.SetPosition(0);
    TODB odb("1");
    odb.AttachStream(&stream, false);
    TDBitmap loaded;
    // The base class's Load is called by name so only the edgedable part is read, at the current
    // version 68, before the picture part.
    loaded.TEdgedable::Load(odb, 68);
    loaded.LoadPicturePart(odb, c.Version);
    // Reading must consume every byte written, so a field skipped or read twice would show here.
    EXPECT_EQ(stream.Position(), stream.Size()) << "read to its end";
    EXPECT_EQ(loaded.PictureData(), png);
    // From 54 the stored name is used; before that the name is computed as the digest of the data.
    EXPECT_EQ(loaded.PictureName(), c.Version >= 54 ? u"NAME" : PictureDigestName(png));
    if (c.Version >= 11) {
      // Colours written without alpha before some version read back with 0xFF added (0x123456
      // becomes 0xFF123456); a no-colour value reads as 0.
      EXPECT_EQ(loaded.FillColour(0), c.Read1);
      EXPECT_EQ(loaded.FillColour(1), c.Read2);
      EXPECT_EQ(loaded.FillType(), c.FillType);
      EXPECT_EQ(loaded.PictureKind(), PictureKindRaster);
    } else {
      EXPECT_EQ(loaded.PictureKind(), PictureKindRaster) << "version 10 holds a picture when its data is not empty";
    }
    EXPECT_EQ(loaded.Hyperlink(), c.Version > 12 ? u"http://a" : u"");
    EXPECT_EQ(loaded.Picture()->Width(), 4);
  }
}

TEST(PicturesStoredForm, ShadowOldVersionsRead) {
  struct TCase {
    int Version;
    bool Colours, Points;
    int Block;  // 0 none, 1 compressed, 2 plain
  } cases[] = {{40, false, false, 0}, {45, false, true, 1}, {54, false, true, 2}, {60, true, true, 0}, {68, true, true, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version);
    TMemoryStream stream;
    {
      TODB odb("1");
      odb.AttachStream(&stream, true);
      // The radius is an integer before version 62 and a double from 62.
      if (c.Version < 62)
        odb.WriteInteger(7);
      else
        odb.WriteDouble(7);
      if (c.Colours)
        for (int32_t v : {1, 2, 3, 4}) odb.WriteInteger(v);
      if (c.Points) {
        odb.WriteInteger(1);
        odb.WriteDouble(5);
        odb.WriteDouble(6);
      }
      TMemoryStream block;
      block.WriteBuffer("xyz", 3);
      block.SetPosition(0);
      // Version 45 writes the trailing block compressed, 54 plain, and the others write none; the
      // reader must skip it either way.
      if (c.Block == 1) odb.WriteCompressed(block);
      if (c.Block == 2) odb.WriteBlock(block);
    }
    stream.SetPosition(0);
    TODB odb("1");
    odb.AttachStream(&stream, false);
    TBkgEffect effect;
    effect.Load(odb, c.Version);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(effect.Radius(), 7);
    // Without stored colours, colour 1 defaults to 0x202020, and without stored points there are
    // 4.
    EXPECT_EQ(effect.Colour(1), c.Colours ? 1 : 0x202020);
    EXPECT_EQ(effect.PointCount(), c.Points ? 1 : 4);
  }
}

// ---- Shadows.

TEST(PicturesShadows, ShadowCoversTheOwnerWidenedByTheRadius) {
  TRectangle rectangle;
  // A zero pen width keeps the pen out of the bounds, so only the radius widens them.
  rectangle.SetPenWidth(0);
  rectangle.SetCorners(0, 0, 100, -20);
  rectangle.SetShadow(0, 8);
  auto* effect = dynamic_cast<TBkgEffect*>(rectangle.Shadow());
  ASSERT_TRUE(effect) << "SetShadow makes a background effect";
  EXPECT_EQ(effect->Owner(), &rectangle);
  EXPECT_EQ(effect->GetRoot(), &rectangle);
  TDoubleRect bounds;
  effect->GetBounds(false, bounds);
  // The rectangle 0 to 100 by 0 to -20, widened by 8 on every side, gives -8 to 108 by -28 to 8:
  // 116 x 36.
  EXPECT_EQ(bounds, (TDoubleRect{-8, -28, 108, 8}));
  EXPECT_EQ(bounds.Width(), 116);
  EXPECT_EQ(bounds.Height(), 36);
  std::string kind;
  effect->GetKindName(kind);
  EXPECT_EQ(kind, "Obraz lub gradient"_cp);
  // It follows its owner.
  rectangle.MoveBy(10, 0);
  effect->GetBounds(false, bounds);
  EXPECT_EQ(bounds.X0, 2);
  // A radius of 500 is stored as 300.
  rectangle.SetShadow(0, 500);
  EXPECT_EQ(effect->Radius(), 300);
  // Radius 0 removes the shadow, leaving no effect.
  rectangle.SetShadow(0, 0);
  EXPECT_EQ(rectangle.Shadow(), nullptr);
}

// ---- Rendering against reference images.

TEST(PicturesRendering, GradientAndPngInRotatedFrames) {
  auto layout = Toolkit(160, 90);
  TDBitmap gradient;
  gradient.SetFrame(15, -20, 75, -60);
  gradient.SetFillColour(0, 0xFF0000FF);
  gradient.SetFillColour(1, 0xFFFF0000);
  gradient.SetFillColour(2, 0x4000FF00);
  gradient.SetFillColour(3, 0xFF00FFFF);
  gradient.SetFillType(3);
  // The gradient's corners have different colours, one with alpha 0x40, and it turns by pi / 6
  // about its frame's centre (45, -40).
  gradient.RotateAround({45, -40}, std::numbers::pi / 6);
  gradient.Draw(*layout, true);
  TDBitmap png;
  png.SetFrame(95, -25, 145, -55);
  // The picture with a transparent left column is stretched from 25 x 15 into a 50 x 30 frame,
  // then turned about its centre (120, -40).
  ASSERT_TRUE(Load(png, TestPng(25, 15, true), 2));
  png.RotateAround({120, -40}, -0.4);
  png.Draw(*layout, true);
  // The last argument is the tolerance allowed against the reference image.
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "pictures-rotated.png", 3));
  // Unrotated pixels are exact: the middle of the picture, doubled.
  TDBitmap plain;
  plain.SetFrame(0, 0, 50, -30);
  Load(plain, TestPng(25, 15), 2);
  auto flat = Toolkit(50, 30);
  plain.Draw(*flat, true);
  TPngObject source;
  const std::string bytes = TestPng(25, 15);
  source.LoadFromMemory(bytes.data(), bytes.size());
  // Doubling maps layout pixel (25, 15) to picture pixel (12.5, 7.5), i.e. near (12, 7); smoothing
  // between neighbours is why red and green may differ by up to 12.
  const TBgra a = PixelAt(*flat->Bitmap(), 25, 15), b = PicturePixel(source, 12, 7);
  EXPECT_NEAR(a.R, b.R, 12);
  EXPECT_NEAR(a.G, b.G, 12);
  EXPECT_EQ(a.A, 255);
}

TEST(PicturesRendering, ShadowGlowAroundARectangle) {
  auto layout = Toolkit(140, 70);
  TRectangle rectangle;
  rectangle.SetCorners(30, -25, 110, -45);
  rectangle.SetFillColor(0xFFFFFF);
  rectangle.SetShadow(0, 12);
  rectangle.SetShadow(1, 0x0000C0);
  rectangle.SetShadow(2, 0xFFFFFF);
  rectangle.Draw(*layout, true);
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "pictures-shadow.png", 3));
  // Half opacity of colour 1 at the shape, nothing beyond the radius.
  const TBgra inner = PixelAt(*layout->Bitmap(), 70, 22), outer = PixelAt(*layout->Bitmap(), 70, 5);
  EXPECT_LT(inner.G, 200);
  EXPECT_GT(inner.R, inner.G);
  EXPECT_EQ(outer, (TBgra{255, 255, 255, 255}));
}

TEST(PicturesRendering, GlowingTextThroughTheLayout) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    // A transparent layout lets the counts below tell glow from background by alpha.
    auto layout = Toolkit(160, 80, 0x00000000);
    layout->SetFont("Arial", false, false, false, false, false, 700, 16);
    layout->Canvas().Font().SetColor(0x000000);
    // The glow colour 0x00FFFF with radius 4; the turned case rotates by 0.3 about (80, -40), and
    // "\r" breaks the text into two lines.
    layout->DrawText({20, -20}, {140, -60}, true, 0x00FFFF, 4, {80, -40}, turned ? 0.3 : 0, u"Glow\rAy");
    EXPECT_TRUE(MatchesReference(*layout->Bitmap(), turned ? "pictures-glow-turned.png" : "pictures-glow.png", 4));
    // The glow sits around the text on a transparent layout.
    int glowing = 0, opaque = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 160; ++x) {
        const TBgra p = PixelAt(*layout->Bitmap(), x, y);
        // A glow pixel is one with some alpha, red and green above 100 and blue below 100.
        glowing += p.A > 0 && p.R > 100 && p.G > 100 && p.B < 100;
        opaque += p.A == 255;
      }
    EXPECT_GT(glowing, 50);
    EXPECT_GT(opaque, 10) << "the glow is opaque where it is strongest";
  }
}

TEST(PicturesRendering, SystemTextOnTheLayoutIsOpaque) {
  auto layout = Toolkit(100, 40, 0x00000000);
  layout->SetFont("Arial", false, false, false, false, false, 400, 14);
  layout->Canvas().Font().SetColor(0x0000FF);
  // clNone and a zero radius draw the text without a glow.
  layout->DrawText({5, -5}, {95, -35}, true, clNone, 0, {0, 0}, 0, u"Tekst");
  // Drawn pixels carry the text's colour with its coverage as alpha; the
  // others stay transparent.
  int drawn = 0, solid = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      const TBgra p = PixelAt(*layout->Bitmap(), x, y);
      // Pixels the text leaves must stay all zero, not only transparent.
      if (p.A == 0) {
        EXPECT_EQ(p, (TBgra{0, 0, 0, 0})) << x << "," << y;
        continue;
      }
      ++drawn;
      solid += p.A == 255;
      // Red stays 255 even where alpha is partial, so the colour is not scaled by coverage.
      EXPECT_EQ(p.R, 255) << x << "," << y;
      EXPECT_EQ(p.G + p.B, 0) << x << "," << y;
    }
  EXPECT_GT(solid, 20);
  EXPECT_GT(drawn, 20);
}

// ---- Hit tests and grips.

TEST(Pictures, HitTestsAndGrips) {
  TDBitmap bitmap;
  bitmap.SetFrame(0, 0, 100, -50);
  TDBitmap turned;
  turned.SetFrame(0, 0, 100, -50);
  // A quarter turn about the centre (50, -25) makes the frame span x 25 to 75 and y -75 to 25.
  turned.RotateAround({50, -25}, std::numbers::pi / 2);  // now 50 wide, 100 tall
  auto layout = Toolkit(200, 200);
  // The world of 200 x 200 units on 200 x 200 pixels keeps one unit per pixel, with the frames in
  // view.
  layout->SetWorld({-50, -150, 150, 50});
  struct TCase {
    TDBitmap* Bitmap;
    double X, Y;
    bool Hit;
  } cases[] = {
      {&bitmap, 50, -25, true},  {&bitmap, 105, -25, true},  {&bitmap, 115, -25, false},
      {&bitmap, 50, 20, false},  {&turned, 50, -70, true},   {&turned, 10, -25, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    double distance = -1;
    EXPECT_EQ(c.Bitmap->HitTest(*layout, 0, distance, c.X, c.Y), c.Hit);
  }
  int index = -1;
  // The point (98, -48) is near the corner (100, -50), whose grip is index 2; the centre has no
  // grip.
  EXPECT_TRUE(bitmap.FindGrip(*layout, -1, index, 98, -48));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(bitmap.FindGrip(*layout, -1, index, 50, -25));
}

// ---- Damaged pictures.

TEST(PicturesDamaged, MutatedPicturesAndDocumentsNeverCrash) {
  const std::string png = TestPng(24, 16), tiff = ReadTestFile(ReferencePath("picture-rgb.tif")), emf = TestMetafile();
  // A fixed seed makes every run damage the same bytes, so a failure repeats.
  std::mt19937 random(1704);
  const auto mutate = [&](std::string bytes) {
    // One time in eight the bytes are cut to a shorter length; otherwise 1 to 6 bytes get random
    // values.
    if (random() % 8 == 0) return bytes.substr(0, random() % bytes.size());
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    return bytes;
  };
  auto layout = Toolkit(60, 40);
  // Damaged content offered to the loaders leaves the drawable unchanged or
  // takes it whole.
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Rounds cycle through PNG, TIFF and metafile: types 2, 3, 4.
    const int type = 2 + round % 3;
    const std::string& good = type == 2 ? png : type == 3 ? tiff : emf;
    TDBitmap bitmap;
    bitmap.SetFrame(0, 0, 40, -30);
    // A load that succeeds must bring data; one that fails must leave the plain fill.
    if (Load(bitmap, mutate(good), type)) EXPECT_FALSE(bitmap.PictureData().empty());
    else EXPECT_EQ(bitmap.PictureKind(), PictureKindFill);
    // Drawing each result rotated runs the drawing path on whatever the loader accepted.
    bitmap.RotateAround({20, -15}, 0.5);
    bitmap.Draw(*layout, true);
  }
  // Damaged picture data inside a document (the stored picture bytes
  // changed in place): reading works, drawing falls back to the fill.
  TDBitmap a, b;
  a.SetFrame(0, 0, 40, -30);
  b.SetFrame(0, 0, 40, -30);
  Load(a, png, 2);
  Load(b, emf, 4);
  const std::string document = Stored({&a, &b});
  // The picture bytes are found in the document by their leading bytes, 16 of the PNG and 40 of
  // the metafile, so the changes below land inside them.
  const size_t pngAt = document.find(png.substr(0, 16)), emfAt = document.find(emf.substr(0, 40));
  ASSERT_NE(pngAt, std::string::npos);
  ASSERT_NE(emfAt, std::string::npos);
  int fallbacks = 0, errors = 0;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    std::string bytes = document;
    // One round in three damages any byte of the document; the other two change 1 to 4 bytes
    // inside the PNG or the metafile only.
    if (round % 3 == 2) {
      bytes = mutate(bytes);  // anywhere: an error of the stream or a drawing
    } else {
      const size_t at = round % 3 == 0 ? pngAt : emfAt, size = round % 3 == 0 ? png.size() : emf.size();
      for (int i = 0; i < 1 + static_cast<int>(random() % 4); ++i)
        bytes[at + random() % size] = static_cast<char>(random());
    }
    std::vector<std::unique_ptr<TDrawable>> read;
    try {
      Read(bytes, read);
    } catch (const EODBError&) {
      ++errors;
      continue;
    }
    for (auto& d : read) {
      d->Draw(*layout, true);
      // A bitmap that read as a fill counts as a fallback.
      if (auto* bitmap = dynamic_cast<TDBitmap*>(d.get()); bitmap && bitmap->PictureKind() == PictureKindFill) ++fallbacks;
    }
  }
  EXPECT_GT(fallbacks, 100) << "damaged pictures become fills";
  EXPECT_GT(errors, 10);
  // Bitmaps with sizes beyond the limits are refused before any pixel.
  std::string huge = std::string("BM") + std::string(52, '\0');
  // The header declares 100000 x 100000 pixels at 24 bits but the string holds only the 54 header
  // bytes.
  const uint32_t offset = 54, header = 40, side = 100000;
  std::memcpy(&huge[10], &offset, 4);
  std::memcpy(&huge[14], &header, 4);
  std::memcpy(&huge[18], &side, 4);
  std::memcpy(&huge[22], &side, 4);
  // Bytes 26 and 28 are the plane count 1 and the 24 bits per pixel.
  huge[26] = 1, huge[28] = 24;
  try {
    BitmapBytesToPng(huge);
    ADD_FAILURE() << "taken";
  } catch (const EPictureError& e) {
    EXPECT_EQ(e.Kind(), TPictureErrorKind::TooLarge);
  }
}

// ---- Exports read by outside programs.

TEST(PicturesExports, OutsideReadersAcceptThem) {
  THostFolder folder("vt-pictures-export");
  TPictureHost host;
  auto* png = new TDBitmap;
  png->SetFrame(10, -10, 70, -40);
  ASSERT_TRUE(Load(*png, TestPng(30, 15), 2));
  png->SetControl(&host);
  // The export name becomes part of the ids and file names checked below: pattern p1A, file
  // 1A.png, element d1A.
  png->ExportName = "1A";
  auto* gradient = new TDBitmap;
  gradient->SetFrame(80, -10, 120, -40);
  gradient->SetFillColour(0, 0xFF00FF00);
  gradient->SetControl(&host);
  gradient->ExportName = "2B";
  // The gradient gets a pen of width 1, and a layer name that the DXF export checks.
  gradient->SetPenWidth(1);
  gradient->ExportLayer = "obrazy";

  TSvgWriter svg;
  // World 130 x 50 on 130 x 50 pixels gives one unit per pixel in the SVG too.
  svg.Mapping.World = {0, -50, 130, 0};
  svg.Mapping.Width = 130;
  svg.Mapping.Height = 50;
  svg.Mapping.ComputeScales();
  svg.Folder = folder.Windows;
  png->WriteSVG(svg);
  const std::string pngElement = svg.Text();
  gradient->WriteSVG(svg);
  // The writer's text grows with each element, so the gradient's element is what follows the
  // PNG's.
  const std::string gradientElement = svg.Text().substr(pngElement.size());
  EXPECT_NE(svg.Text().find("fill:url(#p1A)"), std::string::npos) << svg.Text();
  EXPECT_NE(svg.Text().find("xlink:href=\"1A.png\""), std::string::npos) << svg.Text();
  // A gradient with one plain colour is written without a pattern.
  EXPECT_EQ(svg.Text().find("<pattern id=\"p2B\""), std::string::npos) << "one plain colour needs no pattern";
  WriteTestFile(folder.Windows + u"\\all.svg", svg.Document());
  // The whole document must convert without errors in the outside converter.
  const TProgramRun all = RunHostCommand(folder, "cd " + folder.Unix + " && /usr/bin/rsvg-convert -o all.png all.svg");
  EXPECT_EQ(all.ExitCode, 0) << all.Errors;
  // Each element alone in a document of its size (the elements place
  // themselves with style sheets, which rsvg-convert does not apply): its
  // rendering and ours agree within 16 per channel.
  auto layout = Toolkit(130, 50, 0x00000000);
  png->Draw(*layout, true);
  gradient->Draw(*layout, true);
  const struct {
    std::string Element;
    int Left, Top, Width, Height;
  } elements[] = {{pngElement, 10, 10, 60, 30}, {gradientElement, 80, 10, 40, 30}};
  for (const auto& e : elements) {
    SCOPED_TRACE(e.Left);
    const std::string w = std::to_string(e.Width), h = std::to_string(e.Height);
    WriteTestFile(folder.Windows + u"\\e.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" + w +
                      "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">" + e.Element + "</svg>");
    const TProgramRun rendered = RunHostCommand(folder, "cd " + folder.Unix + " && /usr/bin/rsvg-convert -o e.png e.svg");
    ASSERT_EQ(rendered.ExitCode, 0) << rendered.Errors;
    TPngObject image;
    image.LoadFromFile(folder.Windows + u"\\e.png");
    ASSERT_EQ(image.Width(), e.Width);
    // Three points per element are compared: near the top-left, the middle and near the
    // bottom-right.
    for (const TPoint at : {TPoint{3, 3}, TPoint{e.Width / 2, e.Height / 2}, TPoint{e.Width - 4, e.Height - 4}}) {
      const TBgra ours = PixelAt(*layout->Bitmap(), e.Left + at.X, e.Top + at.Y);
      const uint32_t theirs = image.PixelRgb(at.X, at.Y);
      EXPECT_NEAR(ours.R, (theirs >> 16) & 0xFF, 16) << at.X << "," << at.Y;
      EXPECT_NEAR(ours.G, (theirs >> 8) & 0xFF, 16) << at.X << "," << at.Y;
      EXPECT_NEAR(ours.B, theirs & 0xFF, 16) << at.X << "," << at.Y;
    }
  }

  TDxfWriter dxf;
  png->WriteDXF(dxf);
  gradient->WriteDXF(dxf);
  // The layer list given to the document includes the layer that the gradient was set to.
  WriteTestFile(folder.Windows + u"\\p.dxf", dxf.Document({"obrazy"}));
  const TProgramRun dxfRead = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,ezdxf;d=ezdxf.readfile(sys.argv[1]);"
              "print(';'.join(e.dxftype()+','+e.dxf.layer+','+e.dxf.handle for e in d.modelspace()))\" " +
                  folder.Unix + "/p.dxf");
  EXPECT_EQ(dxfRead.ExitCode, 0) << dxfRead.Errors;
  // Only the gradient's outline appears, on its layer and with its export name as the handle.
  EXPECT_EQ(dxfRead.Output, "LWPOLYLINE,obrazy,2B\n") << "a picture without an outline writes nothing";

  THtmlWriter html;
  html.Mapping = svg.Mapping;
  std::string script;
  png->WriteHTML(html, folder.Windows, script);
  gradient->WriteHTML(html, folder.Windows, script);
  WriteTestFile(folder.Windows + u"\\p.html", html.Document("Obrazy"));
  // A headless browser loads the page and prints its DOM; errors from the page's script would show
  // in the logged console output.
  const TProgramRun page = RunHostCommand(
      folder, "/usr/bin/chromium --no-sandbox --disable-gpu --headless=new --enable-logging=stderr --v=0 "
              "--user-data-dir=" + folder.Unix + "/profile --dump-dom file://" + folder.Unix + "/p.html");
  EXPECT_EQ(page.ExitCode, 0) << page.Errors;
  EXPECT_NE(page.Output.find("id=\"d1A\""), std::string::npos) << page.Output;
  EXPECT_EQ(page.Errors.find("CONSOLE"), std::string::npos) << page.Errors;
  EXPECT_EQ(page.Errors.find("Uncaught"), std::string::npos) << page.Errors;
}

// ---- Pages.

TEST(Pages, PaperSizesLandscapeAndDecorations) {
  struct TCase {
    const char16_t* Name;
    int Width, Height;
  } cases[] = {{u"A4", 794, 1123}, {u"A3", 1123, 1587}, {u"A5", 559, 794}, {u"Letter", 816, 1056}, {u"legal", 816, 1344}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.Name));
    TGraphPage page;
    page.SetCorners(10, -10, 20, -20);
    page.SetPaperSize(c.Name);
    // Point 2 is the corner opposite point 0, which stays at (10, -10) while the size is set.
    EXPECT_EQ(page.GetPoint(2), (TDoublePoint{10.0 + c.Width, -10.0 - c.Height}));
    page.SetPortrait(false);
    // Point 4 equals point 0, closing the outline.
    EXPECT_EQ(page.GetPoint(2), (TDoublePoint{10.0 + c.Height, -10.0 - c.Width})) << "landscape swaps";
    EXPECT_EQ(page.GetPoint(0), (TDoublePoint{10, -10}));
    EXPECT_EQ(page.GetPoint(4), (TDoublePoint{10, -10}));
  }
  TGraphPage page;
  page.SetCorners(0, 0, 10, -10);
  page.SetPaperSize(u"Nieznany");
  EXPECT_EQ(page.PaperSizeName(), u"Nieznany");
  // An unknown name is kept as the name but leaves the corners as they were.
  EXPECT_EQ(page.GetPoint(2), (TDoublePoint{10, -10})) << "no size for an unknown name";

  // Decorations: corners at their picture's size, edges along the sides.
  page.SetPaperSize(u"A5");
  ASSERT_TRUE(Load(page.Decoration(TGraphPage::TopLeft), TestPng(8, 6), 2));
  ASSERT_TRUE(Load(page.Decoration(TGraphPage::Right), TestPng(5, 3), 2));
  // Decorations are placed only when asked: corners outside the page at their picture's size,
  // edges along the side.
  page.PlaceDecorations();
  // The 8 x 6 top-left picture sits just outside the corner (0, 0): x -8 to 0, y 0 to 6.
  EXPECT_EQ(page.Decoration(TGraphPage::TopLeft).UnrotatedFrame(), (TDoubleRect{-8, 6, 0, 0}));
  // The right edge picture keeps its width 5 and is stretched along the whole A5 height of 794.
  EXPECT_EQ(page.Decoration(TGraphPage::Right).UnrotatedFrame(), (TDoubleRect{559, 0, 564, -794}));
  // Moving the page moves its decorations by the same amount: (100, -50).
  page.MoveBy(100, -50);
  EXPECT_EQ(page.Decoration(TGraphPage::TopLeft).UnrotatedFrame(), (TDoubleRect{92, -44, 100, -50}));
  EXPECT_EQ(page.Decoration(TGraphPage::Right).UnrotatedFrame(), (TDoubleRect{659, -50, 664, -844}));
  std::vector<TDrawable*> list{&page};
  // OffsetDrawables moves the decorations as well, by one unit to 660.
  OffsetDrawables(list, 1, 1);
  EXPECT_EQ(page.Decoration(TGraphPage::Right).UnrotatedFrame().X0, 660) << "moved without undo too";

  // Only the outline hits, whatever the fill.
  page.SetFillColor(0xFFFFFF);
  auto layout = Toolkit(100, 100);
  double distance = 0;
  // The point (300, -300) lies inside the moved page but far from its outline, so it misses; (103,
  // -300) is 3 units from the left edge at 100 and hits.
  EXPECT_FALSE(page.HitTest(*layout, 0, distance, 300, -300));
  EXPECT_TRUE(page.HitTest(*layout, 0, distance, 103, -300));

  // Properties.
  EXPECT_EQ(page.PropertyCount(), 3);
  std::u16string name, value;
  int kind = 0;
  page.SetProperty(1, u"pionowa");
  page.GetProperty(1, name, kind, value);
  EXPECT_EQ(kind, 20);
  EXPECT_EQ(value, u"pionowa");
  // Setting "pozioma" turns the page to landscape, as Portrait() shows.
  page.SetProperty(1, u"pozioma");
  EXPECT_FALSE(page.Portrait());
  page.GetProperty(0, name, kind, value);
  EXPECT_EQ(value, u"A5");
  EXPECT_EQ(kind, 19);
}

TEST(Pages, StoredFormWithAndWithoutDecorations) {
  for (const bool decorations : {false, true}) {
    SCOPED_TRACE(decorations);
    auto page = std::make_unique<TGraphPage>();
    page->SetCorners(0, 0, 10, -10);
    page->SetPortrait(false);
    page->SetPaperSize(u"A4");
    page->PaperValues = {1, 2, 3, 4};
    Load(page->Decoration(TGraphPage::Bottom), TestPng(4, 4), 2);
    // Whether the decorations' pictures are stored depends on this flag, so the Bottom decoration
    // reads back as a picture or as a fill.
    page->DecorationsStored = decorations;
    const std::string bytes = Stored({page.get()});
    std::vector<std::unique_ptr<TDrawable>> read;
    Read(bytes, read);
    ASSERT_EQ(read.size(), 1u);
    auto* copy = dynamic_cast<TGraphPage*>(read[0].get());
    ASSERT_TRUE(copy);
    // The stored bytes must match again whether the decorations are stored or not.
    EXPECT_EQ(Stored(Raw(read)), bytes);
    EXPECT_FALSE(copy->Portrait());
    EXPECT_EQ(copy->PaperSizeName(), u"A4");
    EXPECT_EQ(copy->PaperValues, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(copy->Decoration(TGraphPage::Bottom).PictureKind(), decorations ? PictureKindRaster : PictureKindFill);
    // A decoration read from the stored form has no control set.
    EXPECT_EQ(copy->Decoration(TGraphPage::Bottom).GetControl(), nullptr);
    std::string kind;
    copy->GetKindName(kind);
    EXPECT_EQ(kind, "Strona");
  }
}
