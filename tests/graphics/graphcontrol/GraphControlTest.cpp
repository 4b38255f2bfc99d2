// The graph control in-process: editor gestures through the pointer
// operations, undo and redo of creations and removals, merged repaints, drag
// steps that draw only what moves (and look like a full repaint), the stored
// drawing, and the exports of the whole drawing read by outside programs.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DrawableTestHost.h"
#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TBitmap.h"
#include "common/CaughtErrors.h"
#include "core/Exception.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/DrawFailures.h"
#include "graphics/drawables/TDRichText.h"
#include "graphics/drawables/TFormula.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"
#include "graphics/graphcontrol/TGraphControl.h"
#include "odb/ODBErrors.h"
#include "odb/TODB.h"

namespace {

// A rectangle that counts the living ones: undone creations must be freed
// with their steps, never twice.
int AliveCounted = 0;
// The constructor and destructor keep AliveCounted equal to the number of live instances, and the
// class reports the name of a plain rectangle. The history test compares the count before and
// after its steps to see that undone creations are freed exactly once.
class TCountedRectangle : public TSerializeableOf<TCountedRectangle, TRectangle> {
public:
  static const char* StaticClassName() { return "TRectangle"; }
  TCountedRectangle() { ++AliveCounted; }
  ~TCountedRectangle() override { --AliveCounted; }
};

// A rectangle that cannot draw.
class TFailingRectangle : public TSerializeableOf<TFailingRectangle, TRectangle> {
public:
  static const char* StaticClassName() { return "TRectangle"; }
  // Draw always throws, so every render that reaches this drawable goes through the control's
  // handling of a drawable that fails to draw.
  void Draw(TLayout&, bool) override { throw EOutOfResources("Out of system resources"); }
};

// A control of 200 x 100 pixels (world 0..200 x 0..100, y up) inside a
// plain parent, which is no form: the keys reach the editor.
struct TEditor {
  // The control's clock reads Clock and its tool query reads Tool. Tests therefore steer timing
  // and the active tool by assigning these fields between pointer calls.
  TEditor() {
    Parent.SetBounds(0, 0, 400, 300);
    Control = new TGraphControl(&Parent);
    Control->SetParent(&Parent);
    Control->SetBounds(0, 0, 200, 100);
    // The lambdas capture this, so a TEditor must stay where it was built; a copy would leave the
    // control reading the fields of the original.
    Control->TickSource = [this] { return Clock; };
    Control->OnGetTool = [this](TGraphControl&) { return Tool; };
  }
  // The rectangle belongs to the control's drawing; the returned pointer only lets the test check
  // it later.
  TRectangle* Rect(double x0, double y0, double x1, double y1, uint32_t fill = 0x00FFFF) {
    TRectangle* r = Control->AddRectangle();
    r->SetCorners(x0, y0, x1, y1);
    r->SetFillColor(fill);
    return r;
  }
  void Down(double x, double y, TShiftState shift = 0) {
    // Down adds 1000 ticks per press. The double-click test instead adds only 100 ticks and calls
    // EditPointerDown directly.
    Clock += 1000;  // every press is a new click, never a double click
    Control->EditPointerDown(TMouseButton::mbLeft, shift, x, y);
  }
  // By default a move carries ssLeft, like a drag with the left button held, while Down and Up
  // default to no modifiers.
  void Move(double x, double y, TShiftState shift = ssLeft) { Control->EditPointerMove(shift, x, y); }
  void Up(double x, double y, TShiftState shift = 0) {
    Control->EditPointerUp(TMouseButton::mbLeft, shift, x, y);
  }
  // The key goes through Perform as a WM_KEYDOWN message, so it takes the same path as a real
  // keystroke.
  void Key(uint16_t key) { Control->Perform(WM_KEYDOWN, key, 0); }
  // Only groups below the history's Position are listed, which are the done steps. After an Undo
  // the list shrinks even though the undone group is still held for redo.
  std::vector<std::string> Steps() const {
    std::vector<std::string> captions;
    TUndoRedo& h = Control->History();
    for (int i = 0; i < h.Position(); ++i) captions.push_back(h.Groups(i).Caption());
    return captions;
  }
  // The list comes back in the selection's own order, so callers sort it before comparing.
  std::vector<TDrawable*> Selected() const { return Control->Selection().List; }

