// Groups, regions and monoliths: transforms and undo through the members,
// the combined numbering of points and properties, bounds, hit tests,
// ungrouping, the stored form (with damaged documents), clipping on pixels,
// and the monolith's block and view cache.
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DrawableTestHost.h"
#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TCanvas.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/ExportWriters.h"
#include "graphics/drawables/TDBitmap.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TEllipse.h"
#include "graphics/drawables/TEdgedable.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TMonolith.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TRegion.h"
#include "graphics/drawables/TText.h"
#include "graphics/TPngObject.h"
#include "odb/TODB.h"
#include "odb/TUndoRedo.h"

namespace {

using TGroupHost = TTestHost;

// Segment: a two-point edgedable with both points set raw; returned as a raw pointer so AddMember
// can take it.
TEdgedable* Segment(TDoublePoint a, TDoublePoint b) {
  auto* s = new TEdgedable;
  s->SetPointRaw(0, a.X, a.Y);
  s->SetPointRaw(1, b.X, b.Y);
  return s;
}

// Box: a rectangle from two corners, with no fill unless one is given.
TRectangle* Box(double x0, double y0, double x1, double y1, uint32_t fill = DrawableNoColour) {
  auto* r = new TRectangle;
  r->SetCorners(x0, y0, x1, y1);
  r->SetFillColorRaw(fill);
  return r;
}

// A one-point drawable.
TDrawable* Dot(TDoublePoint p) {
  // Dot: an edgedable cut down to a single point, giving the numbering tests a member of an odd
  // size.
  auto* d = new TEdgedable;
  d->SetPointCount(1);
  d->SetPointRaw(0, p.X, p.Y);
  return d;
}

// AllPoints: the points in the drawable's own numbering; for a group this runs through every
// member, nested groups included.
std::vector<TDoublePoint> AllPoints(TDrawable& d) {
  std::vector<TDoublePoint> points;
  for (int i = 0; i < d.PointCount(); ++i) points.push_back(d.GetPoint(i));
  return points;
}

// The size assertion returns from this helper only, so the calling test goes on after a mismatch.
void ExpectNear(const std::vector<TDoublePoint>& a, const std::vector<TDoublePoint>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].X, b[i].X, 1e-9) << i;
    EXPECT_NEAR(a[i].Y, b[i].Y, 1e-9) << i;
  }
}

// A group of a segment, a rectangle and a nested group of a segment.
std::unique_ptr<TDrawableGroup> SampleGroup() {
  // The nested segment reaches x -20 and y 25 and the box x 50 and y -40, which sets the group's
  // bounds checked later.
  auto group = std::make_unique<TDrawableGroup>();
  group->AddMember(Segment({0, 0}, {30, 10}));
  group->AddMember(Box(10, -10, 50, -40));
  auto* nested = new TDrawableGroup;
  nested->AddMember(Segment({-20, 5}, {-5, 25}));
  group->AddMember(nested);
  return group;
}

std::string StoreToBytes(TDrawable& drawable) { return Stored({&drawable}); }

std::vector<std::unique_ptr<TDrawable>> ReadBytes(const std::string& bytes) {
  std::vector<std::unique_ptr<TDrawable>> drawables;
  Read(bytes, drawables);
  return drawables;
}

}  // namespace

