// The base drawable: the change protocol through a host's undo history, the
// stored form of a drawing (byte-exact round trip, deep copies, damaged
// documents), and the exports read back by outside programs.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DrawableTestHost.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TCanvas.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/ExportWriters.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/DrawableSearch.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TSelection.h"
#include "classlib/TBitmap.h"
#include "odb/TODB.h"
#include "odb/TUndoRedo.h"

namespace {

// A path-like drawable of the tests: the base with the path's DXF entity.
class TTestPath : public TSerializeableOf<TTestPath, TDrawable> {
public:
  static const char* StaticClassName() { return "TTestPath"; }
  // AliveDrawables counts live test drawables. The stored-form tests compare it before and after a
  // scope to show that nothing leaked.
  TTestPath() { ++AliveDrawables; }
  ~TTestPath() override { --AliveDrawables; }
  void WriteDXF(TDxfWriter& writer) override { WritePathDXF(writer); }
  // Its outline in its pen colour, so that an HTML export has pixels to show.
  void Draw(TLayout& layout, bool) override {
    const size_t n = Points().size();
    // The flags are copied from vector<bool>, which has no data(), into plain bool arrays one
    // entry longer than the points. The `()` value-initialises every entry to false, so the extra
    // last entry is false too.
    std::unique_ptr<bool[]> curves(new bool[n + 1]()), sharp(new bool[n + 1]());
    for (size_t i = 0; i < n; ++i) curves[i] = CurveStarts()[i], sharp[i] = SharpCorners()[i];
    // A solid pen and the white fill of a fresh canvas.
    const TOutlinePaint paint{{TPenStyle::psSolid, static_cast<TColor>(PenColor() & 0xFFFFFF), PenWidth()}, clWhite};
    layout.DrawPath(Points().data(), PointCount(), paint, 0, curves.get(), sharp.get());
  }
};

// A connector between two drawables; it lets go of both ends when it goes.
class TTestConnector : public TSerializeableOf<TTestConnector, TDrawable>, public TDrawableConnector {
public:
  static const char* StaticClassName() { return "TTestConnector"; }
  TTestConnector() { ++AliveDrawables; }
  // Both ends let go before the connector dies. Otherwise neither drawable's ConnectorList would
  // keep a pointer to a destroyed connector.
  ~TTestConnector() override {
    if (FStart) Detach(*FStart);
    if (FEnd) Detach(*FEnd);
    --AliveDrawables;
  }
  TDrawable* StartDrawable() const override { return FStart; }
  TDrawable* EndDrawable() const override { return FEnd; }
  int32_t StartPort() const override { return FStartPort; }
  int32_t EndPort() const override { return FEndPort; }
  void AttachStart(TDrawable* drawable, int32_t port) override { Attach(FStart, FStartPort, drawable, port); }
  void AttachEnd(TDrawable* drawable, int32_t port) override { Attach(FEnd, FEndPort, drawable, port); }
  // Both ends are cleared when both sit on the drawable, and std::erase removes every copy of this
  // connector from that drawable's list.
  void Detach(TDrawable& drawable) override {
    if (FStart == &drawable) FStart = nullptr;
    if (FEnd == &drawable) FEnd = nullptr;
    std::erase(drawable.ConnectorList(), this);
  }

private:
  // The end is cleared first, so the check that follows only looks at the other end. The old
  // drawable leaves the list only when the other end is not also on it. Example: start and end
  // both on A; moving the end to B keeps the connector in A's list. The new drawable must not be
  // null, and it receives this connector at most once.
  void Attach(TDrawable*& end, int32_t& endPort, TDrawable* drawable, int32_t port) {
    TDrawable* old = end;
    end = nullptr;
    if (old && old != FStart && old != FEnd) std::erase(old->ConnectorList(), this);
    end = drawable;
    endPort = port;
    auto& list = drawable->ConnectorList();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  }
  TDrawable* FStart = nullptr;
  TDrawable* FEnd = nullptr;
  int32_t FStartPort = 0, FEndPort = 0;
};

// Registration at namespace scope runs during static initialisation, before any test. The bool
// exists only to run the lambda.
const bool TestClassesAdded = [] {
  AddGraphicsClass("TTestPath", DrawableClassVersion, [] { return std::make_unique<TTestPath>(); });
  AddGraphicsClass("TTestConnector", DrawableClassVersion, [] { return std::make_unique<TTestConnector>(); });
  InstallTestShadow();
  return true;
}();

// The result is a raw pointer, and each caller decides who holds it. The point count is set before
// the points are written by index.
TTestPath* NewPath(std::vector<TDoublePoint> points) {
  auto* path = new TTestPath;
  path->SetPointCount(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) path->SetPointRaw(static_cast<int>(i), points[i].X, points[i].Y);
  return path;
}

// The defaulted == compares member by member, so a whole state before and after undo fits in one
// EXPECT.
struct TState {
  std::vector<TDoublePoint> Points;
  std::vector<bool> Curves, Sharp;
  uint32_t Pen, Fill;
  double Width, Angle;
  TDoublePoint Origin;
  bool HasShadow;
  bool operator==(const TState&) const = default;
};

// Only whether a shadow exists is kept, not its contents.
TState StateOf(TDrawable& d) {
  return {d.Points(), d.CurveStarts(), d.SharpCorners(), d.PenColor(), d.FillColor(), d.PenWidth(),
          d.RotationAngle(), d.Origin(), d.Shadow() != nullptr};
}

}  // namespace

// ---- Change protocol.