  TWinControl Parent{nullptr};
  TGraphControl* Control;  // owned by the parent
  uint32_t Clock = 100000;
  int Tool = gtSelect;
};

std::vector<TDoublePoint> Corners(TDrawable* d) {
  std::vector<TDoublePoint> p = d->Points();
  return p;
}

// The result is a closed outline, counter-clockwise with y up, that repeats its first corner. For
// example, RectPoints(20, 20, 60, 60) gives (20,20), (60,20), (60,60), (20,60), (20,20). Index 4
// is the repeated closing corner, and the OnSnap check expects it as the nearest grip of b.
std::vector<TDoublePoint> RectPoints(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

}  // namespace

// ---- Gestures.

TEST(GraphControlGestures, EachGestureOnDrawablesSelectionAndHistory) {
  // Each case runs on a fresh editor with a at 20..60 and b at 100..140 in both axes. Afterwards
  // it checks both outlines, the selection and the captions of the done steps.
  struct TCase {
    const char* Name;
    bool Grid;
    int SnapAnswer;  // -1 no OnSnap handler; 0 refuses; 1 takes
    std::function<void(TEditor&, TRectangle* a, TRectangle* b)> Gesture;
    std::vector<TDoublePoint> A, B;     // the points afterwards
    std::vector<int> Selection;         // 0 = a, 1 = b
    std::vector<std::string> Steps;     // captions of the done steps
  };
  // Cases that move nothing expect these outlines unchanged, and every case with one step must
  // return to them after a single Undo.
  const std::vector<TDoublePoint> a0 = RectPoints(20, 20, 60, 60), b0 = RectPoints(100, 20, 140, 60);
  const TCase cases[] = {
      {"click selects the drawable under the pointer", false, -1,
       [](TEditor& e, TRectangle*, TRectangle*) {
         // The point (40, 40) lies inside a only.
         e.Down(40, 40);
         e.Up(40, 40);
       },
       a0, b0, {0}, {}},
      {"a click elsewhere replaces the selection", false, -1,
       [](TEditor& e, TRectangle* a, TRectangle*) {
         e.Control->Selection().Select(a, false);
         // The point (120, 40) lies inside b only.
         e.Down(120, 40);
         e.Up(120, 40);
       },
       a0, b0, {1}, {}},
      {"Ctrl adds to the selection", false, -1,
       [](TEditor& e, TRectangle* a, TRectangle*) {
         e.Control->Selection().Select(a, false);
         e.Down(120, 40, ssCtrl);
         e.Up(120, 40, ssCtrl);
       },
       a0, b0, {0, 1}, {}},
      {"a click on empty ground empties the selection", false, -1,
       [](TEditor& e, TRectangle* a, TRectangle*) {
         e.Control->Selection().Select(a, false);
         // The point (80, 90) lies in neither rectangle.
         e.Down(80, 90);
         e.Up(80, 90);
       },
       a0, b0, {}, {}},
      {"a rubber band selects what lies wholly inside", false, -1,
       [](TEditor& e, TRectangle*, TRectangle*) {
         // The band runs from (10, 95) to (150, 10) and so spans x 10..150 and y 10..95. Both a
         // (20..60) and b (100..140, y 20..60) lie wholly inside it.
         e.Down(10, 95);
         e.Move(70, 65);
         e.Move(150, 10);
         e.Up(150, 10);
       },
       a0, b0, {0, 1}, {}},
      {"dragging a selected drawable moves it (no grid)", false, -1,
       [](TEditor& e, TRectangle* a, TRectangle*) {
         e.Control->Selection().Select(a, false);
         // The pointer ends 7 right and 3 up from the press, so a becomes 27..67 by 23..63. The
         // two moves still make one step.
         e.Down(40, 40);
         e.Move(44, 41);
         e.Move(47, 43);
         e.Up(47, 43);
       },
       RectPoints(27, 23, 67, 63), b0, {0}, {"Przesuń"_cp}},
      {"with the grid on the move goes in grid steps", true, -1,
       [](TEditor& e, TRectangle* a, TRectangle*) {
         e.Control->Selection().Select(a, false);
         // In the expected outline a moves by exactly 20 in x and 0 in y. The offset (7, 3) stays
         // on the press's grid point, while (12, 9) reaches the next grid point to the right at
         // the same height.
         e.Down(40, 40);
         e.Move(47, 43);  // still the same grid point: nothing moves
         e.Move(52, 49);  // the next grid point to the right
         e.Up(52, 49);
       },
       RectPoints(40, 20, 80, 60), b0, {0}, {"Przesuń"_cp}},
      {"a dragged corner snaps to a corner of another drawable", false, 1,
       [](TEditor& e, TRectangle* a, TRectangle*) {
         e.Control->Selection().Select(a, false);
         // The drag ends near b's corner (100, 20) and OnSnap accepts it, so corner 2 lands there.
         // The opposite corner stays at (20, 20), which leaves a rectangle of zero height.
         e.Down(60, 60);  // the grip of corner 2
         e.Move(80, 40);
         e.Move(97, 23);
         e.Up(97, 23);
       },
       RectPoints(20, 20, 100, 20), b0, {0}, {"Przesuń punkt"_cp}},
      {"OnSnap refusing keeps the pointer's position", false, 0,
       [](TEditor& e, TRectangle* a, TRectangle*) {
         e.Control->Selection().Select(a, false);
         // With the snap refused, corner 2 lands exactly at the pointer (97, 23), and a becomes
         // 20..97 by 20..23.
         e.Down(60, 60);
         e.Move(97, 23);
         e.Up(97, 23);
       },
       RectPoints(20, 20, 97, 23), b0, {0}, {"Przesuń punkt"_cp}},
      {"Esc while creating takes the new drawable back", false, -1,
       [](TEditor& e, TRectangle*, TRectangle*) {
         // With the rectangle tool the press starts a third drawable, and the moves size it. Esc
         // removes it again, so two drawables and no steps remain.
         e.Tool = gtRectangle;
         e.Down(150, 80);
         e.Move(170, 70);
         e.Move(180, 65);
         e.Key(VK_ESCAPE);
       },
       a0, b0, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEditor e;
    TRectangle* a = e.Rect(20, 20, 60, 60);
    TRectangle* b = e.Rect(100, 20, 140, 60);
    e.Control->View().Grid = c.Grid;
    std::vector<std::string> snapKinds;
    // The handler is installed only for cases that set SnapAnswer. It checks that b and its grip 4
    // are offered, records the kind, and its return value decides whether the snap is taken.
    if (c.SnapAnswer >= 0)
      e.Control->OnSnap = [&](TGraphControl&, const std::string& kind, TDrawable*& d, int& index, double, double) {
        snapKinds.push_back(kind);
        EXPECT_EQ(d, b);
        EXPECT_EQ(index, 4) << "the nearest grip of b: its closing corner, found first";
        return c.SnapAnswer == 1;
      };
    c.Gesture(e, a, b);
    // The Esc case must leave exactly the two original rectangles as well, with the one it created
    // removed.
    ASSERT_EQ(e.Control->Drawables().size(), 2u);
    EXPECT_EQ(Corners(a), c.A);
    EXPECT_EQ(Corners(b), c.B);
    std::vector<TDrawable*> expected;
    // Indices map to the rectangles, and both lists are sorted, because the order of the selection
    // is not part of the expectation.
    for (int i : c.Selection) expected.push_back(i == 0 ? static_cast<TDrawable*>(a) : b);
    std::vector<TDrawable*> selected = e.Selected();
    std::sort(selected.begin(), selected.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(e.Steps(), c.Steps);
    // No gesture may leave an update open or an edit state behind.
    EXPECT_EQ(e.Control->UpdateDepth(), 0) << "every gesture closes its update";
    EXPECT_EQ(e.Control->Selection().EditState, esIdle);
    if (c.SnapAnswer >= 0) EXPECT_FALSE(snapKinds.empty()) << "OnSnap was asked";
    // One undo step takes a whole gesture back.
    if (!c.Steps.empty()) {
      // Each case records at most one step, so a single Undo must bring both outlines back to a0
      // and b0.
      e.Control->Undo();
      EXPECT_EQ(Corners(a), a0);
      EXPECT_EQ(Corners(b), b0);
    }
  }
}

TEST(GraphControlGestures, DoubleClickOnASelectedDrawableCallsTheHandlerInsteadOfMoving) {
  TEditor e;
  TRectangle* a = e.Rect(20, 20, 60, 60);
  std::vector<TDrawable*> clicked;
  e.Control->OnDrawableDblClick = [&](TGraphControl&, TDrawable* d) { clicked.push_back(d); };
  e.Control->Selection().Select(a, false);
  e.Down(40, 40);
  e.Up(40, 40);
  // The previous Down advanced the clock by 1000, so this second press comes only 100 ticks later.
  // Calling EditPointerDown directly avoids Down's own 1000-tick advance, which would turn it into
  // a new click.
  e.Clock += 100;  // within the system's double-click time
  e.Control->EditPointerDown(TMouseButton::mbLeft, 0, 40, 40);
  EXPECT_EQ(clicked, std::vector<TDrawable*>{a});
  // The handler got a exactly once, and the press started no move.
  EXPECT_NE(e.Control->Selection().EditState, esMoving);
  // Up closes the second press so no edit state is left open.
  e.Up(40, 40);
}

TEST(GraphControlGestures, RotateToolTurnsTheSelectionAboutItsCentre) {
  TEditor e;
  TRectangle* a = e.Rect(20, 20, 60, 60);
  e.Control->Selection().Select(a, false);
  e.Tool = gtRotate;
  // The corner grip (60, 60) lies 20√2 from the centre (40, 40), at 45 degrees.
  e.Down(60, 60);  // a grip: the turn starts there
  EXPECT_EQ(e.Control->Selection().EditState, esRotating);
  // The target is straight above the centre at the same distance, so the grabbed corner turns from
  // 45 to 90 degrees. The check below expects that angle of π/4, possibly negative.
  e.Move(40, 40 + 20 * std::sqrt(2.0));  // a quarter of a turn... less: the corner to straight up
  e.Up(40, 40 + 20 * std::sqrt(2.0));
  EXPECT_EQ(e.Steps(), std::vector<std::string>{"Obróć"_cp});
  EXPECT_NEAR(std::fabs(a->RotationAngle()), 3.14159265 / 4, 1e-9);
  // The corner that was grabbed now lies straight above the centre.
  bool above = false;
  // The loop looks for any corner within 1e-9 of the point straight above the centre.
  for (const TDoublePoint& p : a->Points())
    above = above || (std::fabs(p.X - 40) < 1e-9 && std::fabs(p.Y - (40 + 20 * std::sqrt(2.0))) < 1e-9);
  EXPECT_TRUE(above);
}

// ---- Creations and removals through the history.

TEST(GraphControlHistory, CreationsAndRemovalsUndoAndRedo) {
  // AliveCounted is shared by all tests, so only the change from this value counts.
  const int before = AliveCounted;
  {
    // Declared before the control, whose end tells them of the drawables cleared.
    std::vector<std::string> events;
    int done = 0;
    TEditor e;
    // Each placement or removal is logged by kind, and removals made while clearing are told apart
    // from ordinary ones.
    e.Control->OnDrawablePlaced = [&](TGraphControl&, TDrawable*, int) { events.push_back("placed"); };
    e.Control->OnDrawableRemoved = [&](TGraphControl&, TDrawable*, bool clearing) {
      events.push_back(clearing ? "cleared" : "removed");
    };
    e.Control->OnToolDone = [&](TGraphControl&) { ++done; };
    e.Tool = gtRectangle;
    // The press at (10, 10) fixes one corner, and the second press at (60, 40) fixes the other.
    // The expected captions show that one creation is recorded as two done steps.
    e.Down(10, 10);
    EXPECT_TRUE(e.Control->Creating());
    e.Move(50, 30);
    e.Move(60, 40);
    e.Down(60, 40);
    e.Up(60, 40);
    EXPECT_FALSE(e.Control->Creating());
    EXPECT_EQ(done, 1);
    ASSERT_EQ(e.Control->Drawables().size(), 1u);
    TDrawable* r = e.Control->Drawables()[0];
    EXPECT_EQ(r->Points(), RectPoints(10, 10, 60, 40));
    EXPECT_EQ(e.Selected(), std::vector<TDrawable*>{r});
    EXPECT_EQ(e.Steps(), (std::vector<std::string>{"Wstaw"_cp, "Przesuń punkt"_cp}));
    EXPECT_TRUE(e.Control->Modified());

    e.Tool = gtSelect;
    // With the select tool, Delete removes the selected rectangle as one step.
    e.Key(VK_DELETE);
    EXPECT_TRUE(e.Control->Drawables().empty());
    EXPECT_TRUE(e.Selected().empty());
    e.Control->Undo();
    ASSERT_EQ(e.Control->Drawables().size(), 1u);
    EXPECT_EQ(e.Control->Drawables()[0], r) << "the removed drawable itself comes back";
    e.Control->Redo();
    EXPECT_TRUE(e.Control->Drawables().empty());
    // These three undos take back the removal, the point move and the insertion, in that order.
    // The two redos then replay the insertion and the point move, which brings back the corners
    // 10..60 by 10..40.
    e.Control->Undo();
    e.Control->Undo();
    e.Control->Undo();
    EXPECT_TRUE(e.Control->Drawables().empty()) << "the creation is undone";
    e.Control->Redo();
    e.Control->Redo();
    ASSERT_EQ(e.Control->Drawables().size(), 1u);
    EXPECT_EQ(e.Control->Drawables()[0]->Points(), RectPoints(10, 10, 60, 40));
    EXPECT_EQ(events, (std::vector<std::string>{"placed", "removed", "placed", "removed", "placed"}));

    // Undone creations of drawables made by a tool of the host: freed with
    // their steps when a new step drops them, and when cancelled.
    e.Tool = 200;
    // The handler adds a counted rectangle and hands it back through d. ActiveIndex 2 picks the
    // point that the following move drags.
    e.Control->OnCustomToolDown = [&](TGraphControl& c, TShiftState, TDrawable*& d, double, double) {
      auto* counted = new TCountedRectangle;
      c.AddDrawable(counted);
      c.Selection().ActiveIndex = 2;
      d = counted;
    };
    e.Down(100, 50);
    e.Move(120, 70);
    e.Down(120, 70);
    // After the first creation with this tool, exactly one counted rectangle is alive.
    EXPECT_EQ(AliveCounted, before + 1);
    e.Control->Undo();
    // The two undos take that creation back. The rectangle stays alive because the undone steps
    // still hold it.
    e.Control->Undo();
    EXPECT_EQ(AliveCounted, before + 1) << "kept by the undone steps";
    // The new press records a step, which drops the undone steps and frees their rectangle. The
    // handler then makes a new one, so the count stays the same.
    e.Down(100, 50);
    EXPECT_EQ(AliveCounted, before + 1) << "the new step dropped the undone creation; a new one is under way";
    // Esc cancels the creation under way and frees its rectangle. It also leaves nothing to redo
    // and keeps only the earlier r.
    e.Key(VK_ESCAPE);
    EXPECT_EQ(AliveCounted, before) << "the cancelled creation is freed";
    EXPECT_FALSE(e.Control->History().CanRedo());
    ASSERT_EQ(e.Control->Drawables().size(), 1u);
  }
  // Destroying the editor clears the drawing, so no counted rectangle survives.
  EXPECT_EQ(AliveCounted, before);
}

TEST(GraphControlHistory, EachCreationToolMakesItsDrawableAndOneUndoGroupPerStep) {
  struct TCase {
    int Tool;
    const char* Class;
    std::vector<TDoublePoint> Points;  // after press (10, 20), move and press (60, 50)
  };
  const TCase cases[] = {
      {gtLine, "TLine", {{10, 20}, {60, 50}}},
      {gtRectangle, "TRectangle", RectPoints(10, 20, 60, 50)},
      {gtEllipse, "TEllipse", {{10, 20}, {35, 50}, {60, 50}, {35, 20}}},
      {gtPoint, "TPixPoint", {{10, 20}}},
      {gtImage, "TDBitmap", {{10, 20}, {60, 20}, {60, 50}, {10, 50}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Class);
    TEditor e;
    e.Tool = c.Tool;
    e.Down(10, 20);
    e.Move(40, 30);
    e.Move(60, 50);
    // Tools still creating after the moves need the second press, while a tool that finished
    // earlier skips it.
    if (e.Control->Creating()) e.Down(60, 50);
    // A line goes on adding points until Esc, which takes the last one back.
    if (e.Control->Creating()) e.Key(VK_ESCAPE);
    EXPECT_FALSE(e.Control->Creating());
    EXPECT_EQ(e.Control->UpdateDepth(), 0);
    ASSERT_EQ(e.Control->Drawables().size(), 1u);
    TDrawable* d = e.Control->Drawables()[0];
    EXPECT_EQ(d->ClassName(), c.Class);
    // The ellipse's points are listed in the case but never compared.
    if (c.Tool != gtEllipse) EXPECT_EQ(d->Points(), c.Points);
    while (e.Control->History().CanUndo()) e.Control->Undo();
    EXPECT_TRUE(e.Control->Drawables().empty());
  }
}

TEST(GraphControlHistory, TextAndFormulaToolsAskForTheirTextAndRichTextsOpenAFrame) {
  for (const bool answer : {true, false}) {
    for (const int tool : {gtText, gtFormula}) {
      SCOPED_TRACE(std::to_string(tool) + (answer ? " answered" : " cancelled"));
      TEditor e;
      e.Tool = tool;
      int asked = 0;
      // The handler fills the text and its style through the reference parameters. Its return
      // value decides whether a drawable is made, and the unnamed flags are left as passed.
      e.Control->OnGetText = [&](TGraphControl&, std::u16string& text, bool&, bool& underline, bool&, int& weight,
                                 double& size, std::string& font) {
        ++asked;
        text = tool == gtText ? u"Zażółć" : u"a^2 + b^2";
        weight = 700;
        underline = true;
        size = 12;
        font = "Arial";
        return answer;
      };
      e.Control->OnGetPenColor = [](TGraphControl&) { return 0x0000C0u; };
      // The press at (20, -20) lies below the world's y range of 0..100, yet the drawable is still
      // placed with its top-left corner there.
      e.Down(20, -20);
      e.Up(20, -20);
      EXPECT_EQ(asked, 1);
      EXPECT_FALSE(e.Control->Creating());
      // When the handler refuses, no drawable is added and no update is left open.
      if (!answer) {
        EXPECT_TRUE(e.Control->Drawables().empty());
        EXPECT_EQ(e.Control->UpdateDepth(), 0);
        continue;
      }
      ASSERT_EQ(e.Control->Drawables().size(), 1u);
      TDrawable* d = e.Control->Drawables()[0];
      EXPECT_EQ(d->GetPoint(0), (TDoublePoint{20, -20})) << "the top-left corner at the pointer";
      // Only the low 24 bits of the pen colour are compared.
      EXPECT_EQ(d->PenColor() & 0xFFFFFF, 0x0000C0u);
      if (auto* text = dynamic_cast<TText*>(d)) {
        EXPECT_EQ(text->Text(), u"Zażółć");
        EXPECT_EQ(text->Weight(), 700);
        EXPECT_TRUE(text->Underline());
        // The second point lies right of the first, which shows the box was widened to fit the
        // text.
        EXPECT_GT(text->GetPoint(1).X, 20) << "fitted to its text";
      } else {
        auto* formula = dynamic_cast<TFormula*>(d);
        ASSERT_NE(formula, nullptr);
        EXPECT_EQ(formula->FormulaText(), u"a^2 + b^2");
        // More than two members shows that the formula text was parsed and laid out.
        EXPECT_GT(formula->MemberList().size(), 2u) << "laid out";
      }
      e.Control->Undo();
      EXPECT_TRUE(e.Control->Drawables().empty());
    }
  }
  TEditor e;
  e.Tool = gtRichText;
  // Rich text takes its frame from a press, a move and a second press; Esc is sent only if the
  // creation is still open afterwards.
  e.Down(10, -10);
  e.Move(80, -40);
  e.Down(80, -40);
  if (e.Control->Creating()) e.Key(VK_ESCAPE);
  ASSERT_EQ(e.Control->Drawables().size(), 1u);
  EXPECT_EQ(e.Control->Drawables()[0]->ClassName(), "TDRichText");
  EXPECT_EQ(e.Control->Drawables()[0]->GetPoint(0), (TDoublePoint{10, -10}));
  // A formula added without text gets the sample text checked below, already laid out.
  TFormula* sample = e.Control->AddFormula();
  EXPECT_EQ(sample->FormulaText(), u"m_0 = E_0/c^2");
  EXPECT_GT(sample->MemberList().size(), 2u);
}

// ---- Repaints.

TEST(GraphControlRepaint, ChangesInsideOneUpdateRenderOnce) {
  TEditor e;
  const int start = e.Control->RenderCount();
  e.Control->Redraw();
  EXPECT_EQ(e.Control->RenderCount(), start + 1) << "outside an update a request renders at once";
  // The outer update opens with a caption, and every Redraw inside it is held back.
  ASSERT_TRUE(e.Control->BeginUpdate("Wiele"_cp, true));
  for (int i = 0; i < 50; ++i) {
    TRectangle* r = e.Control->AddRectangle();
    r->SetCorners(2 * i, 10, 2 * i + 30, 40);
    r->SetFillColor(0x0000FF);
    r->SetPenWidth(0);
    r->MoveBy(1, 1);
    e.Control->Redraw();
  }
  // The inner update is nested, so its EndUpdate must not render while the outer one is still
  // open.
  e.Control->BeginUpdate("", false);
  e.Control->Redraw();
  e.Control->EndUpdate();
  EXPECT_EQ(e.Control->RenderCount(), start + 1) << "nothing rendered inside the update";
  // Ending the outermost update renders exactly once for all 50 additions.
  e.Control->EndUpdate();
  EXPECT_EQ(e.Control->RenderCount(), start + 2) << "one render when the outermost update ends";
  // What the caller sees afterwards: the drawing as it stands.
  TBitmap* view = e.Control->View().Bitmap();
  ASSERT_NE(view, nullptr);
  // The control is 100 pixels high with y up, so row 70 is y 30. For example, i = 10 spans x
  // 21..51 and y 11..41 after its move by (1, 1), which covers x 50. Pen width 0 keeps outlines
  // off the checked pixel.
  EXPECT_EQ(PixelAt(*view, 50, 70), (TBgra{0, 0, 255, 255})) << "inside the rectangles (row 70 is y 30)";
  // No rectangle reaches past x 129, and (190, 10) is at y 90, so only the background is there.
  EXPECT_EQ(PixelAt(*view, 190, 10), (TBgra{0xC0, 0xC0, 0xC0, 255})) << "the background";
  // Undo of the whole update is one step and one render.
  const int beforeUndo = e.Control->RenderCount();
  // The whole update is one step, so a single Undo removes all 50 rectangles and renders once.
  e.Control->Undo();
  EXPECT_TRUE(e.Control->Drawables().empty());
  EXPECT_EQ(e.Control->RenderCount(), beforeUndo + 1);
}

// A drawable that fails to draw is left out, counted and logged; the
// drawables after it are painted.
TEST(GraphControlRepaint, ADrawableThatCannotDrawIsCountedAndTheRestPainted) {
  TEditor e;
  e.Rect(10, 10, 60, 60, 0x0000FF);
  auto* failing = new TFailingRectangle;
  failing->SetCorners(70, 10, 90, 60);
  e.Control->AddDrawable(failing);
  e.Rect(100, 10, 150, 60, 0x00FF00);
  // Both counters are global, so only their increase during this Redraw is checked.
  const int failures = DrawFailureCount();
  const int logged = CaughtErrorCount();
  e.Control->Redraw();
  EXPECT_EQ(DrawFailureCount(), failures + 1);
  EXPECT_EQ(CaughtErrorCount(), logged + 1);
  // The logged line names the class the drawable reports, here a plain rectangle.
  EXPECT_EQ(LastCaughtErrorLine(), "Drawing a TRectangle: Out of system resources");
  // The failing rectangle is not counted among those drawn, which leaves the two on either side.
  EXPECT_EQ(e.Control->LastRenderDrawn(), 2);
  TBitmap* view = e.Control->View().Bitmap();
  ASSERT_NE(view, nullptr);
  // The point (35, 65) is at y 35, inside the first rectangle.
  EXPECT_EQ(PixelAt(*view, 35, 65), (TBgra{0, 0, 255, 255})) << "the rectangle before it";
  // The point (125, 65) is at y 35, inside the third rectangle.
  EXPECT_EQ(PixelAt(*view, 125, 65), (TBgra{0, 255, 0, 255})) << "the rectangle after it";
}

TEST(GraphControlRepaint, DragStepsDrawOnlyWhatMovesAndMatchAFullRepaint) {
  TEditor e;
  // Small rectangles around a big one (index 20), none with a grip near the
  // press point or covering it, so that the press takes the big one.
  const TDoublePoint press{100, 50};
  TRectangle* moving = nullptr;
  int count = 0;
  // Rectangle i is 18 by 14 at x0 = 37i mod 180 and y0 = 23i mod 80. Any rectangle whose box,
  // widened by 12, holds the press point is skipped. The big one is inserted when count reaches
  // 20, so it sits at index 20, and count ends as the total in the drawing.
  for (int i = 0; i < 80; ++i) {
    if (count == 20 && !moving) {
      moving = e.Rect(70, 20, 130, 80, 0x3060C0);
      ++count;
    }
    const double x0 = (i * 37) % 180, y0 = (i * 23) % 80, x1 = x0 + 18, y1 = y0 + 14;
    if (x0 - 12 < press.X && press.X < x1 + 12 && y0 - 12 < press.Y && press.Y < y1 + 12) continue;
    TRectangle* r = e.Rect(x0, y0, x1, y1, 0x102030 * (i % 5) + 0x405060);
    r->SetPenColor(0x050505 * (i % 30));
    ++count;
  }
  ASSERT_NE(moving, nullptr);
  e.Control->Selection().Select(moving, false);
  // A full render first gives the drag steps a complete picture to update.
  e.Control->Redraw();
  e.Down(press.X, press.Y);
  ASSERT_EQ(e.Control->Selection().EditState, esMoving);
  for (int step = 1; step <= 6; ++step) {
    e.Move(press.X + 3 * step, press.Y - 2 * step);
    // From the second step on, each render must draw fewer than count - 20 drawables, so only
    // those near the moving rectangle are drawn.
    if (step > 1) EXPECT_LT(e.Control->LastRenderDrawn(), count - 20) << "step " << step;
  }
  TBitmap* view = e.Control->View().Bitmap();
  ASSERT_NE(view, nullptr);
  // The view is copied pixel by pixel because the next render overwrites it.
  TBitmap stepped(view->Width(), view->Height(), TPixelFormat::pf32bit);
  stepped.Recreate(view->Width(), view->Height(), true);
  for (int y = 0; y < view->Height(); ++y)
    for (int x = 0; x < view->Width(); ++x) SetPixel(stepped, x, y, PixelAt(*view, x, y));
  // The same moment drawn whole, once the gesture is over (grips and all).
  e.Up(press.X + 18, press.Y - 12);
  EXPECT_EQ(moving->Points(), RectPoints(88, 8, 148, 68));
  e.Control->Redraw();
  // A plain Redraw draws every drawable.
  EXPECT_EQ(e.Control->LastRenderDrawn(), count);
  int worst = 0, differing = 0;
  for (int y = 0; y < view->Height(); ++y)
    for (int x = 0; x < view->Width(); ++x) {
      const TBgra a = PixelAt(stepped, x, y), b = PixelAt(*view, x, y);
      // The largest channel difference per pixel is kept; at most 2 is allowed, and the differing
      // pixels are only counted for the message.
      const int d = std::max({std::abs(a.B - b.B), std::abs(a.G - b.G), std::abs(a.R - b.R)});
      worst = std::max(worst, d);
      if (d > 0) ++differing;
    }
  EXPECT_LE(worst, 2) << differing << " pixels differ";
}

// ---- Small rules of the view and the status.

TEST(GraphControlView, BoundsZoomAndStatus) {
  TWinControl parent(nullptr);
  auto* control = new TGraphControl(&parent);
  control->SetParent(&parent);
  control->SetBounds(0, 0, 100, 50);
  // A new control's world equals its 100 by 50 pixel bounds.
  EXPECT_EQ(control->View().World(), (TDoubleRect{0, 0, 100, 50}));
  // Zoom(100) doubles the world to 200 by 100 about the same centre (50, 25), and Zoom(-50) halves
  // it back.
  control->Zoom(100);
  EXPECT_EQ(control->View().World(), (TDoubleRect{-50, -25, 150, 75}));
  control->Zoom(-50);
  EXPECT_EQ(control->View().World(), (TDoubleRect{0, 0, 100, 50}));

  TRectangle* r = control->AddRectangle();
  // The selection is 10.7 by 3.2 with no pen, and the status shows it rounded to 11 and 3.
  r->SetCorners(0, 0, 10.7, 3.2);
  r->SetPenWidth(0);
  int changes = 0;
  control->OnStatusChange = [&](TGraphControl&) { ++changes; };
  control->Selection().Select(r, false);
  control->Selection().Refresh();
  EXPECT_GT(changes, 0);
  EXPECT_EQ(control->StatusText().substr(0, std::string("Wymiary obrazu zaznaczenia: 11 ; 3").size()),
            "Wymiary obrazu zaznaczenia: 11 ; 3");
  EXPECT_NE(control->StatusText().find("Wymiary prostok"), std::string::npos) << control->StatusText();

  // Without a parent nothing renders.
  TGraphControl orphan(nullptr);
  orphan.SetBounds(0, 0, 10, 10);
  const int renders = orphan.RenderCount();
  orphan.Redraw();
  EXPECT_EQ(orphan.RenderCount(), renders);
}

// ---- The stored drawing.

namespace {

// The control's drawing as stored.
std::string StoredDrawing(TGraphControl& control) { return Stored(control.Drawables()); }

// The bytes go into a memory stream that is rewound so the reader starts at the beginning. The
// graphics classes are registered before ReadDrawing so their stored names can be built. The
// stream is declared before odb, so it outlives it.
void ReadStored(TGraphControl& control, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&stream, false);
  RegisterGraphicsClasses(odb);
  control.ReadDrawing(odb);
}

}  // namespace

TEST(GraphControlStoredForm, DrawingRoundTripsWithItsIDsAndDamageChangesNothing) {
  TEditor a;
  a.Rect(10, 10, 50, 40);
  TRectangle* gone = a.Rect(20, 20, 30, 30);
  a.Rect(60, 10, 90, 80, 0x00FF00)->SetPenWidth(3);
  // The three rectangles got IDs 0, 1 and 2, and removing the middle one leaves 0 and 2.
  a.Control->RemoveDrawable(*gone);  // IDs 0 and 2 stay
  const std::string bytes = StoredDrawing(*a.Control);

  TEditor b;
  b.Rect(0, 0, 5, 5);
  // Reading replaces b's own rectangle, so only the two stored ones remain.
  ReadStored(*b.Control, bytes);
  ASSERT_EQ(b.Control->Drawables().size(), 2u);
  EXPECT_EQ(b.Control->Drawables()[0]->ID(), 0);
  EXPECT_EQ(b.Control->Drawables()[1]->ID(), 2);
  // Storing again gives the same bytes, so IDs, order and pen width all came through.
  EXPECT_EQ(StoredDrawing(*b.Control), bytes);
  EXPECT_FALSE(b.Control->Modified());
  // The next ID follows the highest stored one, 2, not the number of drawables.
  EXPECT_EQ(b.Control->AddRectangle()->ID(), 3) << "new IDs follow the stored ones";

  // Each cut stream, one byte short, half the length or 3 bytes, must throw EODBError and leave
  // c's drawing as it was, with the same object.
  for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{3}}) {
    TEditor c;
    TRectangle* kept = c.Rect(1, 1, 9, 9);
    EXPECT_THROW(ReadStored(*c.Control, bytes.substr(0, cut)), EODBError) << cut;
    ASSERT_EQ(c.Control->Drawables().size(), 1u);
    EXPECT_EQ(c.Control->Drawables()[0], kept);
  }
}

// ---- Exports of the whole drawing.

TEST(GraphControlExports, OutsideReadersAcceptTheWholeDrawing) {
  THostFolder folder("vt-graph-export");
  TEditor e;
  e.Rect(10, 10, 60, 40, 0x0000FF);
  // Only the second rectangle gets a layer name, and the DXF check expects the first on layer 0.
  e.Rect(80, 20, 150, 90, 0x00FF00)->ExportLayer = "ramki";
  e.Control->SetExportNamePrefix("r");

  WriteTestFile(folder.Windows + u"\\d.svg", e.Control->SvgDocument());
  // Python parses the SVG and prints its path count, width and height. The converter then renders
  // it to PNG, and because of && that happens only if parsing succeeded.
  const TProgramRun svg = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;r=E.parse(sys.argv[1]).getroot();"
              "n='{http://www.w3.org/2000/svg}';print(len(r.findall('.//'+n+'path')),r.get('width'),r.get('height'))\" " +
                  folder.Unix + "/d.svg && /usr/bin/rsvg-convert -o " + folder.Unix + "/d.png " + folder.Unix + "/d.svg");
  EXPECT_EQ(svg.ExitCode, 0) << svg.Errors;
  // Only the count of two paths is checked, not the size.
  EXPECT_EQ(svg.Output.substr(0, 2), "2 ") << svg.Output;
  // Bytes 1..3 of a PNG file's signature spell PNG.
  EXPECT_EQ(ReadTestFile(folder.Windows + u"\\d.png").substr(1, 3), "PNG");