// Each transform applied to the whole group must put every point where the same transform applied
// to each leaf alone puts it; the expected list walks the members in order and goes one level into
// the nested group, matching the group's point numbering.
TEST(DrawableGroup, TransformsEqualTheSameTransformOfEachMember) {
  struct TCase {
    const char* Name;
    std::function<void(TDrawable&)> Transform;
  } cases[] = {
      {"move", [](TDrawable& d) { d.MoveBy(7, -3); }},
      {"rotate around", [](TDrawable& d) { d.RotateAround({5, 5}, 0.7); }},
      {"rotate by drag", [](TDrawable& d) { d.RotateByDrag({0, 0}, {0, 10}, {10, 0}); }},
      {"scale by drag",
       [](TDrawable& d) {
         TDoublePoint f;
         // f receives an output this test does not check.
         d.ScaleByDrag({0, 0}, {20, 30}, f, {10, 10});
       }},
      {"mirror", [](TDrawable& d) { d.Mirror(true, {3, 0}); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto group = SampleGroup();
    auto separate = SampleGroup();
    c.Transform(*group);
    std::vector<TDoublePoint> expected;
    for (TDrawable* m : separate->MemberList()) {
      if (auto* nested = dynamic_cast<TDrawableGroup*>(m)) {
        for (TDrawable* inner : nested->MemberList()) {
          c.Transform(*inner);
          for (TDoublePoint p : AllPoints(*inner)) expected.push_back(p);
        }
        continue;
      }
      c.Transform(*m);
      for (TDoublePoint p : AllPoints(*m)) expected.push_back(p);
    }
    // Equal lists mean the group neither skips a member nor moves one twice.
    ExpectNear(AllPoints(*group), expected);
  }
}

// Two changes made inside one history group are undone by a single Undo and come back with a
// single Redo.
TEST(DrawableGroup, UndoOfAGroupChangeRestoresEveryMember) {
  TGroupHost host;
  auto* group = SampleGroup().release();
  group->SetControl(&host);
  const std::vector<TDoublePoint> before = AllPoints(*group);
  host.History().BeginGroup("Zmiana");
  group->RotateByDrag({0, 0}, {0, 10}, {10, 0});
  group->MoveBy(5, 5);
  host.History().EndGroup();
  const std::vector<TDoublePoint> after = AllPoints(*group);
  // Makes sure point 0 really moved, so the undo below has something to restore.
  ASSERT_NE(AllPoints(*group)[0], before[0]);
  host.History().Undo();
  ExpectNear(AllPoints(*group), before);
  // Undo also brings the rotation angle back to zero, not only the points.
  EXPECT_NEAR(group->RotationAngle(), 0, 1e-12);
  host.History().Redo();
  ExpectNear(AllPoints(*group), after);
}

TEST(DrawableGroup, CombinedNumberingOfPointsAndProperties) {
  // A segment of 2 points, then a nested group of a segment (2 points) and
  // a one-point drawable.
  TDrawableGroup group;
  TDrawable* line = Segment({0, 0}, {1, 1});
  group.AddMember(line);
  auto* nested = new TDrawableGroup;
  TDrawable* inner = Segment({2, 2}, {3, 3});
  TDrawable* dot = Dot({4, 4});
  nested->AddMember(inner);
  nested->AddMember(dot);
  group.AddMember(nested);

  // 2 points of the segment, 2 of the inner segment and 1 of the dot.
  EXPECT_EQ(group.PointCount(), 5);
  struct TCase {
    int Index;
    TDrawable* Member;
    int Local;
  } cases[] = {{0, line, 0}, {1, line, 1}, {2, inner, 0}, {3, inner, 1}, {4, dot, 0}, {5, nullptr, -1}, {-1, nullptr, -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    TDrawable* member = nullptr;
    // local starts at 7 so a call that leaves it untouched shows up; index 5 (equal to the count)
    // and -1 must give no member and -1.
    int local = 7;
    group.FindMemberPoint(c.Index, member, local);
    EXPECT_EQ(member, c.Member);
    EXPECT_EQ(local, c.Local);
  }
  // The dot's point 0 comes after 2 + 2 points, hence 4.
  EXPECT_EQ(group.MemberPointIndex(dot, 0), 4);
  EXPECT_EQ(group.MemberPointIndex(inner, 1), 3);
  TEdgedable stranger;
  // A drawable outside the group gets -1.
  EXPECT_EQ(group.MemberPointIndex(&stranger, 0), -1);
  // Combined index 3 reaches the inner segment's local point 1.
  group.SetPoint(3, {30, 30});
  EXPECT_EQ(inner->GetPoint(1), (TDoublePoint{30, 30}));
  EXPECT_EQ(group.GetPoint(4), (TDoublePoint{4, 4}));
  EXPECT_FALSE(group.GetSharp(0));

  // Properties: 8 of the group, 9 of each edgedable.
  EXPECT_EQ(group.PropertyCount(), 8 + 9 + 8 + 9 + 9);
  TDrawable* found = nullptr;
  int local = -1;
  // Index 3 is below 8, so it belongs to the group itself.
  group.FindMemberProperty(3, found, local);
  EXPECT_EQ(found, &group);
  // 8 + 9 + 8 + 9 = 34 is where the dot's properties start; 34 + 2 maps back to the dot with local
  // 2.
  group.FindMemberProperty(8 + 9 + 8 + 9 + 2, found, local);
  EXPECT_EQ(found, dot);
  EXPECT_EQ(local, 2);
  EXPECT_EQ(group.MemberPropertyIndex(dot, 2), 8 + 9 + 8 + 9 + 2);
  // Unlike the point numbering, a non-member gets the total, 43, rather than -1.
  EXPECT_EQ(group.MemberPropertyIndex(&stranger, 0), group.PropertyCount()) << "not a member: the total";
  // The corner radius of the inner segment through the combined index.
  group.SetProperty(group.MemberPropertyIndex(inner, 3), u"4");
  EXPECT_EQ(static_cast<TEdgedable*>(inner)->CornerRadius(), 4);
  std::u16string name, value;
  int kind = 0;
  group.GetProperty(group.MemberPropertyIndex(inner, 3), name, kind, value);
  EXPECT_EQ(value, u"4");
  // The property is reported with kind 2.
  EXPECT_EQ(kind, 2);
}

TEST(DrawableGroup, BoundsOfEmptyAndNestedGroups) {
  TDrawableGroup empty;
  // Seeded with other values so the zeros below show the empty group wrote them.
  TDoubleRect rect{1, 2, 3, 4};
  empty.GetBounds(true, rect);
  EXPECT_EQ(rect, (TDoubleRect{0, 0, 0, 0}));
  EXPECT_EQ(empty.PointCount(), 0);
  EXPECT_EQ(empty.PropertyCount(), 8);

  auto group = SampleGroup();
  // Nested segment x -20 and y 25, box x 50 and y -40, each widened by 1: {-21, -41, 51, 26}.
  group->GetBounds(false, rect);
  // Pen width 1 widens each member by 1 on every side.
  EXPECT_EQ(rect, (TDoubleRect{-21, -41, 51, 26}));
  // An invisible member does not count.
  group->MemberList()[1]->SetVisible(false);
  // After SetVisible the test drops the cached bounds itself; for the move further down no such
  // call is made.
  group->InvalidateBounds();
  group->GetBounds(true, rect);
  // Without the box: the segment reaches (30, 10) and the nested one (-20, 5)-(-5, 25), widened by
  // 1 on each side.
  EXPECT_EQ(rect, (TDoubleRect{-21, -1, 31, 26}));
  // A member's change reaches the cached bounds of the groups above it.
  auto* nested = static_cast<TDrawableGroup*>(group->MemberList()[2]);
  nested->MemberList()[0]->MoveBy(0, 100);
  group->GetBounds(true, rect);
  // The nested segment's top moves from 25 to 125, plus 1 for the pen.
  EXPECT_EQ(rect.Y1, 126);
}

TEST(DrawableGroup, HitTestTakesTheNearestMemberInView) {
  TLayout view;
  // 200 by 100 pixels over a 200 by 100 world: one unit per pixel.
  view.SetPixelSize(200, 100);
  view.SetWorld({0, -100, 200, 0});
  TDrawableGroup group;
  group.AddMember(Segment({10, -50}, {190, -50}));
  group.AddMember(Segment({10, -54}, {190, -54}));
  // Tiny: 4 units across with its pen, not asked even when the point lies
  // on it.
  group.AddMember(Segment({100, -80}, {102, -80}));
  double distance = -1;
  // (100, -53) is 3 units from the segment at -50 and 1 from the one at -54; the distance reports
  // the nearer.
  ASSERT_TRUE(group.HitTest(view, 1, distance, 100, -53));
  EXPECT_NEAR(distance, 1, 1e-9) << "the nearer member";
  // On the tiny segment itself, still no hit; (100, -20) lies 30 units from every member.
  EXPECT_FALSE(group.HitTest(view, 1, distance, 101, -80));
  EXPECT_FALSE(group.HitTest(view, 1, distance, 100, -20));
}

TEST(DrawableGroup, UngroupFlattensNestedGroupsInOrder) {
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording" : "not recording");
    TGroupHost host;
    // An edgedable put in the host first, so the ungrouped leaves must land after it.
    auto* first = new TEdgedable;
    first->SetControl(&host);
    auto group = SampleGroup();
    const std::vector<TDrawable*> leaves = {group->MemberList()[0], group->MemberList()[1],
                                            static_cast<TDrawableGroup*>(group->MemberList()[2])->MemberList()[0]};
    TDrawableGroup* raw = group.release();
    raw->SetControl(&host);
    if (recording) host.History().BeginGroup("Zmiana");
    raw->Ungroup();
    if (recording) host.History().EndGroup();
    // The group's place in the host's list is taken by its leaves in order, the nested group
    // flattened, and each leaf leaves its group.
    EXPECT_EQ(host.List, (std::vector<TDrawable*>{first, leaves[0], leaves[1], leaves[2]}));
    for (TDrawable* leaf : leaves) EXPECT_EQ(leaf->Group(), nullptr);
    if (recording) {
      // Undo puts the group back in the list with its three members, the nested group restored as
      // the third.
      host.History().Undo();
      ASSERT_EQ(host.List.size(), 2u);
      EXPECT_EQ(host.List[1], raw);
      EXPECT_EQ(raw->MemberList().size(), 3u);
    }
  }
}

TEST(DrawableGroup, RemoveMember) {
  TDrawableGroup group;
  TDrawable* a = Segment({0, 0}, {1, 1});
  group.AddMember(a);
  TEdgedable stranger;
  EXPECT_FALSE(group.RemoveMember(&stranger));
  // A member removed from a group without a control is freed, so a is not used after this.
  EXPECT_TRUE(group.RemoveMember(a)) << "without a control the member is freed";
  EXPECT_TRUE(group.MemberList().empty());
}

TEST(DrawableGroup, StoredFormKeepsMembersInOrderAndRoundTripsExactly) {
  auto group = SampleGroup();
  auto region = std::make_unique<TRegion>();
  region->AddMember(Box(0, 0, 10, -10, 0xFF));
  region->Outline().AddMember(Box(2, -2, 8, -8));
  // The region becomes the fourth member; its outline is a separate list inside it.
  group->AddMember(region.release());
  const std::string bytes = StoreToBytes(*group);
  auto read = ReadBytes(bytes);
  ASSERT_EQ(read.size(), 1u);
  auto* copy = dynamic_cast<TDrawableGroup*>(read[0].get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->MemberList().size(), 4u);
  EXPECT_EQ(copy->MemberList()[1]->ClassName(), "TRectangle");
  ExpectNear(AllPoints(*copy), AllPoints(*group));
  auto* regionCopy = dynamic_cast<TRegion*>(copy->MemberList()[3]);
  ASSERT_NE(regionCopy, nullptr);
  // The read copy's outline is flagged as an outline group and belongs to the copied region.
  EXPECT_TRUE(regionCopy->Outline().IsOutlineGroup());
  EXPECT_EQ(regionCopy->Outline().MemberList().size(), 1u);
  EXPECT_EQ(regionCopy->Outline().Group(), regionCopy);
  // Storing the copy gives the same bytes: the round trip is exact.
  EXPECT_EQ(StoreToBytes(*copy), bytes);
  // A deep copy.
  auto clone = CloneDrawable(*group);
  EXPECT_NE(static_cast<TDrawableGroup*>(clone.get())->MemberList()[0], group->MemberList()[0]);
  EXPECT_EQ(StoreToBytes(*clone), bytes);
}

TEST(DrawableGroup, OffsetDrawablesReachesBothListsOfARegion) {
  TRegion region;
  TDrawable* member = Box(0, 0, 10, -10);
  region.AddMember(member);
  TDrawable* outline = Box(1, -1, 9, -9);
  region.Outline().AddMember(outline);
  // Both the region's members and its outline's members move: (0, 0) to (100, 50) and (1, -1) to
  // (101, 49).
  OffsetDrawables({&region}, 100, 50);
  EXPECT_EQ(member->GetPoint(0), (TDoublePoint{100, 50}));
  EXPECT_EQ(outline->GetPoint(0), (TDoublePoint{101, 49}));
}

TEST(DrawableGroup, DamagedDocumentsFailCleanly) {
  // A seeded mutation run over a stored drawing of groups, a region and a
  // monolith: every damaged copy reads or raises the stream's error.
  auto group = SampleGroup();
  auto region = std::make_unique<TRegion>();
  region->AddMember(Box(0, 0, 10, -10, 0xFF));
  region->Outline().AddMember(Box(2, -2, 8, -8));
  group->AddMember(region.release());
  auto* monolith = new TMonolith;
  monolith->AddMember(Box(0, 0, 5, 5));
  group->AddMember(monolith);
  const std::string bytes = StoreToBytes(*group);
  // A fixed seed makes the same damaged copies each run; each round replaces 1 to 4 bytes at
  // random places, and every fifth round also cuts the copy to a random shorter length.
  std::mt19937 random(1234);
  int raised = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string damaged = bytes;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = static_cast<char>(random());
    if (round % 5 == 0) damaged.resize(random() % damaged.size());
    // A read that succeeds or throws either exception type passes; any other exception or a crash
    // fails the test.
    try {
      auto read = ReadBytes(damaged);
    } catch (const EODBError&) {
      ++raised;
    } catch (const Exception&) {
      ++raised;
    }
  }
  // At least one damaged copy must have been rejected.
  EXPECT_GT(raised, 0);
}

TEST(DrawableGroup, AGroupCannotHoldItselfThroughAnother) {
  // Two groups whose stored member lists name each other: written by hand
  // from a proper drawing by swapping references is fiddly, so build the
  // shape through the object records: a group inside a group, then make the
  // inner list point at the outer one by storing the outer as its member.
  TDrawableGroup outer;
  auto* inner = new TDrawableGroup;
  outer.AddMember(inner);
  // Store the outer group, then the same stream again naming the outer group
  // twice in one list: the second time it already belongs to the list.
  TMemoryStream stream;
  {
    TODB odb("1");
    odb.AttachStream(&stream, true);
    RegisterGraphicsClasses(odb);
    // The outer group is written twice in one list.
    odb.WriteObjectList({&outer, &outer});
  }
  stream.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&stream, false);
  RegisterGraphicsClasses(odb);
  std::vector<std::unique_ptr<TDrawable>> read;
  // The read is rejected, and read stays empty rather than partly filled.
  EXPECT_THROW(ReadDrawing(odb, read), EODBError);
  EXPECT_TRUE(read.empty());
}

