// The undo history: recording and undoing every kind of change, redo, steps
// and their handlers, ownership of objects out of use, MaxGroups, errors.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VeltrimTest.h"
#include "core/Cp1250.h"
#include "odb/TUndoRedo.h"

namespace {

// The message every record call and EndGroup are expected to raise while no step is open; it is
// compared after the _cp literal conversion, so both sides must use the same encoding.
const std::string ExpectedBegin = "Oczekiwano rozpoczęcia rejestracji zmian."_cp;
// The message expected when BeginGroup or DiscardRedo is called while a step is still open.
const std::string ExpectedEnd = "Oczekiwano zakończenia rejestracji zmian."_cp;

// Objects that count their destructions, by id, to show each is freed once.
std::map<int, int>& Destroyed() {
  // A function-local static, so every test shares one map; the fixture's SetUp clears it, so
  // counts always start at zero for the current test.
  static std::map<int, int> destroyed;
  return destroyed;
}

// Each destruction increments the entry for its id, so a missing free shows as 0 and a double free
// as 2.
class TCounted {
public:
  explicit TCounted(int id) : Id(id) {}
  // The destructor is virtual, so deleting through a TCounted pointer still counts a
  // TDerivedCounted, and the dynamic type can be named in messages.
  virtual ~TCounted() { ++Destroyed()[Id]; }
  const int Id;
};

class TDerivedCounted : public TCounted {
public:
  using TCounted::TCounted;
};

// A class that names itself.
class TNamed {
public:
  // UndoRedoClassName and the OnCanFree error message use this name in place of the type's own
  // name, as the last tests expect.
  std::string ClassName() const { return "TNazwany"; }
};

int DestroyedCount(int id) {
  // Uses find, not operator[], so asking about an id never adds an entry; an added entry would
  // make the Destroyed().empty() checks fail.
  auto found = Destroyed().find(id);
  return found == Destroyed().end() ? 0 : found->second;
}

// Every id freed exactly once, at the end of a test.
void ExpectEachFreedOnce(std::initializer_list<int> ids) {
  // Expects exactly 1, so both a leak and a double free fail.
  for (int id : ids) EXPECT_EQ(DestroyedCount(id), 1) << "object " << id;
}

namespace drawing {
// Empty types used only to check how UndoRedoTypeName treats namespaces, on a plain type and
// inside template arguments.
class TShape {};
template <class T>
class TBox {};
}  // namespace drawing

// An enum with no dedicated record call; it goes through the generic RecordValue and yields a
// Value item.
enum class TPenStyle { Solid, Dash, Dot };

// The starting values that each case's IsOld predicate checks for; a fresh instance per case keeps
// cases from affecting one another.
struct TVariables {
  int32_t Integer = 5;
  double Double = 1.5;
  bool Boolean = false;
  uint8_t Byte = 10;
  std::u16string WideString = u"stary";
  // Two lines in name=value form; the wide value cases replace, add and delete lines in it.
  TWideStringList Values;
  TCounted* Object = nullptr;
  TPenStyle Style = TPenStyle::Solid;
  TVariables() {
    Values.Add(u"Kolor=czerwony");
    Values.Add(u"Grubość=2");
  }
};

class UndoRedoTest : public testing::Test {
protected:
  // Clears the shared counts, so objects destroyed by earlier tests do not show up here.
  void SetUp() override { Destroyed().clear(); }
  // gtest builds a new fixture for each test, so each test starts with an empty history.
  TUndoRedo History;
};

// ---- Every value kind: the change is made, Undo takes it back, Redo brings it again.

TEST_F(UndoRedoTest, EachValueKindChangesUndoesAndRedoes) {
  // These live on the stack for the whole loop, so the reference cases hold valid addresses; they
  // are recorded with owns false, so the history must never free them.
  TCounted first(1), second(2);
  // One case per kind: Record makes the change inside an open step, IsNew checks the changed state
  // and IsOld the starting one.
  struct TCase {
    const char* Name;
    TUndoRedoItemKind Kind;
    std::function<void(TUndoRedo&, TVariables&)> Record;
    std::function<bool(const TVariables&)> IsNew;
    std::function<bool(const TVariables&)> IsOld;
  };
  const std::vector<TCase> cases = {
      {"integer", TUndoRedoItemKind::Integer, [](TUndoRedo& h, TVariables& v) { h.RecordInteger(5, 7, v.Integer); },
       [](const TVariables& v) { return v.Integer == 7; }, [](const TVariables& v) { return v.Integer == 5; }},
      {"double", TUndoRedoItemKind::Double, [](TUndoRedo& h, TVariables& v) { h.RecordDouble(v.Double, 1.5, -2.25); },
       [](const TVariables& v) { return v.Double == -2.25; }, [](const TVariables& v) { return v.Double == 1.5; }},
      {"boolean", TUndoRedoItemKind::Boolean, [](TUndoRedo& h, TVariables& v) { h.RecordBoolean(false, true, v.Boolean); },
       [](const TVariables& v) { return v.Boolean; }, [](const TVariables& v) { return !v.Boolean; }},
      {"byte", TUndoRedoItemKind::Byte, [](TUndoRedo& h, TVariables& v) { h.RecordByte(10, 255, v.Byte); },
       [](const TVariables& v) { return v.Byte == 255; }, [](const TVariables& v) { return v.Byte == 10; }},
      {"wide string", TUndoRedoItemKind::WideString,
       [](TUndoRedo& h, TVariables& v) { h.RecordWideString(u"stary", u"nowy \u0141\u00f3d\u017a", v.WideString); },
       [](const TVariables& v) { return v.WideString == u"nowy \u0141\u00f3d\u017a"; },
       [](const TVariables& v) { return v.WideString == u"stary"; }},
      {"wide value replaced", TUndoRedoItemKind::WideValue,
       [](TUndoRedo& h, TVariables& v) { h.RecordWideValue(u"kolor", v.Values, u"zielony"); },
       // The name matches without case; the line is rewritten with the name given.
       [](const TVariables& v) { return v.Values.GetText() == u"kolor=zielony\r\nGrubość=2\r\n"; },
       [](const TVariables& v) { return v.Values.GetText() == u"kolor=czerwony\r\nGrubość=2\r\n"; }},
      {"wide value added", TUndoRedoItemKind::WideValue,
       [](TUndoRedo& h, TVariables& v) { h.RecordWideValue(u"Styl", v.Values, u"kreska"); },
       [](const TVariables& v) { return v.Values.Count() == 3 && WideListValue(v.Values, u"Styl") == u"kreska"; },
       [](const TVariables& v) { return v.Values.Count() == 2 && WideListValue(v.Values, u"Styl").empty(); }},
      {"wide value deleted", TUndoRedoItemKind::WideValue,
       [](TUndoRedo& h, TVariables& v) { h.RecordWideValue(u"Kolor", v.Values, u""); },
       [](const TVariables& v) { return v.Values.GetText() == u"Grubość=2\r\n"; },
       [](const TVariables& v) { return WideListValue(v.Values, u"Kolor") == u"czerwony" && v.Values.Count() == 2; }},
      {"object reference", TUndoRedoItemKind::Object,
       [&](TUndoRedo& h, TVariables& v) {
         // TVariables starts with a null Object, so the old reference is set before it is
         // recorded.
         v.Object = &first;
         // The argument order differs between calls: RecordInteger takes old, new, target, while
         // RecordDouble and RecordValue take the target first.
         h.RecordObject(&first, &second, false, v.Object);
       },
       [&](const TVariables& v) { return v.Object == &second; }, [&](const TVariables& v) { return v.Object == &first; }},
      {"object reference to none", TUndoRedoItemKind::Object, [&](TUndoRedo& h, TVariables& v) { h.RecordObject(nullptr, &first, false, v.Object); },
       [&](const TVariables& v) { return v.Object == &first; }, [&](const TVariables& v) { return v.Object == nullptr; }},
      {"other value type", TUndoRedoItemKind::Value,
       [](TUndoRedo& h, TVariables& v) { h.RecordValue(v.Style, TPenStyle::Solid, TPenStyle::Dot); },
       [](const TVariables& v) { return v.Style == TPenStyle::Dot; }, [](const TVariables& v) { return v.Style == TPenStyle::Solid; }},
  };
  // Each case gets its own history and variables, so a failure in one cannot carry into the next.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUndoRedo history;
    TVariables v;
    history.BeginGroup("Zmiana");
    c.Record(history, v);
    EXPECT_TRUE(c.IsNew(v));
    // EndGroup returns the number of items in the closed step; a single record call makes one
    // item.
    EXPECT_EQ(history.EndGroup(), 1);
    ASSERT_EQ(history.GroupCount(), 1);
    EXPECT_EQ(history.Groups(0).Items(0).Kind(), c.Kind);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());