  WriteTestFile(folder.Windows + u"\\d.dxf", e.Control->DxfDocument());
  const TProgramRun dxf = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,ezdxf;d=ezdxf.readfile(sys.argv[1]);"
              "print(';'.join(e.dxftype()+','+e.dxf.layer for e in d.modelspace()))\" " +
                  folder.Unix + "/d.dxf");
  EXPECT_EQ(dxf.ExitCode, 0) << dxf.Errors;
  // The DXF holds one LWPOLYLINE per rectangle, in drawing order, each with its layer.
  EXPECT_EQ(dxf.Output, "LWPOLYLINE,0;LWPOLYLINE,ramki\n") << dxf.Errors;

  WriteTestFile(folder.Windows + u"\\d.html", e.Control->HtmlDocument(folder.Windows, "Rysunek"));
  // Headless Chromium loads the page and prints its DOM after scripts have run.
  const TProgramRun page = RunHostCommand(
      folder, "/usr/bin/chromium --no-sandbox --disable-gpu --headless=new --enable-logging=stderr --v=0 "
              "--user-data-dir=" + folder.Unix + "/profile --dump-dom file://" + folder.Unix + "/d.html");
  EXPECT_EQ(page.ExitCode, 0) << page.Errors;
  // Two elements with images of their own (the SVG export took names 0 and 1).
  EXPECT_NE(page.Output.find("<div id=\"dr_2\""), std::string::npos) << page.Output;
  EXPECT_NE(page.Output.find("<div id=\"dr_3\""), std::string::npos) << page.Output;
  // Each element's image file must exist with a PNG signature.
  for (const char16_t* image : {u"\\r_2.png", u"\\r_3.png"})
    EXPECT_EQ(ReadTestFile(folder.Windows + image).substr(1, 3), "PNG") << Utf8(image);
  // Chromium's log must show no uncaught script error.
  EXPECT_EQ(page.Errors.find("Uncaught"), std::string::npos) << page.Errors;
}