TEST(DrawableChanges, RecordedStepsUndoAndRedoExactly) {
  TTestHost host;
  TTestPath* path = NewPath({{0, 0}, {10, 0}, {10, 10}});
  path->SetControl(&host);
  // The first ID taken from a fresh host is expected to be 1.
  EXPECT_EQ(path->ID(), 1);
  const TState before = StateOf(*path);

  host.FHistory.BeginGroup("Zmiana"_cp);
  path->SetPenColor(0x0000FF);
  path->SetFillColor(0x00FF00);
  path->SetPenWidth(3);
  path->MoveBy(5, -2);
  path->RotateAround({0, 0}, 0.5);
  path->AddPoint(1, 1);
  for (int i = 0; i < 200; ++i) path->InsertPoint(1, i, -i);  // the arrays grow and move
  path->MakeCurve(0);
  path->DeletePoint(3);
  // Index 0 of SetShadow sets the radius, and the other indexes set colours (see the stored
  // drawing).
  path->SetShadow(0, 500);
  path->SetShadow(1, 0x123456);
  // Each setter opens and closes its own nested update, so the counter is back at zero here.
  EXPECT_EQ(host.Updates, 0) << "every nested update is closed";
  EXPECT_GT(host.FHistory.EndGroup(), 0);
  const TState after = StateOf(*path);
  ASSERT_TRUE(path->ShadowLink());
  EXPECT_EQ(path->ShadowLink()->Radius(), 300) << "a radius above 300 is taken as 300";
  EXPECT_FALSE(path->CachedBounds());

  // Bounds are asked for before Undo, so the check after Undo has a cached value that must be
  // gone.
  TDoubleRect bounds;
  path->GetBounds(true, bounds);
  host.FHistory.Undo();
  EXPECT_EQ(StateOf(*path), before);
  EXPECT_FALSE(path->CachedBounds()) << "undo tells the drawable, which drops its cached bounds";
  // Redo and a second Undo show that the recorded steps replay in both directions more than once.
  host.FHistory.Redo();
  EXPECT_EQ(StateOf(*path), after);
  host.FHistory.Undo();
  EXPECT_EQ(StateOf(*path), before);
}

TEST(DrawableChanges, NothingIsRecordedWithoutAHostOrWithoutAChange) {
  // Without a host: the changes are made, nothing is recorded anywhere.
  std::unique_ptr<TTestPath> free(NewPath({{0, 0}, {1, 1}}));
  free->SetPenWidth(2);
  free->MoveBy(1, 1);
  EXPECT_EQ(free->PenWidth(), 2);
  // MoveBy(1, 1) takes the point (1, 1) to (2, 2).
  EXPECT_EQ(free->GetPoint(1), (TDoublePoint{2, 2}));

  // With a host that does not record: the same.
  TTestHost host;
  TTestPath* path = NewPath({{0, 0}, {1, 1}});
  path->SetControl(&host);
  path->SetPenWidth(4);
  EXPECT_EQ(path->PenWidth(), 4);
  // No group is open, so no group is recorded.
  EXPECT_EQ(host.FHistory.GroupCount(), 0);

  // An unchanged value records nothing: the step is dropped as empty.
  host.FHistory.BeginGroup("Bez zmian");
  path->SetPenWidth(4);
  path->SetPenColor(path->PenColor());
  path->SetSharp(0, false);
  path->MoveBy(0, 0);
  path->SetPoint(1, {1, 1});
  // The count is not used. The loop checks that whatever survived is only Call items.
  const int items = host.FHistory.EndGroup();
  // Only the calls that tell the drawable remain, and they change nothing.
  for (int i = 0; i < host.FHistory.GroupCount(); ++i)
    for (int j = 0; j < host.FHistory.Groups(i).Count(); ++j)
      EXPECT_EQ(host.FHistory.Groups(i).Items(j).Kind(), TUndoRedoItemKind::Call);
  (void)items;
}

TEST(DrawableChanges, GeometryEdges) {
  std::unique_ptr<TTestPath> empty(new TTestPath);
  TDoubleRect r;
  empty->SetPenWidth(0);
  empty->GetBounds(false, r);
  // With no points, the bounds are the zero rectangle, whatever the pen width.
  EXPECT_EQ(r, (TDoubleRect{0, 0, 0, 0}));

  struct TCase {
    double Width, Grow;
  } cases[] = {{0, 0}, {1, 1}, {5, 3}, {2.5, 2}};
  for (const TCase& c : cases) {
    std::unique_ptr<TTestPath> p(NewPath({{0, 0}, {10, 20}}));
    p->SetPenWidth(c.Width);
    p->GetBounds(false, r);
    EXPECT_EQ(r, (TDoubleRect{-c.Grow, -c.Grow, 10 + c.Grow, 20 + c.Grow})) << c.Width;
  }

  std::unique_ptr<TTestPath> p(NewPath({{0, 1}}));
  p->RotateAround({0, 0}, 0);
  EXPECT_EQ(p->GetPoint(0), (TDoublePoint{0, 1}));
  // A positive quarter turn takes (0, 1) to (1, 0).
  p->RotateAround({0, 0}, std::acos(-1.0) / 2);
  EXPECT_NEAR(p->GetPoint(0).X, 1, 1e-12);
  EXPECT_NEAR(p->GetPoint(0).Y, 0, 1e-12);
  // Mirroring is expected to negate the rotation angle: pi/2 becomes -pi/2.
  p->Mirror(true, {0, 0});
  EXPECT_EQ(p->RotationAngle(), -std::acos(-1.0) / 2);

  TDoublePoint factors;
  std::unique_ptr<TTestPath> s(NewPath({{0, 0}, {10, 10}}));
  s->ScaleByDrag({0, 0}, {20, 30}, factors, {10, 0.005});
  // The drag from (0, 0) to (20, 30) is expected to double x and leave y at 1. The pen width
  // follows the drag.
  EXPECT_EQ(factors, (TDoublePoint{2, 1}));
  EXPECT_EQ(s->PenWidth(), 2);

  std::unique_ptr<TTestPath> sh(NewPath({{0, 0}, {1, 1}}));
  // A colour index does nothing without a shadow. A radius of 7 creates one, and a radius of 0
  // removes it.
  sh->SetShadow(1, 5);
  EXPECT_FALSE(sh->Shadow());
  sh->SetShadow(0, 7);
  ASSERT_TRUE(sh->Shadow());
  sh->SetShadow(0, 0);
  EXPECT_FALSE(sh->Shadow());
}