    // Position counts the steps that are done, so after undoing the only step it is 0 and only
    // Redo remains possible.
    history.Undo();
    EXPECT_TRUE(c.IsOld(v));
    EXPECT_EQ(history.Position(), 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());

    // Redo followed by another Undo checks that an item can be replayed more than once.
    history.Redo();
    EXPECT_TRUE(c.IsNew(v));
    history.Undo();
    EXPECT_TRUE(c.IsOld(v));
  }
}

TEST_F(UndoRedoTest, IntegerFromFiveToSeven) {
  int32_t value = 5;
  // The second argument is a tag, stored with the step and handed to its handlers.
  History.BeginGroup("Liczba", 12);
  History.RecordInteger(5, 7, value);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(History.EndGroup(), 1);
  EXPECT_EQ(History.Groups(0).Caption(), "Liczba");
  EXPECT_EQ(History.Groups(0).Tag(), 12);
  // Target is the address of the variable that the item writes to.
  EXPECT_EQ(History.Groups(0).Items(0).Target(), &value);
  EXPECT_FALSE(History.IsEmpty());
  History.Undo();
  EXPECT_EQ(value, 5);
  // The undone item holds the value it replaced.
  auto* item = dynamic_cast<TUndoRedoValueItem<int32_t>*>(&History.Groups(0).Items(0));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Value(), 7);
}

// ---- Steps

TEST_F(UndoRedoTest, UnchangedValuesLeaveNoStep) {
  // Each variable already holds the value that is recorded as new, so none of the calls below is a
  // change.
  int32_t integer = 3;
  double number = 0.0;
  bool flag = true;
  uint8_t byte = 4;
  std::u16string text = u"abc";
  TWideStringList values;
  values.Add(u"A=1");
  TCounted object(1);
  TCounted* reference = &object;
  std::vector<TCounted*> list{&object};

  History.BeginGroup("Nic");
  History.RecordInteger(3, 3, integer);
  // 0.0 and -0.0 compare equal as doubles, so no item is made.
  History.RecordDouble(number, 0.0, -0.0);  // numerically equal
  History.RecordBoolean(true, true, flag);
  History.RecordByte(4, 4, byte);
  History.RecordWideString(u"abc", u"abc", text);
  // "a" finds the line "A=1" because names match without case, and the value "1" is unchanged, so
  // no item.
  History.RecordWideValue(u"a", values, u"1");
  // owns is true but old and new are the same object, so nothing is recorded; the object is on the
  // stack and must not be taken over.
  History.RecordObject(&object, &object, true, reference);
  // Index -1 records nothing and raises nothing, unlike an index past the end.
  History.RecordRemove(list, -1, true);
  EXPECT_TRUE(History.IsRecording());
  // A step that ends with no items is dropped altogether, so GroupCount stays 0.
  EXPECT_EQ(History.EndGroup(), 0);
  EXPECT_FALSE(History.IsRecording());
  EXPECT_EQ(History.GroupCount(), 0);
  EXPECT_EQ(History.Position(), 0);
  EXPECT_TRUE(History.IsEmpty());
  EXPECT_FALSE(History.CanUndo());
  EXPECT_EQ(list.size(), 1u);

  // Texts compare exactly: a change of case is a change.
  History.BeginGroup("Wielkość liter"_cp);
  History.RecordWideString(u"abc", u"ABC", text);
  // The name still matches without case, but "1 " with its trailing space differs from "1", so an
  // item is made and the line becomes "A=1 ".
  History.RecordWideValue(u"A", values, u"1 ");
  EXPECT_EQ(History.EndGroup(), 2);
  EXPECT_EQ(text, u"ABC");
  EXPECT_EQ(values[0], u"A=1 ");
}

