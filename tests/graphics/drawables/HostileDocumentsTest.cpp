// Documents that test the reading sessions: drawings written value by value
// in the older stored forms (groups whose members name their group, the
// connector lists of old groups, connectors that name their own ends) and
// monoliths nested as deep as the stream lets them, read on a thread with
// the stack the product's own threads get.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Before <windows.h>, which renames RegisterClass to RegisterClassW.
#include "odb/TODB.h"

#include "DrawableTestHost.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TGraphConnector.h"
#include "graphics/drawables/TMonolith.h"
#include "graphics/drawables/TRegion.h"

#undef RegisterClass

namespace {

// A drawing written value by value: its count, the class-version header
// naming the classes with the versions given (class index = position), then
// whatever the test writes: object records and each object's fields in the
// form of its class version.
class TOldDocument {
public:
  TOldDocument(const std::vector<std::pair<std::string, int>>& classes, int count) {
    FOdb.AttachStream(&FStream, true);
    FOdb.WriteInteger(count);
    FOdb.WriteInteger(4);
    FOdb.WriteString("1");
    FOdb.WriteInteger(static_cast<int32_t>(classes.size()));
    for (const auto& [name, version] : classes) {
      FOdb.WriteString(name);
      FOdb.WriteInteger(version);
    }
  }
  TODB& Out() { return FOdb; }
  // A record of an object written here for the first time; its fields follow.
  void New(int classIndex, int id) {
    FOdb.WriteBoolean(true);
    FOdb.WriteInteger(id);
    FOdb.WriteByte(static_cast<uint8_t>(classIndex));
  }
  void Ref(int id) {
    FOdb.WriteBoolean(false);
    FOdb.WriteInteger(id);
  }
  void None() { Ref(-1); }
  std::string Bytes() { return ::Bytes(FStream); }

private:
  TMemoryStream FStream;
  TODB FOdb{"1"};
};

// The fields of TDrawable below class version 63, in their order: two
// points, the connector list (written by `connectors`, which returns how
// many it wrote), their ends, colours, origin, pen, the group reference
// (written by `group`) and what the version adds.
template <class TConnectors, class TGroup>
void OldDrawableFields(TOldDocument& doc, int version, TConnectors connectors, TGroup group) {
  TODB& o = doc.Out();
  if (version > 55) o.WriteInteger(0);  // no attributes
  o.WriteInteger(2);
  for (const double x : {1.0, 5.0}) {
    o.WriteDouble(x);
    o.WriteDouble(-x);
    if (version > 15) o.WriteBoolean(false);
    if (version > 32) o.WriteBoolean(false);
  }
  const int count = connectors();
  if (version < 5) doc.None();
  if (version > 6)
    for (int i = 0; i < count; ++i) {
      o.WriteInteger(1);
      o.WriteInteger(0);
    }
  o.WriteInteger(0x112233);
  o.WriteInteger(0x445566);
  if (version < 22) o.WriteBoolean(true);
  o.WriteDouble(0);
  o.WriteDouble(0);
  o.WriteDouble(0);
  o.WriteInteger(0);
  if (version < 60)
    o.WriteInteger(1);
  else
    o.WriteDouble(1);
  if (version < 2) o.WriteBoolean(true);
  group();
  if (version >= 8 && version <= 52) o.WriteString("stary");
  if (version > 52) o.WriteInteger(7);
  if (version >= 14 && version <= 54) {
    TMemoryStream dropped;
    dropped.WriteBuffer("abc", 3);
    dropped.SetPosition(0);
    o.WriteCompressed(dropped);
  }
  if (version > 40) doc.None();  // no shadow
}

void NoConnectorsOrGroup(TOldDocument& doc, int version) {
  OldDrawableFields(doc, version, [&] { doc.Out().WriteInteger(0); return 0; }, [&] { doc.None(); });
}

// What TEdgedable adds: the corner radius from version 12 on.
void OldEdgedableTail(TODB& o, int version) {
  if (version > 11 && version < 62) o.WriteInteger(0);
  if (version >= 62) o.WriteDouble(0);
}

// A TGraphConnector of the version with no connectors and no group of its
// own; `ends` writes the start and end references of versions 6 and below.
template <class TEnds>
void OldConnectorFields(TOldDocument& doc, int version, TEnds ends) {
  NoConnectorsOrGroup(doc, version);
  OldEdgedableTail(doc.Out(), version);
  doc.Out().WriteInteger(0);  // arrows
  doc.Out().WriteInteger(0);
  if (version >= 17 && version <= 65) doc.Out().WriteBoolean(false);
  if (version <= 6) {
    ends();
    doc.Out().WriteInteger(0);  // ports
    doc.Out().WriteInteger(1);
  }
}

std::vector<std::unique_ptr<TDrawable>> ReadDocument(const std::string& bytes) {
  std::vector<std::unique_ptr<TDrawable>> drawables;
  Read(bytes, drawables);
  return drawables;
}

// The objects that are no drawables freed while reading, kept (not freed)
// until the end of the test, so that an object handed over twice shows.
std::vector<TSerializeable*> FreedForeign;

class TForeignWatch {
public:
  TForeignWatch() {
    FreedForeign.clear();
    SetForeignObjectHook([](TSerializeable* object) { FreedForeign.push_back(object); });
  }
  ~TForeignWatch() {
    SetForeignObjectHook(nullptr);
    std::vector<TSerializeable*> unique = FreedForeign;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    for (TSerializeable* object : unique) delete object;
    FreedForeign.clear();
  }
};

}  // namespace