TEST(DrawableProperties, NamesKindsAndValues) {
  std::unique_ptr<TTestPath> p(NewPath({{0, 0}, {1, 1}}));
  // Eight properties. Property 0 is the pen colour, with kind 6; property 1 is the width; property
  // 7 is the angle, given in degrees, so 90 becomes pi/2 radians.
  EXPECT_EQ(p->PropertyCount(), 8);
  std::u16string name, value;
  int kind = 0;
  p->GetProperty(0, name, kind, value);
  EXPECT_EQ(name, TestWide("krawędź - kolor"_cp));
  EXPECT_EQ(kind, 6);
  p->SetProperty(1, u"2.5");
  EXPECT_EQ(p->PenWidth(), 2.5);
  p->SetProperty(7, u"90");
  EXPECT_NEAR(p->RotationAngle(), std::acos(-1.0) / 2, 1e-12);
  // Text that is not a number for a colour throws EConvertError.
  EXPECT_THROW(p->SetProperty(0, u"abc"), EConvertError);
  std::string kindName = "x";
  p->GetKindName(kindName);
  EXPECT_EQ(kindName, "x") << "a kind the unit does not name leaves the name";
}

// ---- Stored form.

namespace {

// Two paths joined by a connector (stored first, as a host lists it), one
// with a shadow and attributes, one invisible.
struct TDrawing {
  // Tests index the items by this order: 0 the connector, 1 the path a, 2 the path b.
  std::vector<std::unique_ptr<TDrawable>> Items;
  TDrawing() {
    auto connector = std::make_unique<TTestConnector>();
    std::unique_ptr<TTestPath> a(NewPath({{0, 0}, {40, 0}, {40, 30}, {0, 0}}));
    std::unique_ptr<TTestPath> b(NewPath({{100, 10}, {130, 50}}));
    a->Attributes().Add(u"MFSupportVersion=2");
    // An attribute with non-ASCII letters checks that the text survives the stored form.
    a->Attributes().Add(u"Opis=zażółć");
    a->SetFillColor(0x3366CC);
    a->SetShadow(0, 6);
    a->SetShadow(2, 0x445566);
    a->SetSharp(1, true);
    b->SetPenStyle(3);
    b->SetVisible(false);
    connector->SetPointCount(2);
    connector->AttachStart(a.get(), 2);
    // Both paths join the connector's ConnectorList here, and the connector's destructor removes
    // it again.
    connector->AttachEnd(b.get(), 1);
    Items.push_back(std::move(connector));
    Items.push_back(std::move(a));
    Items.push_back(std::move(b));
  }
  // The pointers are borrowed; Items keeps ownership.
  std::vector<TDrawable*> List() const { return ListOf(Items); }
};


}  // namespace

TEST(DrawableStoredForm, DrawingRoundTripsByteExactlyThroughAFile) {
  const int before = AliveDrawables;
  {
    TDrawing drawing;
    TTestFolder folder;
    const std::u16string file = folder / "rysunek.odb";
    {
      TODB odb("1");
      odb.OpenFile(file, true);
      RegisterGraphicsClasses(odb);
      WriteDrawing(odb, drawing.List());
      odb.Commit();
    }
    const std::string written = ReadTestFile(file);
    // The file written through TODB must match Stored() of the same list byte for byte. Reading it
    // back and storing again must give the same bytes.
    EXPECT_EQ(written, Stored(drawing.List()));

    std::vector<std::unique_ptr<TDrawable>> read;
    {
      TODB odb("1");
      odb.OpenFile(file, false);
      RegisterGraphicsClasses(odb);
      ReadDrawing(odb, read);
    }
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(Stored(ListOf(read)), written);

    TDrawable& a = *read[1];
    EXPECT_EQ(a.Attributes().Count(), 2);
    ASSERT_TRUE(a.ShadowLink());
    EXPECT_EQ(a.ShadowLink()->Owner(), &a);
    EXPECT_EQ(a.ShadowLink()->Colour(2), 0x445566);
    EXPECT_TRUE(a.GetSharp(1));
    EXPECT_FALSE(read[2]->Visible());
    // The connector's ends must point at the drawables read back, not at the originals.
    auto* connector = dynamic_cast<TTestConnector*>(read[0].get());
    ASSERT_TRUE(connector);
    EXPECT_EQ(connector->StartDrawable(), &a);
    EXPECT_EQ(connector->StartPort(), 2);
    EXPECT_EQ(connector->EndDrawable(), read[2].get());
    EXPECT_EQ(connector->EndPort(), 1);
  }
  EXPECT_EQ(AliveDrawables, before);
}