TEST_F(UndoRedoTest, TwoStepsUndoneInOrderAndRedone) {
  int32_t a = 1;
  std::u16string b = u"x";
  History.BeginGroup("Pierwszy");
  History.RecordInteger(1, 2, a);
  History.RecordWideString(u"x", u"y", b);
  History.EndGroup();
  History.BeginGroup("Drugi");
  History.RecordInteger(2, 3, a);
  // Items are undone from last to first, so a goes 4, 3, 2 and ends at 2, its value before this
  // step.
  History.RecordInteger(3, 4, a);  // the same variable twice in one step
  History.EndGroup();
  ASSERT_EQ(History.GroupCount(), 2);
  EXPECT_EQ(a, 4);

  History.Undo();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, u"y");
  EXPECT_EQ(History.Position(), 1);
  History.Undo();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, u"x");
  EXPECT_EQ(History.Position(), 0);
  // Undo at position 0 does nothing and raises nothing.
  History.Undo();  // nothing left
  EXPECT_EQ(a, 1);
  EXPECT_EQ(History.Position(), 0);
  EXPECT_EQ(History.GroupCount(), 2);

  History.Redo();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, u"y");
  History.Redo();
  EXPECT_EQ(a, 4);
  History.Redo();  // nothing left
  EXPECT_EQ(a, 4);
  EXPECT_EQ(History.Position(), 2);

  // A new step drops the undone one: it cannot come back.
  History.Undo();
  History.BeginGroup("Trzeci");
  // The count of 2 is "Pierwszy" plus the open "Trzeci": BeginGroup dropped the undone "Drugi",
  // and the open step is counted.
  EXPECT_EQ(History.GroupCount(), 2);
  EXPECT_FALSE(History.CanUndo());  // not while recording
  History.RecordWideString(u"y", u"z", b);
  History.EndGroup();
  EXPECT_FALSE(History.CanRedo());
  // The first Undo takes back "Trzeci" (b from z to y), the second "Pierwszy"; "Trzeci" never
  // touched a, which was already 2 after "Drugi" was undone.
  History.Undo();
  History.Undo();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, u"x");
}

TEST_F(UndoRedoTest, DiscardRedoAndClear) {
  int32_t a = 0;
  // Three steps take a from 0 to 1, 2 and then 3.
  for (int i = 0; i < 3; ++i) {
    History.BeginGroup("Krok");
    History.RecordInteger(i, i + 1, a);
    History.EndGroup();
  }
  History.Undo();
  History.Undo();
  // After two undos Position is 1; DiscardRedo drops the two undone steps but does not touch the
  // variables.
  History.DiscardRedo();
  EXPECT_EQ(History.GroupCount(), 1);
  EXPECT_FALSE(History.CanRedo());
  EXPECT_EQ(a, 1);
  // With nothing left to redo, Redo is a no-op.
  History.Redo();
  EXPECT_EQ(a, 1);

  // Clear only drops the history; it undoes nothing, so a keeps its value.
  History.Clear();
  EXPECT_EQ(History.GroupCount(), 0);
  EXPECT_EQ(History.Position(), 0);
  EXPECT_TRUE(History.IsEmpty());
  EXPECT_FALSE(History.CanUndo());
  EXPECT_EQ(a, 1);
}

TEST_F(UndoRedoTest, CallsAreMadeOnUndoAndRedoInOrder) {
  std::vector<std::string> calls;
  History.BeginGroup("Wywołania"_cp);
  for (int value : {1, 2, 3})
    History.RecordCall(value, [&](TUndoRedo& sender, const int& v, bool undo) {
      EXPECT_EQ(&sender, &History);
      EXPECT_TRUE(sender.IsUndoing());
      // For example, "3u2" means value 3, undo, item index 2.
      calls.push_back(std::to_string(v) + (undo ? "u" : "r") + std::to_string(sender.UndoingItemIndex()));
    });
  // An empty handler still makes an item (EndGroup counts 4), but nothing is called for it on undo
  // or redo.
  History.RecordCall(std::string("no handler"), TUndoRedoCallEvent<std::string>());
  EXPECT_TRUE(calls.empty());  // nothing is called while recording
  EXPECT_EQ(History.EndGroup(), 4);
  EXPECT_EQ(History.Groups(0).Items(0).Kind(), TUndoRedoItemKind::Call);
  EXPECT_EQ(History.Groups(0).Items(0).Target(), nullptr);

  History.Undo();
  // Undo runs items from last to first; the handlerless item at index 3 adds no entry.
  EXPECT_EQ(calls, (std::vector<std::string>{"3u2", "2u1", "1u0"}));
  // Once the undo is over, IsUndoing is false and the item index is back to -1.
  EXPECT_FALSE(History.IsUndoing());
  EXPECT_EQ(History.UndoingItemIndex(), -1);
  calls.clear();
  History.Redo();
  // Redo runs the items from first to last.
  EXPECT_EQ(calls, (std::vector<std::string>{"1r0", "2r1", "3r2"}));
}