TEST(OldDocuments, GroupsWhoseMembersNameTheirGroupAreRead) {
  // Below class version 63 every drawable stores a reference to its group;
  // a member refers back to the group being read (a region's outline to
  // the region). The versions: no fields
  // of the base (5), the second connector list (30), the last older form (62).
  for (const int version : {5, 30, 62}) {
    SCOPED_TRACE(version);
    const int before = TDrawable::LiveCount();
    {
      TOldDocument doc({{"TDrawableGroup", version}, {"TEdgedable", version}}, 1);
      doc.New(0, 1);
      if (version > 5) NoConnectorsOrGroup(doc, version);
      doc.Out().WriteInteger(2);  // members
      for (const int id : {2, 3}) {
        doc.New(1, id);
        OldDrawableFields(doc, version, [&] { doc.Out().WriteInteger(0); return 0; }, [&] { doc.Ref(1); });
        OldEdgedableTail(doc.Out(), version);
      }
      if (version >= 4 && version <= 51) doc.Out().WriteInteger(0);  // the second connector list
      std::vector<std::unique_ptr<TDrawable>> read;
      ASSERT_NO_THROW(read = ReadDocument(doc.Bytes()));
      ASSERT_EQ(read.size(), 1u);
      auto* group = dynamic_cast<TDrawableGroup*>(read[0].get());
      ASSERT_NE(group, nullptr);
      ASSERT_EQ(group->MemberList().size(), 2u);
      for (TDrawable* member : group->MemberList()) {
        EXPECT_EQ(member->Group(), group);
        EXPECT_EQ(member->GetPoint(1), (TDoublePoint{5, -5}));
      }
      EXPECT_EQ(group->Group(), nullptr);
      EXPECT_EQ(TDrawable::LiveCount(), before + 3);
    }
    EXPECT_EQ(TDrawable::LiveCount(), before);
    {
      // A region: its outline group names the region, the outline's member
      // names the outline.
      TOldDocument doc({{"TRegion", version}, {"TDrawableGroup", version}, {"TEdgedable", version}}, 1);
      const auto noConnectors = [&] {
        doc.Out().WriteInteger(0);
        return 0;
      };
      // A group's own fields (none in version 5) naming its group, if any.
      const auto groupFields = [&](int groupId) {
        if (version <= 5) return;
        OldDrawableFields(doc, version, noConnectors, [&] { groupId > 0 ? doc.Ref(groupId) : doc.None(); });
      };
      // A member list of one segment naming the group, and the second
      // connector list of the versions that have it.
      const auto oneMember = [&](int id, int groupId) {
        doc.Out().WriteInteger(1);
        doc.New(2, id);
        OldDrawableFields(doc, version, noConnectors, [&] { doc.Ref(groupId); });
        OldEdgedableTail(doc.Out(), version);
        if (version >= 4 && version <= 51) doc.Out().WriteInteger(0);
      };
      doc.New(0, 1);
      groupFields(0);
      oneMember(2, 1);
      doc.New(1, 3);  // the outline
      groupFields(1);
      oneMember(4, 3);
      std::vector<std::unique_ptr<TDrawable>> read;
      ASSERT_NO_THROW(read = ReadDocument(doc.Bytes()));
      ASSERT_EQ(read.size(), 1u);
      auto* region = dynamic_cast<TRegion*>(read[0].get());
      ASSERT_NE(region, nullptr);
      ASSERT_EQ(region->MemberList().size(), 1u);
      EXPECT_EQ(region->MemberList()[0]->Group(), region);
      ASSERT_EQ(region->Outline().MemberList().size(), 1u);
      EXPECT_EQ(region->Outline().Group(), region);
      EXPECT_EQ(region->Outline().MemberList()[0]->Group(), &region->Outline());
      EXPECT_EQ(TDrawable::LiveCount(), before + 4);
    }
    EXPECT_EQ(TDrawable::LiveCount(), before);
  }
}