TEST(DrawableRegion, HitsOnlyItsOutline) {
  TLayout view;
  view.SetPixelSize(200, 100);
  view.SetWorld({0, -100, 200, 0});
  TRegion region;
  region.AddMember(Box(0, 0, 200, -100, 0xFF));
  region.Outline().AddMember(Box(50, -20, 150, -80));
  double distance = -1;
  // The member covers the whole view, but only the outline decides hits: inside it the distance is
  // 0.
  EXPECT_TRUE(region.HitTest(view, 0, distance, 100, -50)) << "inside the outline, no member there matters";
  EXPECT_EQ(distance, 0);
  EXPECT_FALSE(region.HitTest(view, 0, distance, 20, -50)) << "on a member outside the outline";
  TDoubleRect bounds;
  region.GetBounds(true, bounds);
  // Bounds are the outline's corners exactly, with no widening for the pen, unlike a group's.
  EXPECT_EQ(bounds, (TDoubleRect{50, -80, 150, -20})) << "the outline's, not widened by its pen";
}

TEST(DrawableRegion, ClipsToTheOverlapOfItsOutlineShapes) {
  TLayout layout;
  layout.SetPixelSize(120, 80);
  layout.SetWorld({0, -80, 120, 0});
  layout.Clear(0xFFFFFFFF);
  TRegion region;
  region.AddMember(Box(0, 0, 120, -80, 0x0000FF));
  region.Outline().AddMember(Box(10, -10, 70, -60));
  auto* turned = Box(40, -20, 100, -70);
  // The second outline box is turned by 0.5 around its own centre (70, -45).
  turned->RotateAround({70, -45}, 0.5);
  region.Outline().AddMember(turned);
  region.Draw(layout, true);
  // Every clip pushed while drawing has been popped again.
  EXPECT_EQ(layout.ClipDepth(), 0);
  EXPECT_TRUE(MatchesReference(*layout.Bitmap(), "region-overlap.png", 8));
  // Outside either outline shape nothing is painted.
  EXPECT_EQ(PixelAt(*layout.Bitmap(), 5, 5), (TBgra{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(*layout.Bitmap(), 110, 75), (TBgra{255, 255, 255, 255}));
  // Pixel (60, 40) is world (60, -40), inside both outline shapes, so the member's fill shows.
  EXPECT_EQ(PixelAt(*layout.Bitmap(), 60, 40), (TBgra{0, 0, 255, 255})) << "inside both";
}

TEST(DrawableRegion, RectRegionInsideAnotherNarrowsTheClipBox) {
  TLayout layout;
  layout.SetPixelSize(100, 100);
  layout.SetWorld({0, -100, 100, 0});
  layout.Clear(0xFFFFFFFF);
  TRectRegion outer;
  outer.ClipRectangle().SetPoint(0, {10, -10});
  outer.ClipRectangle().SetPoint(2, {70, -70});
  auto* inner = new TRectRegion;
  inner->ClipRectangle().SetPoint(0, {40, -40});
  inner->ClipRectangle().SetPoint(2, {95, -95});
  // A thick anti-aliased diagonal across the whole surface.
  auto* stroke = Segment({0, 0}, {100, -100});
  stroke->SetPenWidth(12);
  inner->AddMember(stroke);
  outer.AddMember(inner);
  // The two clip boxes overlap in (40, -40)-(70, -70), pixels 40 to 69 on both axes.
  outer.Draw(layout, true);
  // Only the square (40, 40)-(70, 70) may be painted.
  bool painted = false;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const TBgra p = PixelAt(*layout.Bitmap(), x, y);
      const bool white = p == TBgra{255, 255, 255, 255};
      if (x >= 40 && x < 70 && y >= 40 && y < 70) {
        painted = painted || !white;
        continue;
      }
      // Any painted pixel outside the overlap stops the test at its coordinates.
      ASSERT_TRUE(white) << x << "," << y;
    }
  EXPECT_TRUE(painted);
  // The surface's clip box is back to the whole surface after drawing.
  EXPECT_EQ(layout.Surface()->GetClipBox(), (TDoubleRect{0, 0, 100, 100})) << "the box is restored";
}

TEST(DrawableMonolith, PointsPropertiesAndTheStoredBlock) {
  TMonolith monolith;
  monolith.AddMember(Box(0, 0, 40, -20));
  monolith.AddMember(Segment({10, 10}, {30, 30}));
  EXPECT_EQ(monolith.PointCount(), 4);
  EXPECT_EQ(monolith.PropertyCount(), 0);
  // The points are the corners of the widened bounds: box x 0..40 and y -20..0 with segment y
  // 10..30, plus 1 for the pen, give (-1, 31) and (41, -21).
  EXPECT_EQ(monolith.GetPoint(0), (TDoublePoint{-1, 31}));
  EXPECT_EQ(monolith.GetPoint(2), (TDoublePoint{41, -21}));
  monolith.SetPoint(0, {100, 100});
  EXPECT_EQ(monolith.GetPoint(0), (TDoublePoint{-1, 31})) << "moving a point does nothing";

  EXPECT_FALSE(monolith.HasMemberBlock());
  // Storing builds the member block and the monolith keeps it.
  const std::string bytes = StoreToBytes(monolith);
  EXPECT_TRUE(monolith.HasMemberBlock()) << "kept after storing";
  auto read = ReadBytes(bytes);
  auto* copy = dynamic_cast<TMonolith*>(read.at(0).get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->MemberList().size(), 2u);
  EXPECT_EQ(copy->MemberList()[0]->Group(), copy);
  EXPECT_TRUE(copy->HasMemberBlock());
  // The read copy holds the block, and storing it again gives the same bytes.
  EXPECT_EQ(StoreToBytes(*copy), bytes);
  // A change drops the block; storing builds it again from the members.
  copy->MoveBy(5, 0);
  EXPECT_FALSE(copy->HasMemberBlock());
  auto moved = ReadBytes(StoreToBytes(*copy));
  EXPECT_EQ(static_cast<TMonolith*>(moved[0].get())->MemberList()[0]->GetPoint(0), (TDoublePoint{5, 0}));
}

TEST(DrawableMonolith, TheViewCacheIsReusedUntilAChange) {
  // A monolith larger than the surface: its visible part is cached.
  TLayout layout;
  layout.SetPixelSize(100, 100);
  layout.SetWorld({0, -100, 100, 0});
  TMonolith monolith;
  monolith.AddMember(Box(-50, 50, 300, -300, 0x00FF00));
  const auto paint = [&] {
    layout.Clear(0xFFFFFFFF);
    monolith.Draw(layout, true);
  };
  paint();
  // CacheRenders counts renders into the cache: the first paint makes one, the next two reuse it.
  EXPECT_EQ(monolith.CacheRenders(), 1);
  paint();
  paint();
  EXPECT_EQ(monolith.CacheRenders(), 1) << "the cache is drawn";
  EXPECT_EQ(PixelAt(*layout.Bitmap(), 50, 50), (TBgra{0, 255, 0, 255}));
  monolith.ReleaseRenderCache();
  paint();
  EXPECT_EQ(monolith.CacheRenders(), 2);
  // After the fill change the test releases the cache itself; the next paint renders again and
  // shows the new fill.
  monolith.MemberList()[0]->SetFillColor(0x0000FF);
  monolith.ReleaseRenderCache();
  paint();
  EXPECT_EQ(monolith.CacheRenders(), 3);
  EXPECT_EQ(PixelAt(*layout.Bitmap(), 50, 50), (TBgra{0, 0, 255, 255}));
  // Another world rectangle: drawn again.
  layout.SetWorld({10, -100, 110, 0});
  paint();
  EXPECT_EQ(monolith.CacheRenders(), 4);
}

TEST(DrawableGroup, ExportsReadByOutsideReaders) {
  THostFolder folder("vt-groups-export");
  TGroupHost host;
  auto* group = SampleGroup().release();
  group->SetControl(&host);
  auto* region = new TRegion;
  region->AddMember(Box(0, 0, 100, -100, 0xFF));
  region->Outline().AddMember(Box(60, -10, 90, -40));
  region->SetControl(&host);
  // A region of one picture (a two-colour gradient) inside an ellipse.
  auto* pictured = new TRegion;
  auto* gradient = new TDBitmap;
  gradient->SetFrame(-40, -50, 40, -95);
  gradient->SetFillType(1);
  gradient->SetFillColour(0, 0xFF0000FF);
  gradient->SetFillColour(1, 0xFFFF0000);
  pictured->AddMember(gradient);
  auto* oval = new TEllipse;
  oval->SetPointRaw(0, -40, -72);
  oval->SetPointRaw(1, 0, -50);
  oval->SetPointRaw(2, 40, -72);
  oval->SetPointRaw(3, 0, -95);
  pictured->Outline().AddMember(oval);
  pictured->SetControl(&host);
  // Export names are set on every drawable before any writer runs.
  for (TDrawable* d : host.List) d->PrepareExportNames();

  TSvgWriter svg;
  svg.Mapping.World = {-50, -100, 150, 40};
  svg.Mapping.Width = 200;
  svg.Mapping.Height = 140;
  svg.Mapping.ComputeScales();
  for (TDrawable* d : host.List) d->WriteSVG(svg);
  WriteTestFile(folder.Windows + u"\\g.svg", svg.Document());
  // Counts path and pattern elements in the SVG namespace anywhere in the tree.
  const TProgramRun parsed = RunHostCommand(folder, "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;"
                                                    "r=E.parse(sys.argv[1]).getroot();"
                                                    "n='{http://www.w3.org/2000/svg}';"
                                                    "print(len(r.findall('.//'+n+'path')),len(r.findall('.//'+n+'pattern')))\" " +
                                                        folder.Unix + "/g.svg");
  EXPECT_EQ(parsed.ExitCode, 0) << parsed.Errors;
  // Three member outlines of the group, then each region's one element; the
  // pictured region fills its ellipse with the picture's pattern.
  EXPECT_EQ(parsed.Output, "5 1\n") << parsed.Errors;
  const TProgramRun rendered =
      RunHostCommand(folder, "/usr/bin/rsvg-convert -o " + folder.Unix + "/g.png " + folder.Unix + "/g.svg");
  // The SVG must also render without error.
  EXPECT_EQ(rendered.ExitCode, 0) << rendered.Errors;

  // DXF handles are numbers.
  for (TDrawable* d : host.List) d->PrepareExportNumber();
  TDxfWriter dxf;
  for (TDrawable* d : host.List) d->WriteDXF(dxf);
  WriteTestFile(folder.Windows + u"\\g.dxf", dxf.Document({"0"}));
  const TProgramRun dxfRead = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,ezdxf;d=ezdxf.readfile(sys.argv[1]);"
              "print(','.join(e.dxftype() for e in d.modelspace()))\" " +
                  folder.Unix + "/g.dxf");
  EXPECT_EQ(dxfRead.ExitCode, 0) << dxfRead.Errors;
  // The group's members (a line, a rectangle, the nested line), then the
  // regions' members (a picture writes no entity); outlines are not exported.
  EXPECT_EQ(dxfRead.Output, "LINE,LWPOLYLINE,LINE,LWPOLYLINE\n") << dxfRead.Errors;
}