TEST_F(UndoRedoTest, QueryAndAfterHandlers) {
  int32_t a = 1;
  bool allow = false;
  std::vector<std::string> events;
  // BeginGroup takes the caption, the tag, a handler run after the step is undone or redone, and a
  // query handler that may refuse.
  History.BeginGroup(
      "Krok", 77, [&](TUndoRedo&, int32_t tag, bool undo) { events.push_back("after " + std::to_string(tag) + (undo ? " undo" : " redo")); },
      [&](TUndoRedo&, int32_t tag, bool undo, bool& permission) {
        // permission comes in true; setting it false refuses the undo or redo.
        EXPECT_TRUE(permission);
        events.push_back("query " + std::to_string(tag) + (undo ? " undo" : " redo"));
        permission = allow;
      });
  History.RecordInteger(1, 2, a);
  History.EndGroup();

  // Refused: the history and the variables stay as they are.
  History.Undo();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(History.Position(), 1);
  EXPECT_TRUE(History.CanUndo());
  EXPECT_EQ(events, (std::vector<std::string>{"query 77 undo"}));

  allow = true;
  History.Undo();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(History.Position(), 0);
  // The second Undo asks again and is allowed; the after handler runs once the change is made.
  EXPECT_EQ(events, (std::vector<std::string>{"query 77 undo", "query 77 undo", "after 77 undo"}));

  allow = false;
  events.clear();
  // Redo is refused in the same way: the value and the position stay as they are.
  History.Redo();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(History.Position(), 0);
  allow = true;
  History.Redo();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"query 77 redo", "query 77 redo", "after 77 redo"}));
}

TEST_F(UndoRedoTest, OnRecordingToldAtBeginAndEnd) {
  std::vector<std::string> events;
  int32_t a = 0;
  // OnRecording runs at BeginGroup before the step opens (IsRecording false) and at EndGroup while
  // it is still open.
  History.OnRecording = [&](TUndoRedo& sender, bool starting) {
    events.push_back(std::string(starting ? "start " : "end ") + (sender.IsRecording() ? "recording" : "idle"));
    // Before the step closes, the handler may still record.
    if (!starting) sender.RecordInteger(a, 9, a);
  };
  History.BeginGroup("Krok");
  // The count of 1 is the item recorded by the handler during EndGroup, since nothing was recorded
  // before.
  EXPECT_EQ(History.EndGroup(), 1);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(events, (std::vector<std::string>{"start idle", "end recording"}));
}

TEST_F(UndoRedoTest, IsEmptyLooksAtTheLastStep) {
  int32_t a = 0;
  EXPECT_TRUE(History.IsEmpty());
  History.BeginGroup("Krok");
  // IsEmpty looks at the items of the last step, so an open step with no items still counts as
  // empty.
  EXPECT_TRUE(History.IsEmpty());  // open, nothing recorded yet
  History.RecordInteger(0, 1, a);
  EXPECT_FALSE(History.IsEmpty());
  History.EndGroup();
  History.Undo();
  // Undoing a step does not remove it, so the history is not empty.
  EXPECT_FALSE(History.IsEmpty());  // the undone step is still there
}

// ---- Lists

TEST_F(UndoRedoTest, ListInsertAndRemove) {
  TCounted a(1), b(2), c(3);
  std::vector<TCounted*> list{&a, &b};
  History.BeginGroup("Lista");
  // RecordInsert(list, element, owns, index) inserts before index, so index 1 puts c between a and
  // b.
  History.RecordInsert(list, &c, false, 1);
  EXPECT_EQ(list, (std::vector<TCounted*>{&a, &c, &b}));
  History.RecordRemove(list, 0, false);
  EXPECT_EQ(list, (std::vector<TCounted*>{&c, &b}));
  // An index equal to the size appends.
  History.RecordInsert(list, &a, false, 2);  // at the end
  EXPECT_EQ(list, (std::vector<TCounted*>{&c, &b, &a}));
  EXPECT_EQ(History.EndGroup(), 3);
  // InList tells whether the item's element is currently in the list: the inserted one is, the
  // removed one is not, and Undo swaps both.
  EXPECT_TRUE(History.Groups(0).Items(0).InList());
  EXPECT_FALSE(History.Groups(0).Items(1).InList());

  History.Undo();
  EXPECT_EQ(list, (std::vector<TCounted*>{&a, &b}));
  EXPECT_FALSE(History.Groups(0).Items(0).InList());
  EXPECT_TRUE(History.Groups(0).Items(1).InList());
  History.Redo();
  EXPECT_EQ(list, (std::vector<TCounted*>{&c, &b, &a}));
}