TEST(DrawableStoredForm, CloneIsDeep) {
  const int before = AliveDrawables;
  {
    TDrawing drawing;
    TDrawable& a = *drawing.Items[1];
    // A deep copy has its own shadow, owned by the copy. Moving the copy leaves the original's
    // points alone.
    std::unique_ptr<TDrawable> copy = CloneDrawable(a);
    ASSERT_TRUE(copy);
    EXPECT_EQ(StateOf(*copy), StateOf(a));
    ASSERT_TRUE(copy->Shadow());
    EXPECT_NE(copy->Shadow(), a.Shadow());
    EXPECT_EQ(copy->ShadowLink()->Owner(), copy.get());
    copy->MoveBy(5, 5);
    EXPECT_EQ(a.GetPoint(0), (TDoublePoint{0, 0}));
  }
  EXPECT_EQ(AliveDrawables, before) << "the copied connector, held by nobody, goes with the read";
}

TEST(DrawableStoredForm, OldVersionsRead) {
  // Each version in the older order, with what it holds and what it lacks:
  // attributes (above 55, 8-bit), flags of points (sharp above 15, curve
  // above 32), a dropped reference (below 5), "filled" (below 22), the pen
  // width as an integer (below 60), a dropped Boolean (below 2), a dropped
  // string (8 to 52), the ID (above 52), a dropped compressed block (14 to
  // 54) and the shadow (above 40).
  for (const int version : {1, 4, 7, 21, 40, 53, 62}) {
    SCOPED_TRACE(version);
    // Only version 21 stores "filled" as false. Versions 1, 4 and 7 store true and so keep their
    // fill colour.
    const bool filled = version != 21;
    TMemoryStream stream;
    {
      TODB odb("1");
      odb.AttachStream(&stream, true);
      if (version > 55) {
        odb.WriteInteger(1);
        odb.WriteString("Opis=stary");
      }
      odb.WriteInteger(2);
      // The first point's flags are true and the second's false, so GetSharp(0) and
      // GetCurveStart(0) are true only in the versions that store them.
      for (const bool first : {true, false}) {
        odb.WriteDouble(first ? 1 : 3);
        odb.WriteDouble(first ? 2 : 4);
        if (version > 15) odb.WriteBoolean(first);
        if (version > 32) odb.WriteBoolean(first);
      }
      odb.WriteInteger(0);  // connectors (and so no ends)
      // Object references write the class-version header in front of the first.
      if (version < 5) odb.WriteObject(nullptr);
      odb.WriteInteger(0x112233);
      odb.WriteInteger(0x445566);
      if (version < 22) odb.WriteBoolean(filled);
      odb.WriteDouble(5);
      odb.WriteDouble(6);
      odb.WriteDouble(0.25);
      odb.WriteInteger(1);
      if (version < 60)
        odb.WriteInteger(3);
      else
        odb.WriteDouble(2.5);
      if (version < 2) odb.WriteBoolean(true);
      odb.WriteObject(nullptr);  // no group
      if (version >= 8 && version <= 52) odb.WriteString("stary");
      if (version > 52) odb.WriteInteger(77);
      if (version >= 14 && version <= 54) {
        TMemoryStream dropped;
        dropped.WriteBuffer("abc", 3);
        dropped.SetPosition(0);
        odb.WriteCompressed(dropped);
      }
      if (version > 40) odb.WriteObject(nullptr);  // no shadow
    }
    stream.SetPosition(0);
    TODB odb("1");
    odb.AttachStream(&stream, false);
    TTestPath path;
    path.Load(odb, version);
    // Ending exactly at the stream's end shows that every field written for this version was read,
    // and no more.
    EXPECT_EQ(stream.Position(), stream.Size()) << "read to its end";
    EXPECT_EQ(path.Points(), (std::vector<TDoublePoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ(path.GetSharp(0), version > 15);
    EXPECT_EQ(path.GetCurveStart(0), version > 32);
    EXPECT_FALSE(path.GetSharp(1));
    EXPECT_EQ(path.PenColor(), 0x112233u);
    EXPECT_EQ(path.FillColor(), filled ? 0x445566u : DrawableNoColour);
    EXPECT_EQ(path.Origin(), (TDoublePoint{5, 6}));
    EXPECT_EQ(path.RotationAngle(), 0.25);
    EXPECT_EQ(path.PenStyle(), 1);
    // Versions below 60 store the width as the integer 3; later versions store 2.5 as a double.
    EXPECT_EQ(path.PenWidth(), version < 60 ? 3 : 2.5);
    EXPECT_EQ(path.ID(), version > 52 ? 77 : -1);
    EXPECT_EQ(path.Attributes().Count(), version > 55 ? 1 : 0);
    EXPECT_FALSE(path.Shadow());
    EXPECT_TRUE(path.Visible());
  }
}

TEST(DrawableStoredForm, DamagedDocumentsAreErrorsAndLeakNothing) {
  const int before = AliveDrawables;
  std::string good;
  {
    TDrawing drawing;
    good = Stored(drawing.List());
  }
  // A fixed seed gives the same 3000 damaged documents on every run.
  std::mt19937 random(1616);
  int errors = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    if (round % 10 == 0) {
      // Every tenth round cuts the bytes to a random shorter length, possibly 0. The other rounds
      // overwrite one to four random bytes, possibly the same byte twice.
      bytes.resize(random() % bytes.size());
    } else {
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    std::vector<std::unique_ptr<TDrawable>> read;
    try {
      Read(bytes, read);
    } catch (const EODBError& e) {
      ++errors;
      EXPECT_TRUE(e.Kind() == TODBErrorKind::Damaged || e.Kind() == TODBErrorKind::VersionTooOld ||
                  e.Kind() == TODBErrorKind::VersionTooNew)
          << "round " << round << ": " << e.Message();
      // A failed read must leave nothing behind in `read`.
      EXPECT_TRUE(read.empty());
    }
    read.clear();
    // The count is checked every round, whether the read succeeded or threw.
    ASSERT_EQ(AliveDrawables, before) << "round " << round;
  }
  // At least a third of the rounds must fail, so the error paths are really reached.
  EXPECT_GT(errors, 1000);
}

// ---- Exports read by outside programs.

TEST(DrawableExports, OutsideReadersAcceptThem) {
  THostFolder folder("vt-drawable-export");
  TDrawing drawing;
  auto* a = drawing.Items[1].get();
  auto* b = drawing.Items[2].get();
  b->SetVisible(true);
  a->ExportName = "1A";
  a->ExportLayer = "obrys";
  b->ExportName = "1B";
  b->ExportLayer = "i";

  TSvgWriter svg;
  // A world 200 wide and 140 high on 200 by 140 pixels, one unit per pixel. ComputeScales runs
  // after every field is set.
  svg.Mapping.World = {-10, -70, 190, 70};
  svg.Mapping.Width = 200;
  svg.Mapping.Height = 140;
  svg.Mapping.ComputeScales();
  a->WriteSVG(svg);
  b->WriteSVG(svg);
  WriteTestFile(folder.Windows + u"\\d.svg", svg.Document());
  const std::string svgFile = folder.Unix + "/d.svg";
  // The host's Python (the one with ezdxf), whatever the PATH holds.
  const TProgramRun parsed = RunHostCommand(folder, "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;"
                                                    "r=E.parse(sys.argv[1]).getroot();"
                                                    "n='{http://www.w3.org/2000/svg}';"
                                                    "print(len(r.findall('.//'+n+'path')),"
                                                    "','.join(e.get('id') for e in r.iter(n+'svg') if e.get('id')))\" " +
                                                        svgFile);
  EXPECT_EQ(parsed.ExitCode, 0) << parsed.Errors;
  // A's shadow (a plain drawable here, with no export name) writes its
  // element first, then each drawable its own.
  EXPECT_EQ(parsed.Output, "3 s,s1A,s1B\n") << parsed.Errors;
  const TProgramRun rendered = RunHostCommand(folder, "/usr/bin/rsvg-convert -o " + folder.Unix + "/d.png " + svgFile);
  EXPECT_EQ(rendered.ExitCode, 0) << rendered.Errors;
  // Bytes 1 to 3 of a PNG file are the letters "PNG", after the signature's first byte.
  EXPECT_EQ(ReadTestFile(folder.Windows + u"\\d.png").substr(1, 3), "PNG");

  TDxfWriter dxf;
  a->WriteDXF(dxf);
  b->WriteDXF(dxf);
  WriteTestFile(folder.Windows + u"\\d.dxf", dxf.Document({"obrys", "i"}));
  const TProgramRun dxfRead = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,ezdxf;d=ezdxf.readfile(sys.argv[1]);"
              "print(';'.join(e.dxftype()+','+e.dxf.layer+','+e.dxf.handle+','+str(len(list(e.get_points())) if "
              "e.dxftype()=='LWPOLYLINE' else 2) for e in d.modelspace()))\" " +
                  folder.Unix + "/d.dxf");
  EXPECT_EQ(dxfRead.ExitCode, 0) << dxfRead.Errors;
  // Path a, with four points, is expected as an LWPOLYLINE and path b, with two, as a LINE. Each
  // takes its export layer, and its export name serves as its handle.
  EXPECT_EQ(dxfRead.Output, "LWPOLYLINE,obrys,1A,4;LINE,i,1B,2\n") << dxfRead.Errors;

  THtmlWriter html;
  // The HTML page uses the same world-to-pixel mapping as the SVG.
  html.Mapping = svg.Mapping;
  std::string script;
  a->WriteHTML(html, folder.Windows, script);
  b->WriteHTML(html, folder.Windows, script);
  WriteTestFile(folder.Windows + u"\\d.html", html.Document("Rysunek"));
  // Each drawable's pixels are an image file of its own name beside the page.
  for (const char16_t* image : {u"\\1A.png", u"\\1B.png"})
    EXPECT_EQ(ReadTestFile(folder.Windows + image).substr(1, 3), "PNG") << Utf8(image);
  // Chromium's launcher is a shell script; a profile of its own keeps the
  // run apart from any other Chromium of the user.
  const TProgramRun page = RunHostCommand(
      folder, "/usr/bin/chromium --no-sandbox --disable-gpu --headless=new --enable-logging=stderr --v=0 "
              "--user-data-dir=" + folder.Unix + "/profile --dump-dom file://" + folder.Unix + "/d.html");
  EXPECT_EQ(page.ExitCode, 0) << page.Errors;
  // The DOM Chromium dumps must hold a's element. Logging to stderr exposes console messages and
  // uncaught errors, so neither may appear.
  EXPECT_NE(page.Output.find("id=\"d1A\""), std::string::npos) << page.Output;
  EXPECT_EQ(page.Errors.find("CONSOLE"), std::string::npos) << page.Errors;
  EXPECT_EQ(page.Errors.find("Uncaught"), std::string::npos) << page.Errors;
}

// ---- Selection.

namespace {

// The host of a selection: every call to the control in a log.
class TTestSelectionHost : public TSelectionHost {
public:
  // The calls the selection tests check are written to Log in order. The others do nothing or
  // return fixed values.
  explicit TTestSelectionHost(TTestHost& drawables) : FDrawables(drawables) {}
  std::vector<TDrawable*>& Drawables() override { return FDrawables.List; }
  TUndoRedo& History() override { return FDrawables.History(); }
  void BeginNestedUpdate() override {}
  void EndNestedUpdate() override {}
  int32_t TakeNextID() override { return FDrawables.TakeNextID(); }
  void IDChanged(TDrawable&, int32_t, int32_t) override {}
  void DrawablePlaced(TDrawable&) override {}
  void DrawableLeaving(TDrawable&) override {}
  void ClearActivePoint() override {}
  bool SelectionBounds(TDoubleRect&) override { return false; }
  std::string ExportNamePrefix() override { return "p"; }
  int32_t TakeExportNameCounter() override { return 1; }
  int32_t TakeExportNumber() override { return 1; }
  bool SlideFade() override { return false; }
  void BeginUpdate(const std::string& caption) override { Log += "begin " + caption + ";"; }
  void EndUpdate() override { Log += "end;"; }
  void RerouteConnectors() override { Log += "reroute;"; }
  void Redraw() override { Log += "redraw;"; }
  void CloseTextEditor() override { Log += "editor;"; }
  void PointGrabbed() override { Log += "grabbed;"; }
  void UpdateStatus() override { Log += "status;"; }
  // A view of 200 x 100 pixels at one unit per pixel, y up from -100 to 0,
  // and a canvas of the same size for the rubber band.
  TLayout* ViewLayout() override {
    // The layout is set up on first use. Its fill has zero low 24 bits, which is why a grip's
    // centre reads as 0 below.
    if (FView.Width() == 0) {
      FView.SetPixelSize(200, 100);
      FView.SetWorld({0, -100, 200, 0});
      FView.Clear(0xFF000000);
    }
    return &FView;
  }
  TLayout& View() { return *ViewLayout(); }
  TCanvas& ControlCanvas() override { return FWindow.Canvas(); }
  TBitmap& Window() { return FWindow; }
  std::string Log;

private:
  TTestHost& FDrawables;
  TLayout FView;
  TBitmap FWindow{200, 100};
};

// Classes by the names the selection knows: a page and a free shape.
class TTestPage : public TSerializeableOf<TTestPage, TDrawable> {
public:
  static const char* StaticClassName() { return "TGraphPage"; }
};
class TTestLine : public TSerializeableOf<TTestLine, TDrawable> {
public:
  static const char* StaticClassName() { return "TLine"; }
};

// The drawable joins the host's list directly, without SetControl.
template <class T>
T* Placed(TTestHost& host, std::vector<TDoublePoint> points) {
  auto* drawable = new T;
  drawable->SetPointCount(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) drawable->SetPointRaw(static_cast<int>(i), points[i].X, points[i].Y);
  host.List.push_back(drawable);
  return drawable;
}

}  // namespace

TEST(DrawableSelection, SelectDeselectAndSelectInside) {
  TTestHost drawables;
  TTestSelectionHost control(drawables);
  TDrawable* a = Placed<TTestPath>(drawables, {{0, 0}, {10, 10}});
  TDrawable* b = Placed<TTestPath>(drawables, {{20, 0}, {30, 10}});
  TDrawable* outside = Placed<TTestPath>(drawables, {{100, 100}, {110, 110}});
  TSelection selection(&control);

  // Select reports whether it changed anything: a second plain select reports false, and a
  // toggling select removes the drawable.
  EXPECT_TRUE(selection.Select(a, false));
  EXPECT_FALSE(selection.Select(a, false)) << "selected once";
  EXPECT_TRUE(selection.Select(a, true)) << "toggled off";
  EXPECT_TRUE(selection.List.empty());
  selection.Select(b, false);
  selection.Grabbed = b;
  selection.ActiveIndex = 1;
  // Deselecting the grabbed drawable also clears Grabbed and the active index.
  EXPECT_TRUE(selection.Deselect(b));
  EXPECT_EQ(selection.Grabbed, nullptr);
  EXPECT_EQ(selection.ActiveIndex, -1);
  EXPECT_FALSE(selection.Deselect(b));
  EXPECT_FALSE(selection.Clear()) << "nothing was selected";

  const TDoubleRect around{-5, -5, 35, 15};
  // A refusing OnCanSelect stops SelectInside from taking anything.
  selection.OnCanSelect = [](bool& allow) { allow = false; };
  EXPECT_FALSE(selection.SelectInside(around));
  EXPECT_TRUE(selection.List.empty());
  selection.OnCanSelect = nullptr;
  EXPECT_TRUE(selection.SelectInside(around));
  EXPECT_EQ(selection.List, (std::vector<TDrawable*>{a, b})) << "not the drawable outside";
  EXPECT_FALSE(selection.SelectInside(around)) << "nothing new";
  TDoubleRect bounds;
  selection.Bounds(false, bounds);
  // The points span 0 to 30 by 0 to 10, and the bounds grow by 1 on each side.
  EXPECT_EQ(bounds, (TDoubleRect{-1, -1, 31, 11})) << "with half the pen width";
  // The centre is (15, 5), of the points and of the grown bounds alike.
  EXPECT_EQ(selection.Centre(), (TDoublePoint{15, 5}));
  EXPECT_EQ(std::count(selection.List.begin(), selection.List.end(), outside), 0);
  EXPECT_TRUE(selection.Clear());
}

TEST(DrawableSelection, TransformsSpareTheFirstPageAndOpenOneUpdate) {
  struct TCase {
    const char* Name;
    std::function<void(TSelection&, bool)> Transform;
    std::string LogWithUpdate, LogWithout;
  } cases[] = {
      {"move", [](TSelection& s, bool open) { s.MoveSelection(open, 5, 0); },
       "begin " + std::string("Przesuń"_cp) + ";reroute;end;redraw;editor;grabbed;status;", ""},
      {"rotate", [](TSelection& s, bool open) { s.RotateSelection({0, 0}, {0, 10}, open, {10, 0}); },
       "begin " + std::string("Obróć"_cp) + ";reroute;end;redraw;editor;grabbed;status;", ""},
      {"scale", [](TSelection& s, bool open) { s.ScaleSelection({0, 0}, {20, 20}, open, {10, 10}); },
       "begin Skaluj;reroute;end;redraw;editor;grabbed;status;", "reroute;"},
  };
  for (const TCase& c : cases) {
    for (const bool open : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (open ? " with an update" : " without"));
      TTestHost drawables;
      TTestSelectionHost control(drawables);
      TDrawable* page = Placed<TTestPage>(drawables, {{0, 0}, {100, -100}});
      TDrawable* path = Placed<TTestPath>(drawables, {{10, 10}, {20, 20}});
      TSelection selection(&control);
      int changes = 0;
      selection.OnChange = [&] { ++changes; };
      selection.Select(page, false);
      selection.Select(path, false);
      const TState pageBefore = StateOf(*page), pathBefore = StateOf(*path);

      // Both hooks refuse, so the transform is refused whichever hook it asks.
      selection.OnCanMove = selection.OnCanTransform = [](bool& allow) { allow = false; };
      c.Transform(selection, open);
      EXPECT_EQ(control.Log, "") << "refused";
      EXPECT_EQ(StateOf(*path), pathBefore);

      selection.OnCanMove = selection.OnCanTransform = nullptr;
      c.Transform(selection, open);
      // Without an update, scaling still reroutes the connectors, while moving and rotating log
      // nothing.
      EXPECT_EQ(control.Log, open ? c.LogWithUpdate : c.LogWithout);
      // OnChange fires once when the transform opens its update, and never without one.
      EXPECT_EQ(changes, open ? 1 : 0);
      EXPECT_EQ(StateOf(*page), pageBefore) << "the first page stays";
      EXPECT_NE(StateOf(*path), pathBefore);
    }
  }
}