TEST(OldDocuments, AnOldGroupListsOnlyConnectorsAttachedToIt) {
  // The second connector list of a group of version 30 names a connector.
  // Attached to nothing and taken by nobody, the connector is freed when
  // reading ends: the group must not list it. Attached to the group by its
  // own references (version 6) and kept in the drawing, it is listed once
  // and leaves the list when it goes.
  const struct {
    const char* Name;
    int ConnectorVersion;
    bool Kept;
  } cases[] = {
      {"a connector of version 30 that nobody takes", 30, false},
      {"a connector of version 6 whose start is the group, kept in the drawing", 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int before = TDrawable::LiveCount();
    TOldDocument doc({{"TDrawableGroup", 30}, {"TGraphConnector", c.ConnectorVersion}}, c.Kept ? 2 : 1);
    doc.New(0, 1);
    NoConnectorsOrGroup(doc, 30);
    doc.Out().WriteInteger(0);  // no members
    doc.Out().WriteInteger(1);  // the second connector list
    doc.New(1, 2);
    OldConnectorFields(doc, c.ConnectorVersion, [&] {
      doc.Ref(1);  // start: the group
      doc.None();  // no end
    });
    if (c.Kept) doc.Ref(2);
    std::vector<std::unique_ptr<TDrawable>> read;
    ASSERT_NO_THROW(read = ReadDocument(doc.Bytes()));
    ASSERT_EQ(read.size(), c.Kept ? 2u : 1u);
    auto& group = *read[0];
    // Alive: the group, and the connector when the drawing keeps it.
    EXPECT_EQ(TDrawable::LiveCount(), before + static_cast<int>(read.size()));
    if (!c.Kept) {
      EXPECT_TRUE(group.ConnectorList().empty()) << "the list names a connector that was freed";
      group.ConnectorList().clear();  // so that the group does not reach for it when it goes
    } else {
      auto* connector = dynamic_cast<TGraphConnector*>(read[1].get());
      ASSERT_NE(connector, nullptr);
      EXPECT_EQ(group.ConnectorList(), std::vector<TDrawable*>{connector});
      EXPECT_EQ(connector->StartDrawable(), &group);
      read[1].reset();
      EXPECT_TRUE(group.ConnectorList().empty());
    }
    read.clear();
    EXPECT_EQ(TDrawable::LiveCount(), before);
  }
}

TEST(OldDocuments, AConnectorWhoseEndsNameOneForeignObjectFreesItOnce) {
  // A connector of version 6 names its own ends. Both name one object that
  // is no drawable (a layout): the document is damaged, and the object,
  // which belongs to nobody, is freed exactly once.
  const int before = TDrawable::LiveCount();
  TOldDocument doc({{"TGraphConnector", 6}, {"TLayout", 4}}, 1);
  doc.New(0, 1);
  OldConnectorFields(doc, 6, [&] {
    doc.New(1, 2);  // start: a layout
    TODB& o = doc.Out();
    o.WriteInteger(10);
    o.WriteInteger(10);
    for (int i = 0; i < 4; ++i) o.WriteDouble(i);
    o.WriteInteger(3);
    o.WriteDouble(1);
    doc.Ref(2);  // end: the same layout
  });
  const TForeignWatch watch;
  try {
    ReadDocument(doc.Bytes());
    ADD_FAILURE() << "read without an error";
  } catch (const EODBError& e) {
    EXPECT_EQ(e.Kind(), TODBErrorKind::Damaged) << e.Message();
  }
  ASSERT_EQ(FreedForeign.size(), 1u) << "the layout was freed more than once";
  EXPECT_EQ(FreedForeign[0]->ClassName(), "TLayout");
  EXPECT_EQ(TDrawable::LiveCount(), before);
}

namespace {

// A monolith holding a monolith, `levels` deep (the innermost empty). Each
// is stored from the inside out, so that it keeps its member block and the
// one around it stores the block as it stands: no store goes deeper than
// one level.
std::string NestedMonoliths(int levels) {
  std::unique_ptr<TMonolith> inner = std::make_unique<TMonolith>();
  Stored({inner.get()});
  for (int level = 1; level < levels; ++level) {
    auto outer = std::make_unique<TMonolith>();
    outer->AddMember(inner.release());
    Stored({outer.get()});
    inner = std::move(outer);
  }
  return Stored({inner.get()});
}

int MonolithDepth(TDrawable* drawable) {
  int depth = 0;
  while (auto* monolith = dynamic_cast<TMonolith*>(drawable)) {
    ++depth;
    drawable = monolith->MemberList().empty() ? nullptr : monolith->MemberList()[0];
  }
  return depth;
}

struct TNestingRun {
  std::string Deepest, TooDeep;
  int DepthRead = 0;
  bool TooDeepRefused = false;
};

DWORD WINAPI ReadNested(void* parameter) {
  auto& run = *static_cast<TNestingRun*>(parameter);
  {
    std::vector<std::unique_ptr<TDrawable>> read;
    Read(run.Deepest, read);
    if (read.size() == 1) run.DepthRead = MonolithDepth(read[0].get());
  }
  try {
    std::vector<std::unique_ptr<TDrawable>> read;
    Read(run.TooDeep, read);
  } catch (const EODBError& e) {
    run.TooDeepRefused = e.Kind() == TODBErrorKind::Damaged;
  }
  return 7;
}

// The product sets no stack size of its own: its threads get the system's
// default reservation of 1 MiB.
constexpr SIZE_T ProductStackReservation = 1 << 20;
const char16_t* const NestingChildVariable = u"VELTRIM_NESTING_CHILD";

}  // namespace

TEST(DrawableMonolith, TheDepthLimitComesBeforeTheStackRunsOut) {
  // Each nested monolith reads its block through a stream of its own. The
  // deepest nesting the stream accepts (TODB::MaxObjectDepth objects) must
  // read, and one more level must be refused as damaged data, on a thread
  // with the product's stack. The reading runs in a child process (this
  // test again, told by the variable where to write its report), so that a
  // stack overflow ends the child and shows here.
  wchar_t report[MAX_PATH] = {};
  if (GetEnvironmentVariableW(W(NestingChildVariable), report, MAX_PATH) > 0) {
    TNestingRun run;
    run.Deepest = NestedMonoliths(TODB::MaxObjectDepth);
    run.TooDeep = NestedMonoliths(TODB::MaxObjectDepth + 1);
    HANDLE thread = CreateThread(nullptr, ProductStackReservation, &ReadNested, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 7u) << "the reading thread did not end normally";
    EXPECT_EQ(run.DepthRead, TODB::MaxObjectDepth);
    EXPECT_TRUE(run.TooDeepRefused);
    WriteTestFile(std::u16string(reinterpret_cast<const char16_t*>(report)),
                  "thread " + std::to_string(code) + ", depth read " + std::to_string(run.DepthRead) +
                      (run.TooDeepRefused ? ", one more refused" : ", one more not refused"));
    return;
  }
  const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  const std::u16string filter = TestWide(std::string(self->test_suite_name()) + "." + self->name());
  const TTestFolder folder("nesting");
  const std::u16string reportPath = folder / "report.txt";
  ASSERT_TRUE(SetEnvironmentVariableW(W(NestingChildVariable), W(reportPath)));
  const TProgramRun run =
      RunConsoleProgram(u"\"" + std::u16string(reinterpret_cast<char16_t*>(path)) + u"\" --gtest_filter=" + filter);
  SetEnvironmentVariableW(W(NestingChildVariable), nullptr);
  EXPECT_EQ(run.ExitCode, 0) << "the child failed or crashed";
  EXPECT_EQ(ReadTestFile(reportPath),
            "thread 7, depth read " + std::to_string(TODB::MaxObjectDepth) + ", one more refused");
}