// Elements of arrays of values (points and their flags): a step that changes
// an element and then grows the array far enough to move its storage is
// undone and redone exactly, and an unchanged element records nothing.
TEST_F(UndoRedoTest, ArrayElementsStayRecordedWhileTheArrayGrows) {
  struct TPoint2 {
    double X, Y;
    // A defaulted == lets whole vectors of points be compared with EXPECT_EQ.
    bool operator==(const TPoint2&) const = default;
  };
  std::vector<TPoint2> points{{1, 2}, {3, 4}};
  // vector<bool> stores packed bits, so its elements have no addresses of their own; RecordElement
  // is given the vector and an index.
  std::vector<bool> flags{false, true};
  // Makes the capacity likely to equal the size, so the first growth moves the storage; the
  // request is not binding, so the move is checked below.
  points.shrink_to_fit();
  const std::vector<TPoint2> before = points;
  const std::vector<bool> flagsBefore = flags;

  History.BeginGroup("Punkty");
  // RecordElement(vector, index, new value) writes the element and records its old value.
  History.RecordElement(points, 0, TPoint2{10, 20});
  History.RecordElement(flags, 0, true);
  // flags[1] is already true, so no item is made; the expected count below therefore has 2, not 3,
  // element changes at the start.
  History.RecordElement(flags, 1, true);  // unchanged
  const TPoint2* storage = points.data();
  for (int i = 0; i < 1000; ++i) {
    // The index equals the current size, so each point is appended.
    History.RecordInsertElement(points, static_cast<int>(points.size()), TPoint2{double(i), double(-i)});
    // Each flag is inserted at index 1, pushing earlier inserts along.
    History.RecordInsertElement(flags, 1, i % 2 == 0);
  }
  EXPECT_NE(points.data(), storage) << "the array must have moved its elements";
  History.RecordElement(points, 0, TPoint2{30, 40});
  // Index 900 holds a point appended by the loop (i = 898), so this is a real change.
  History.RecordElement(points, 900, TPoint2{-1, -1});
  History.RecordRemoveElement(points, 1);
  History.RecordRemoveElement(flags, 0);
  // 2 element changes, then 1000 inserts into each array, then 2 element changes and 2 removals.
  EXPECT_EQ(History.EndGroup(), 2 + 2000 + 2 + 2);
  const std::vector<TPoint2> after = points;
  const std::vector<bool> flagsAfter = flags;
  EXPECT_EQ(points[0], (TPoint2{30, 40}));
  // Two starting points plus 1000 appended, minus the one removed: 1001.
  EXPECT_EQ(points.size(), 1001u);

  // Undoing the single step restores both arrays, including element 0, which was changed twice.
  History.Undo();
  EXPECT_EQ(points, before);
  EXPECT_EQ(flags, flagsBefore);
  History.Redo();
  EXPECT_EQ(points, after);
  EXPECT_EQ(flags, flagsAfter);
  History.Undo();
  EXPECT_EQ(points, before);

  History.BeginGroup("Bez zmian");
  // points[1] is {3, 4} again after the undo, so nothing is recorded.
  History.RecordElement(points, 1, TPoint2{3, 4});
  EXPECT_EQ(History.EndGroup(), 0);
  // Index 2 is past the end of a two-element array; EListError is expected even though no step is
  // open.
  EXPECT_THROW(History.RecordElement(points, 2, TPoint2{0, 0}), EListError);
}

TEST_F(UndoRedoTest, ListIndexOutsideTheListRecordsNothing) {
  TCounted a(1), b(2);
  std::vector<TCounted*> list{&a};
  History.BeginGroup("Lista");
  // A valid insert index runs from 0 to the size; 2 and -1 both fall outside.
  EXPECT_THROW(History.RecordInsert(list, &b, false, 2), EListError);
  EXPECT_THROW(History.RecordInsert(list, &b, false, -1), EListError);
  // A remove index must be below the size.
  EXPECT_THROW(History.RecordRemove(list, 1, false), EListError);
  // The failed calls left no items, so the step is dropped.
  EXPECT_EQ(History.EndGroup(), 0);
  EXPECT_EQ(list.size(), 1u);

  // A list changed behind the history's back: the error, and the history
  // stays usable.
  History.BeginGroup("Lista");
  History.RecordInsert(list, &b, false, 1);
  History.EndGroup();
  // Emptying the list outside the history leaves the recorded insert at index 1 pointing past the
  // end when it is undone.
  list.clear();
  EXPECT_THROW(History.Undo(), EListError);
  // After the error, IsUndoing is false and the item index is back to -1, so further calls can
  // still be made.
  EXPECT_FALSE(History.IsUndoing());
  EXPECT_EQ(History.UndoingItemIndex(), -1);
}

// ---- Ownership of objects out of use

TEST_F(UndoRedoTest, OwnedReferenceFreedWithTheStepThatHoldsIt) {
  TCounted* shadow = new TCounted(1);
  History.BeginGroup("Cień"_cp);
  // owns is true: the history keeps the replaced object 1 and takes over object 2, and shadow is
  // both the old value and the target.
  History.RecordObject(shadow, new TCounted(2), true, shadow);
  History.EndGroup();
  EXPECT_EQ(shadow->Id, 2);
  EXPECT_EQ(DestroyedCount(1), 0);  // kept while the change can be undone

  History.Undo();
  EXPECT_EQ(shadow->Id, 1);
  // Object 2 is out of use after the undo but is kept so that Redo can bring it back.
  EXPECT_EQ(DestroyedCount(2), 0);

  // A new step frees the undone one, and with it object 2, now out of use.
  History.BeginGroup("Następny"_cp);
  EXPECT_EQ(DestroyedCount(2), 1);
  EXPECT_EQ(DestroyedCount(1), 0);
  History.EndGroup();

  History.BeginGroup("Cień"_cp);
  // One step takes shadow from 1 to 3 and then to null; objects 1 and 3 are both out of use and
  // held by the step.
  History.RecordObject(shadow, new TCounted(3), true, shadow);
  History.RecordObject(shadow, nullptr, true, shadow);
  History.EndGroup();
  EXPECT_EQ(shadow, nullptr);
  // Clear frees what the step holds; object 2 was freed earlier, so each id is freed once.
  History.Clear();
  ExpectEachFreedOnce({1, 2, 3});
}