// Cases: 0 and 1 are neighbours in either order; 1 and 2 are not, because 2 is a control point of
// the curve at 1. 0 and 2 are not neighbours; 5 lies past the last point; -1 means no active
// point. A different drawable, a path that is not a free shape, or a refusing hook all give no
// segment.
TEST(DrawableSelection, SegmentsAreNeighbourPointsOfAFreeShape) {
  TTestHost drawables;
  TTestSelectionHost control(drawables);
  // Points 2 and 3 are the control points of the curve that starts at 1.
  TDrawable* line = Placed<TTestLine>(drawables, {{0, 0}, {10, 0}, {15, 5}, {20, 5}, {25, 0}});
  line->SetCurveStart(1, true);
  TDrawable* path = Placed<TTestPath>(drawables, {{0, 0}, {10, 0}});
  struct TCase {
    TDrawable* Grabbed;
    TDrawable* Segment;
    int Active, SegmentIndex;
    bool Allowed, Expected;
  } cases[] = {
      {line, line, 0, 1, true, true},    {line, line, 1, 0, true, true},    {line, line, 1, 2, true, false},
      {line, line, 0, 2, true, false},   {line, line, 4, 5, true, false},   {line, line, -1, 0, true, false},
      {line, path, 0, 1, true, false},   {path, path, 0, 1, true, false},   {line, line, 0, 1, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Active) + "," + std::to_string(c.SegmentIndex));
    TSelection selection(&control);
    selection.Grabbed = c.Grabbed;
    selection.SegmentDrawable = c.Segment;
    selection.ActiveIndex = c.Active;
    selection.SegmentIndex = c.SegmentIndex;
    if (!c.Allowed) selection.OnCanSelect = [](bool& allow) { allow = false; };
    EXPECT_EQ(selection.SegmentSelected(), c.Expected);
  }

  // Refresh drops indexes that the grabbed drawable no longer has.
  TSelection selection(&control);
  selection.Grabbed = path;
  selection.ActiveIndex = 1;
  selection.SegmentIndex = 4;
  // The path has two points, so active index 1 stays and segment index 4 drops to -1.
  selection.Refresh();
  EXPECT_EQ(selection.ActiveIndex, 1);
  EXPECT_EQ(selection.SegmentIndex, -1);
  EXPECT_EQ(control.Log, "editor;grabbed;status;");
}