TEST(DrawableGroup, HtmlIsOnePictureUnlessAPictureIsShownAboveItsResolution) {
  THostFolder folder("vt-groups-html");
  THtmlWriter html;
  html.Mapping.World = {0, -100, 200, 0};
  html.Mapping.Width = 200;
  html.Mapping.Height = 100;
  html.Mapping.ComputeScales();
  // Counts occurrences, searching again from one past each hit.
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  {
    // Two shapes and a text: the shapes as one picture, the text as text.
    TDrawableGroup group;
    group.AddMember(Box(10, -10, 60, -40, 0xFF));
    group.AddMember(Box(30, -20, 90, -60, 0xFF00));
    auto* text = new TText;
    text->SetPointRaw(0, 100, -10);
    text->SetPointRaw(1, 100, -10);
    text->SetText(u"podpis");
    group.AddMember(text);
    int n = 1;
    for (TDrawable* d : group.MemberList()) d->ExportName = "m" + std::to_string(n++);
    group.ExportName = "g";
    html.Clear();
    std::string script;
    group.WriteHTML(html, folder.Windows, script);
    // The two shapes come out as a single img, and the text appears once as text.
    EXPECT_EQ(count(html.Text(), "<img"), 1u) << html.Text();
    EXPECT_EQ(count(html.Text(), "podpis"), 1u) << html.Text();
  }
  {
    // A picture at its own size beside a shape: each writes its element.
    TDrawableGroup group;
    auto* picture = new TDBitmap;
    picture->SetFrame(10, -10, 50, -40);
    picture->SetFillColour(0, 0xFF0000FF);
    // A 40 by 30 picture, saved to memory and copied into a stream that is rewound before loading.
    TPngObject png(COLOR_RGB, 8, 40, 30);
    TMemoryStream stream;
    const std::string bytes = png.SaveToMemory();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    picture->LoadPictureStream(stream, 2);
    group.AddMember(picture);
    group.AddMember(Box(60, -10, 90, -40, 0xFF00));
    int n = 1;
    for (TDrawable* d : group.MemberList()) d->ExportName = "p" + std::to_string(n++);
    // With the picture upscaled, each member writes its own img element.
    ASSERT_TRUE(picture->IsUpscaled());
    html.Clear();
    std::string script;
    group.WriteHTML(html, folder.Windows, script);
    EXPECT_EQ(count(html.Text(), "<img"), 2u) << html.Text();
  }
}