TEST_F(UndoRedoTest, RemovedElementLivesWhileItsRemovalCanBeUndone) {
  std::vector<TCounted*> list{new TCounted(1), new TCounted(2)};
  TCounted* const second = list[1];
  History.BeginGroup("Usuń"_cp);
  // With owns true, the removed element is held by the history while the removal can still be
  // undone.
  History.RecordRemove(list, 0, true);
  History.EndGroup();
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(DestroyedCount(1), 0);

  // Undone: the element is back in the list and no longer the history's.
  History.Undo();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->Id, 1);
  History.Clear();
  // The element is back in the list, so Clear leaves it alone.
  EXPECT_EQ(DestroyedCount(1), 0);

  // Not undone: Clear frees it.
  History.BeginGroup("Usuń"_cp);
  History.RecordRemove(list, 0, true);
  History.EndGroup();
  History.Clear();
  // This removal stays done, so the element is out of use and Clear frees it.
  EXPECT_EQ(DestroyedCount(1), 1);

  // An inserted element that is undone is out of the list: the history frees it.
  History.BeginGroup("Wstaw");
  // After the undo, the inserted object 3 is out of the list, so the history frees it at Clear.
  History.RecordInsert(list, new TCounted(3), true, 0);
  History.EndGroup();
  History.Undo();
  EXPECT_EQ(list.size(), 1u);
  History.Clear();
  EXPECT_EQ(DestroyedCount(3), 1);

  // Without the owns flag the history never frees.
  History.BeginGroup("Usuń"_cp);
  History.RecordRemove(list, 0, false);
  History.EndGroup();
  History.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(DestroyedCount(2), 0);
  // The list is empty now, so object 2 is deleted here.
  delete second;
  ExpectEachFreedOnce({1, 2, 3});
}

TEST_F(UndoRedoTest, OwningListsAndReferences) {
  {
    TUndoRedo history;
    // With unique_ptr lists and references there is no owns flag; ownership moves with the
    // unique_ptr.
    std::vector<std::unique_ptr<TCounted>> list;
    list.push_back(std::make_unique<TCounted>(1));
    list.push_back(std::make_unique<TCounted>(2));
    std::unique_ptr<TCounted> shadow = std::make_unique<TCounted>(3);

    history.BeginGroup("Zmiany");
    history.RecordRemove(list, 0);
    // A derived object goes into a list of base unique_ptrs.
    history.RecordInsert(list, std::make_unique<TDerivedCounted>(4), 1);
    // RecordObject(new object, target) moves the new object into shadow and keeps the old one.
    history.RecordObject(std::make_unique<TCounted>(5), shadow);
    // Index -1 records nothing, so the step has 3 items.
    history.RecordRemove(list, -1);
    EXPECT_EQ(history.EndGroup(), 3);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Id, 2);
    EXPECT_EQ(list[1]->Id, 4);
    EXPECT_EQ(shadow->Id, 5);
    // Nothing is freed yet: removed object 1 and replaced object 3 are held by the history.
    EXPECT_TRUE(Destroyed().empty());

    history.Undo();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Id, 1);
    EXPECT_EQ(list[1]->Id, 2);
    EXPECT_EQ(shadow->Id, 3);
    history.Redo();
    history.Undo();
    EXPECT_TRUE(Destroyed().empty());

    // The undone step is dropped: 4 and 5, out of use, are freed; 1 and 3 are back in use.
    history.DiscardRedo();
    ExpectEachFreedOnce({4, 5});
    EXPECT_EQ(DestroyedCount(1), 0);
    EXPECT_EQ(DestroyedCount(3), 0);

    // The same object again is no change.
    history.BeginGroup("Nic");
    TCounted* same = shadow.get();
    // A second unique_ptr to the object shadow already holds; the test expects no item and no
    // destruction of object 3.
    history.RecordObject(std::unique_ptr<TCounted>(same), shadow);
    EXPECT_EQ(history.EndGroup(), 0);
    EXPECT_EQ(DestroyedCount(3), 0);

    history.BeginGroup("Usuń"_cp);
    // After the undo the list is [1, 2], so this removes object 2, which the history then holds.
    history.RecordRemove(list, 1);
    history.EndGroup();
  }
  // The history's destruction freed 2; the list and the reference freed 1 and 3.
  ExpectEachFreedOnce({1, 2, 3, 4, 5});
}

TEST_F(UndoRedoTest, DestructionFreesOwnedObjects) {
  std::vector<TCounted*> list{new TCounted(1)};
  TCounted* reference = new TCounted(2);
  {
    TUndoRedo history;
    history.BeginGroup("Krok");
    // The step is never closed: destroying the history frees removed object 1 and replaced object
    // 2, while object 3 is still referenced.
    history.RecordRemove(list, 0, true);
    history.RecordObject(reference, new TCounted(3), true, reference);
    // Destroyed with the step still open.
  }
  ExpectEachFreedOnce({1, 2});
  EXPECT_EQ(DestroyedCount(3), 0);
  // Object 3 stayed in use, so it is deleted here.
  delete reference;
  ExpectEachFreedOnce({1, 2, 3});
}

// ---- MaxGroups

TEST_F(UndoRedoTest, MaxGroupsKeepsTheNewestSteps) {
  History.MaxGroups = 3;
  int32_t a = 0;
  TCounted* reference = new TCounted(0);
  for (int i = 1; i <= 3; ++i) {
    History.BeginGroup("Krok " + std::to_string(i));
    History.RecordInteger(a, i, a);
    // Each step replaces the reference with a new owned object, and the step holds the old one.
    History.RecordObject(reference, new TCounted(i), true, reference);
    History.EndGroup();
  }
  EXPECT_EQ(History.GroupCount(), 3);
  EXPECT_TRUE(Destroyed().empty());

  History.BeginGroup("Krok 4");
  // The oldest step is freed as the fourth begins, with the object it owned.
  EXPECT_EQ(History.GroupCount(), 3);
  EXPECT_EQ(History.Groups(0).Caption(), "Krok 2");
  EXPECT_EQ(History.Groups(2).Caption(), "Krok 4");
  EXPECT_EQ(History.Position(), 3);
  ExpectEachFreedOnce({0});
  History.RecordInteger(a, 4, a);
  History.EndGroup();

  while (History.CanUndo()) History.Undo();
  // Undoing steps 4, 3 and 2 leaves a at 1, the value step 1 wrote.
  EXPECT_EQ(a, 1);  // the first step cannot be undone any more
  EXPECT_EQ(reference->Id, 1);

  // A limit below the count takes effect at the next step; undone steps go first.
  History.Redo();
  // Steps 3 and 4 are undone and go first, then step 2; their out-of-use objects 3 and 1 are
  // freed, and reference keeps object 2.
  History.MaxGroups = 1;
  History.BeginGroup("Krok 5");
  History.RecordInteger(a, 5, a);
  History.EndGroup();
  EXPECT_EQ(History.GroupCount(), 1);
  EXPECT_EQ(History.Groups(0).Caption(), "Krok 5");
  History.Clear();
  delete reference;
  ExpectEachFreedOnce({0, 1, 2, 3});
}