TEST(DrawableSelection, GrabPointWrapsAtTheClosingPointOfAnOutline) {
  TTestHost drawables;
  TTestSelectionHost control(drawables);
  // A closed outline: point 4 lies on point 0.
  TDrawable* square = Placed<TTestLine>(drawables, {{10, -10}, {50, -10}, {50, -50}, {10, -50}, {10, -10}});
  TDrawable* other = Placed<TTestPath>(drawables, {{100, -10}, {150, -10}});
  TSelection selection(&control);
  // With nothing selected, no point can be grabbed.
  EXPECT_EQ(selection.GrabPoint(50, -10), nullptr) << "nothing selected";
  selection.Select(square, false);
  selection.Select(other, false);

  struct TCase {
    int ActiveBefore;
    TDoublePoint At;
    int Active, Segment;
  } cases[] = {
      // Near point 1 with the active point on the closing point: the segment
      // runs from the first point.
      {4, {51, -11}, 1, 0},
      // Near the closing point (the last index is found first) after point 1.
      {1, {11, -11}, 0, 1},
      // Near point 3 with point 0 active: the segment is 3 to 4.
      {0, {10, -49}, 3, 4},
      // Neighbours without wrapping.
      {2, {50, -11}, 1, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ActiveBefore);
    // Every case starts from the same grab, with no segment.
    selection.Grabbed = square;
    selection.ActiveIndex = c.ActiveBefore;
    selection.SegmentDrawable = nullptr;
    selection.SegmentIndex = -1;
    EXPECT_EQ(selection.GrabPoint(c.At.X, c.At.Y), square);
    EXPECT_EQ(selection.ActiveIndex, c.Active);
    EXPECT_EQ(selection.SegmentIndex, c.Segment);
    EXPECT_EQ(selection.SegmentDrawable, square);
  }
  // Another drawable: the segment goes.
  EXPECT_EQ(selection.GrabPoint(149, -11), other);
  // Point 1 of the other drawable is at (150, -10), and grabbing another drawable drops the
  // segment.
  EXPECT_EQ(selection.ActiveIndex, 1);
  EXPECT_EQ(selection.SegmentDrawable, nullptr);
  // Nowhere near a grip: the grab stays.
  EXPECT_EQ(selection.GrabPoint(80, -80), nullptr);
  EXPECT_EQ(selection.Grabbed, other);
}

