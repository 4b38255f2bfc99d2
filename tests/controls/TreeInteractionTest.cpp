// The tree view's press, drag, resize and rename machine without a window:
// each row of the table is a sequence of steps from idle and what the
// machine is in and reports after them.
#include <string>
#include <vector>

#include "VeltrimTest.h"
#include "controls/treeview/TreeInteraction.h"

namespace {

using TState = TTreeInteraction::TState;
using TMove = TTreeInteraction::TMove;

constexpr uint32_t DoubleClick = 500;

// Steps: "hover N", "text T" (press on a node's text at time T),
// "selected T" (on the selected node's text), "readonly T" (on the selected
// node of a read-only tree), "off T" (a press on no text), "move X Y",
// "begin" (the tree began the drag), "release", "double T", "gone",
// "cancel", "timer". Each step's outcome is appended to the log.
std::string RunSteps(TTreeInteraction& m, const std::vector<std::string>& steps) {
  std::string log;
  for (const std::string& step : steps) {
    const auto space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
    if (verb == "hover") {
      m.Hover(std::stoi(rest));
    } else if (verb == "text" || verb == "selected" || verb == "readonly" || verb == "off") {
      m.Press(static_cast<uint32_t>(std::stoul(rest)), DoubleClick, verb != "off", verb == "selected" || verb == "readonly",
              verb != "readonly", 10, 10);
    } else if (verb == "move") {
      const auto s = rest.find(' ');
      const TMove move = m.Move(std::stod(rest.substr(0, s)), std::stod(rest.substr(s + 1)));
      const char* names[] = {"hover", "resize", "start", "drag", "nothing"};
      log += std::string(names[static_cast<int>(move)]) + " ";
    } else if (verb == "begin") {
      m.BeginDrag();
    } else if (verb == "release") {
      const char* names[] = {"idle", "resizing", "pressed", "pending", "dragging"};
      log += std::string("ended-") + names[static_cast<int>(m.Release())] + " ";
    } else if (verb == "double") {
      m.DoubleClick(static_cast<uint32_t>(std::stoul(rest)));
    } else if (verb == "gone") {
      m.NodeGone();
    } else if (verb == "cancel") {
      m.CancelDrag();
    } else if (verb == "timer") {
      log += m.RenameDue() ? "rename " : "no-rename ";
    }
  }
  return log;
}

}  // namespace

TEST(TreeInteraction, StepsFromIdleEndWhereTheTableSays) {
  struct TCase {
    std::vector<std::string> Steps;
    std::string Log;
    TState State;
    bool Waiting;
  };
  const std::vector<TCase> cases = {
      // A click on a node's text.
      {{"text 1000", "release"}, "ended-pressed ", TState::Idle, false},
      // A second click on the selected node, slower than a double-click,
      // waits for the rename; the timer starts it once.
      {{"text 1000", "release", "selected 1600", "release"}, "ended-pressed ended-pending ", TState::Idle, true},
      {{"text 1000", "release", "selected 1600", "release", "timer", "timer"},
       "ended-pressed ended-pending rename no-rename ", TState::Idle, false},
      // Exactly the double-click time is not slower; a quick one neither.
      {{"text 1000", "release", "selected 1500", "release", "timer"}, "ended-pressed ended-pressed no-rename ",
       TState::Idle, false},
      {{"text 1000", "release", "selected 1100", "release"}, "ended-pressed ended-pressed ", TState::Idle, false},
      // A read-only tree renames nothing.
      {{"text 1000", "release", "readonly 2000", "release"}, "ended-pressed ended-pressed ", TState::Idle, false},
      // A press on no text counts for the speed of the next.
      {{"off 1000", "selected 1200", "release"}, "ended-pressed ", TState::Idle, false},
      {{"off 1000", "selected 2000", "release"}, "ended-pending ", TState::Idle, true},
      // A double-click calls the waiting rename off.
      {{"selected 1000", "release", "double 1100", "timer"}, "ended-pending no-rename ", TState::Idle, false},
      // A move inside the pixel of the press is nothing; out of it a drag
      // starts (the tree begins it), then goes on until the release.
      {{"text 1000", "move 10.5 9.5"}, "nothing ", TState::Pressed, false},
      {{"text 1000", "move 11 10", "begin", "move 30 40", "release"}, "start drag ended-dragging ", TState::Idle,
       false},
      // A drag from a slow second click renames nothing.
      {{"selected 1000", "move 10 20", "begin", "release", "timer"}, "start ended-dragging no-rename ", TState::Idle,
       false},
      // The drag's node went: idle, and the release ends nothing.
      {{"text 1000", "move 20 20", "begin", "cancel", "release"}, "start ended-idle ", TState::Idle, false},
      {{"text 1000", "gone", "move 20 20", "release"}, "hover ended-idle ", TState::Idle, false},
      // A press at a divider resizes until the release.
      {{"hover 1", "text 1000", "move 50 10", "release", "move 50 10"}, "resize ended-resizing hover ", TState::Idle,
       false},
      {{"hover 1", "hover -1", "text 1000"}, "", TState::Pressed, false},
      // While held, the hover changes no divider.
      {{"text 1000", "hover 1", "move 10 10"}, "nothing ", TState::Pressed, false},
  };
  for (const TCase& c : cases) {
    TTreeInteraction m;
    std::string joined;
    for (const std::string& s : c.Steps) joined += s + "; ";
    EXPECT_EQ(RunSteps(m, c.Steps), c.Log) << joined;
    EXPECT_EQ(m.State(), c.State) << joined;
    EXPECT_EQ(m.RenameWaiting(), c.Waiting) << joined;
  }
}

TEST(TreeInteraction, TheDividerIsKeptWhileResizingAndDroppedAtTheRelease) {
  TTreeInteraction m;
  m.Hover(2);
  EXPECT_EQ(m.Divider(), 2);
  m.Press(1000, DoubleClick, true, false, true, 5, 5);
  EXPECT_EQ(m.State(), TState::Resizing);
  EXPECT_FALSE(m.HoldsNode());
  m.Hover(0);
  EXPECT_EQ(m.Divider(), 2);
  m.Release();
  EXPECT_EQ(m.Divider(), -1);
}