// ---- Errors

TEST_F(UndoRedoTest, RecordingOutsideAStepIsAnError) {
  int32_t integer = 1;
  double number = 1;
  bool flag = false;
  uint8_t byte = 1;
  std::u16string text;
  TWideStringList values;
  TCounted object(1);
  TCounted* reference = nullptr;
  std::vector<TCounted*> list{&object};
  std::unique_ptr<TCounted> owned;
  // Each call is made with no step open and must raise with ExpectedBegin; EndGroup is included.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"integer", [&] { History.RecordInteger(1, 2, integer); }},
      {"double", [&] { History.RecordDouble(number, 1, 2); }},
      {"boolean", [&] { History.RecordBoolean(false, true, flag); }},
      {"byte", [&] { History.RecordByte(1, 2, byte); }},
      {"wide string", [&] { History.RecordWideString(u"", u"a", text); }},
      {"wide value", [&] { History.RecordWideValue(u"a", values, u"b"); }},
      {"object", [&] { History.RecordObject(nullptr, &object, false, reference); }},
      {"owned object", [&] { History.RecordObject(std::make_unique<TCounted>(2), owned); }},
      {"insert", [&] { History.RecordInsert(list, &object, false, 0); }},
      {"remove", [&] { History.RecordRemove(list, 0, false); }},
      {"call", [&] { History.RecordCall(1, [](TUndoRedo&, const int&, bool) {}); }},
      {"end", [&] { History.EndGroup(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EUndoRedoException& e) {
      EXPECT_EQ(e.Message(), ExpectedBegin);
    }
  }
  // Nothing changed.
  EXPECT_EQ(integer, 1);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(values.Count(), 0);
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(History.GroupCount(), 0);
  // The unique_ptr handed to the failing RecordObject is freed all the same.
  ExpectEachFreedOnce({2});  // the owned object handed over was freed
}

TEST_F(UndoRedoTest, BeginningOrDiscardingWithAStepOpenClosesItAndRaises) {
  int32_t a = 0;
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"begin", [&] { History.BeginGroup("Drugi"); }},
      {"discard", [&] { History.DiscardRedo(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // Each case starts from an empty history.
    History.Clear();
    // An empty open step is closed and dropped.
    History.BeginGroup("Pusty");
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EUndoRedoException& e) {
      EXPECT_EQ(e.Message(), ExpectedEnd);
    }
    EXPECT_FALSE(History.IsRecording());
    EXPECT_EQ(History.GroupCount(), 0);

    // One with changes is closed and kept.
    History.BeginGroup("Pierwszy");
    // A step with an item is closed and kept before the error, so it can still be undone.
    History.RecordInteger(a, a + 1, a);
    EXPECT_THROW(call(), EUndoRedoException);
    EXPECT_FALSE(History.IsRecording());
    ASSERT_EQ(History.GroupCount(), 1);
    EXPECT_EQ(History.Groups(0).Caption(), "Pierwszy");
    EXPECT_TRUE(History.CanUndo());
  }
}

TEST_F(UndoRedoTest, ExceptionIsTheClassLibrarys) {
  try {
    History.EndGroup();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), ExpectedBegin);
    EXPECT_STREQ(e.what(), ExpectedBegin.c_str());
  }
}

TEST_F(UndoRedoTest, OnCanFreeRefusingKeepsTheObject) {
  std::vector<TCounted*> list{new TCounted(1), new TCounted(2)};
  TCounted* const first = list[0];
  TCounted* reference = new TCounted(3);
  std::vector<std::string> asked;
  // OnCanFree is asked before each owned object is freed; returning false keeps it, and the
  // history raises an error naming its class.
  History.OnCanFree = [&](TUndoRedo& sender, const TUndoRedoObject& object) {
    EXPECT_EQ(&sender, &History);
    TCounted* counted = object.As<TCounted>();
    EXPECT_NE(counted, nullptr);
    // As<T> checks the dynamic type, so a TCounted is not a TNamed.
    EXPECT_EQ(object.As<TNamed>(), nullptr);
    EXPECT_EQ(object.Address(), counted);
    asked.push_back(object.ClassName() + " " + std::to_string(counted->Id));
    // Only object 1 is refused.
    return counted->Id != 1;
  };
  History.BeginGroup("Krok");
  History.RecordRemove(list, 0, true);  // element 1, refused
  TCounted* const fourth = new TDerivedCounted(4);
  History.RecordObject(reference, fourth, true, reference);
  History.RecordRemove(list, 0, true);  // element 2, allowed
  History.EndGroup();
  try {
    // Clear raises only after the whole step is done: objects 3 and 2 are still asked and freed
    // after 1 is refused, in the order they were recorded.
    History.Clear();
    FAIL() << "no error";
  } catch (const EUndoRedoException& e) {
    EXPECT_EQ(e.Message(), "Usuwany obiekt klasy TCounted jest w użyciu."_cp);
  }
  // The rest of the step went all the same, and the history is empty.
  EXPECT_EQ(asked, (std::vector<std::string>{"TCounted 1", "TCounted 3", "TCounted 2"}));
  EXPECT_EQ(DestroyedCount(1), 0);
  ExpectEachFreedOnce({2, 3});
  EXPECT_EQ(History.GroupCount(), 0);
  EXPECT_TRUE(list.empty());

  // The most derived class is named.
  History.BeginGroup("Krok");
  // The reference held object 4; setting it to null leaves 4 out of use and held by the step.
  History.RecordObject(reference, nullptr, true, reference);
  History.EndGroup();
  History.OnCanFree = [](TUndoRedo&, const TUndoRedoObject&) { return false; };
  try {
    History.Clear();
    FAIL() << "no error";
  } catch (const EUndoRedoException& e) {
    // The message names the dynamic type, TDerivedCounted, though the pointer is a TCounted*.
    EXPECT_EQ(e.Message(), "Usuwany obiekt klasy TDerivedCounted jest w użyciu."_cp);
  }
  EXPECT_EQ(DestroyedCount(4), 0);
  History.OnCanFree = nullptr;

  // A refusal while a new step begins: the undone step is gone, no step is open.
  TNamed* named = new TNamed;
  TNamed* namedReference = nullptr;
  History.BeginGroup("Krok");
  History.RecordObject(nullptr, named, true, namedReference);
  History.EndGroup();
  // After the undo namedReference is null again, and the step holds the named object.
  History.Undo();  // the step now holds the named object, out of use
  History.OnCanFree = [](TUndoRedo&, const TUndoRedoObject&) { return false; };
  try {
    // BeginGroup drops the undone step first; the refusal then raises, and no new step is opened.
    History.BeginGroup("Nowy");
    FAIL() << "no error";
  } catch (const EUndoRedoException& e) {
    EXPECT_EQ(e.Message(), "Usuwany obiekt klasy TNazwany jest w użyciu."_cp);
  }
  EXPECT_FALSE(History.IsRecording());
  EXPECT_EQ(History.GroupCount(), 0);
  EXPECT_EQ(namedReference, nullptr);
  History.OnCanFree = nullptr;

  // Objects 1 and 4 stayed with their users.
  EXPECT_EQ(DestroyedCount(1), 0);
  EXPECT_EQ(DestroyedCount(4), 0);
  delete named;
  delete first;
  delete fourth;
  ExpectEachFreedOnce({1, 2, 3, 4});
}