TEST(DrawableSelection, FindPointAtAndHitDrawable) {
  TTestHost drawables;
  TTestSelectionHost control(drawables);
  TLayout& view = control.View();
  auto* filled = new TRectangle;
  filled->SetCorners(10, -10, 90, -90);
  filled->SetFillColor(0xFFFFFF);
  auto* outline = new TRectangle;  // unfilled, over the filled one
  outline->SetCorners(50, -20, 150, -60);
  // The outline rectangle comes later in the list, so it lies over the filled one.
  drawables.List = {filled, outline};

  struct TCase {
    const char* Name;
    TDoublePoint At;
    TDrawable* Hit;
  } cases[] = {
      {"inside the filled one only", {20, -80}, filled},
      {"near the upper outline, inside the lower fill", {52, -40}, outline},
      {"inside the lower fill, far from the upper outline", {70, -40}, filled},
      {"near the upper outline only", {148, -40}, outline},
      {"nowhere", {180, -95}, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // An unfilled rectangle is hit only near its edge, and a filled one anywhere inside. Where
    // both are hit, the later one wins. At (52, -40) the outline's left edge, at x = 50, is near.
    // At (70, -40) the point is inside the outline's box, but the outline is unfilled, so the
    // filled one below is hit.
    EXPECT_EQ(HitDrawable(view, drawables.List, c.At.X, c.At.Y), c.Hit);
  }
  EXPECT_EQ(HitDrawable(view, {}, 20, -80), nullptr);

  int index = -1;
  // Corner 1 of the outline rectangle (150, -20) and nothing of the filled.
  EXPECT_EQ(FindPointAt(view, drawables.List, nullptr, index, 148, -21, -1), outline);
  EXPECT_EQ(index, 1);
  // Skipping the outline rectangle whole finds nothing there.
  EXPECT_EQ(FindPointAt(view, drawables.List, outline, index, 148, -21, -1), nullptr);
  // Point 0 and point 4 share a place: skipping index 4 finds index 0.
  EXPECT_EQ(FindPointAt(view, drawables.List, filled, index, 11, -11, 4), filled);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(FindPointAt(view, {}, nullptr, index, 11, -11, -1), nullptr);
}

TEST(DrawableSelection, RubberBandErasesItselfAndGripsMarkTheActivePoint) {
  TTestHost drawables;
  TTestSelectionHost control(drawables);
  TBitmap& window = control.Window();
  window.Canvas().Brush().SetColor(0x404040);
  window.Canvas().FillRect({0, 0, 200, 100});
  TSelection selection(&control);
  selection.Anchor = {20, -20};
  selection.Moving = {120, -70};
  // Flush brings pending drawing into the pixels before the row is read. The mask drops the alpha
  // byte.
  const auto pixel = [&](int x, int y) {
    window.Flush();
    return static_cast<const uint32_t*>(window.ScanLine(y))[x] & 0xFFFFFF;
  };
  selection.DrawRubberBand();
  EXPECT_NE(pixel(20, 20), 0x404040u) << "the band's corner is drawn";
  EXPECT_EQ(pixel(70, 45), 0x404040u) << "the inside stays";
  // A second band over the first restores every pixel of the window, and the loop checks all 20000
  // of them.
  selection.DrawRubberBand();
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 100; ++y) ASSERT_EQ(pixel(x, y), 0x404040u) << x << "," << y;

  TDrawable* line = Placed<TTestLine>(drawables, {{30, -30}, {100, -30}, {100, -80}});
  selection.Select(line, false);
  selection.Grabbed = line;
  selection.ActiveIndex = 1;
  selection.SegmentDrawable = line;
  selection.SegmentIndex = 2;
  selection.DrawSelection();
  TBitmap& view = *control.View().Bitmap();
  const auto viewPixel = [&](int x, int y) {
    view.Flush();
    return static_cast<const uint32_t*>(view.ScanLine(y))[x] & 0xFFFFFF;
  };
  const uint32_t grip = static_cast<uint32_t>(LayoutGripColor());
  // The red and blue bytes of the grip colour swap places, to match the byte order of the bitmap's
  // 32-bit pixels.
  const uint32_t gripPixel = ((grip & 0xFF) << 16) | (grip & 0xFF00) | ((grip >> 16) & 0xFF);
  // A plain grip is an outline: its centre keeps the background.
  EXPECT_EQ(viewPixel(30, 30), 0u) << "point 0: outline only";
  EXPECT_EQ(viewPixel(33, 30), gripPixel) << "point 0's square";
  // The active point and the segment's other point are filled.
  EXPECT_EQ(viewPixel(100, 30), gripPixel) << "active point filled";
  EXPECT_EQ(viewPixel(100, 80), gripPixel) << "segment point filled";
}