TEST_F(UndoRedoTest, AllowUnrecordedOnlyAssigns) {
  // With AllowUnrecorded, record calls outside a step assign without recording instead of raising.
  History.AllowUnrecorded = true;
  int32_t a = 1;
  std::u16string text = u"a";
  TWideStringList values;
  TCounted* reference = new TCounted(1);
  std::vector<TCounted*> list{new TCounted(2), new TCounted(3)};
  TCounted* const third = list[1];
  bool called = false;

  History.RecordInteger(1, 2, a);
  History.RecordWideString(u"a", u"b", text);
  History.RecordWideValue(u"N", values, u"v");
  // Nothing is recorded, so the call handler never runs.
  History.RecordCall(0, [&](TUndoRedo&, const int&, bool) { called = true; });
  // No step can hold the replaced object 1, so it is freed at once.
  History.RecordObject(reference, new TCounted(4), true, reference);  // 1 is out of use: freed
  History.RecordRemove(list, 0, true);                                // 2 as well
  History.RecordRemove(list, 0, false);                               // 3 is still the caller's
  // Objects 2 and 3 are gone from the list, so inserting object 4 at 0 leaves just that one.
  History.RecordInsert(list, reference, false, 0);

  EXPECT_EQ(a, 2);
  EXPECT_EQ(text, u"b");
  EXPECT_EQ(values[0], u"N=v");
  EXPECT_FALSE(called);
  EXPECT_EQ(History.GroupCount(), 0);
  EXPECT_EQ(list, std::vector<TCounted*>{reference});
  ExpectEachFreedOnce({1, 2});
  EXPECT_EQ(DestroyedCount(3), 0);

  // Inside a step it records as always.
  History.BeginGroup("Krok");
  History.RecordInteger(2, 3, a);
  EXPECT_EQ(History.EndGroup(), 1);
  History.Undo();
  EXPECT_EQ(a, 2);
  // reference (object 4) and third belong to the caller and are deleted here.
  delete reference;
  delete third;
  ExpectEachFreedOnce({1, 2, 3, 4});
}

TEST_F(UndoRedoTest, HandlersThatChangeTheHistoryDuringAStep) {
  int32_t a = 0, b = 0;
  History.BeginGroup("Krok");
  History.RecordInteger(0, 1, a);
  // A call item whose handler clears the history while the step is being undone.
  History.RecordCall(0, [](TUndoRedo& sender, const int&, bool) { sender.Clear(); });
  History.RecordInteger(0, 1, b);
  History.EndGroup();
  // The call frees the step being undone: the undo stops there.
  History.Undo();
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(History.GroupCount(), 0);
  EXPECT_FALSE(History.IsUndoing());

  // A query handler that drops the history: nothing is undone.
  History.BeginGroup(
      "Krok", 0, {}, [](TUndoRedo& sender, int32_t, bool, bool&) { sender.Clear(); });
  History.RecordInteger(1, 2, a);
  History.EndGroup();
  History.Undo();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(History.GroupCount(), 0);
}

TEST(UndoRedoNames, TypeNamesWithoutNamespaces) {
  // UndoRedoClassName uses a ClassName member when there is one, otherwise the dynamic type's name
  // without namespaces.
  EXPECT_EQ(UndoRedoClassName(TNamed()), "TNazwany");
  TDerivedCounted derived(1);
  const TCounted& base = derived;
  EXPECT_EQ(UndoRedoClassName(base), "TDerivedCounted");
  EXPECT_EQ(UndoRedoTypeName(typeid(drawing::TShape)), "TShape");
  // Only the outer type loses its namespaces; template arguments keep their full qualification.
  EXPECT_EQ(UndoRedoTypeName(typeid(drawing::TBox<drawing::TShape>)), "TBox<(anonymous namespace)::drawing::TShape>");
}

}  // namespace
