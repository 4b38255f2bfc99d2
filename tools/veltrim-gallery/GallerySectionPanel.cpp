// The gallery's panels, scroll bars and progress bars (x 770..1230,
// y 8..330): a group box, a long scroll box of 40 rows (ScrolledPanel), a
// flowing panel, a progress bar (Progress), a marquee band and a scroll bar
// of its own. Scrolling is logged:
//   scroll ScrolledPanel POSITION TOP-OF-FIRST-ROW MAX PAGESIZE
//   scroll StandaloneBar POSITION
#include <cmath>
#include <string>

#include "GalleryForm.h"
#include "controls/TGCButton.h"
#include "controls/TGCLabel.h"
#include "controls/TGCPanel.h"
#include "controls/TGCProgressBar.h"
#include "controls/TGCScrollBar.h"
#include "core/Cp1250.h"
#include "common/Win32Text.h"

namespace {

std::u16string Text(const std::string& cp1250) { return AnsiToWide(cp1250); }

std::string Whole(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

// A scroll box that logs where it scrolled to.
class TLoggedPanel : public TGCPanel {
public:
  // Made by the gallery form, its owner.
  explicit TLoggedPanel(TComponent* owner) : TGCPanel(owner), FForm(*static_cast<TGalleryForm*>(owner)) {}
  void ScrollChildren(TGCScrollBar* sender, double delta) override {
    TGCPanel::ScrollChildren(sender, delta);
    if (sender != VerticalBar() || OrderedChildren().empty()) return;
    FForm.Log("scroll " + Name() + " " + Whole(sender->Position()) + " " +
              std::to_string(OrderedChildren().front()->Top()) + " " + Whole(sender->Max()) + " " +
              Whole(sender->PageSize()));
  }

private:
  TGalleryForm& FForm;
};

template <class T>
T* Inside(TGalleryForm& form, TWinControl* parent, const std::string& name, int left, int top, int width, int height) {
  T* control = new T(&form);
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

}  // namespace

void AddPanelSection(TGalleryForm& form) {
  form.Header("PanelHeader", 770, 8, "Panele i paski"_cp);

  // A group box with a line of text.
  auto* group = form.Add<TGCPanel>("GroupPanel", 770, 32, 220, 80);
  group->SetCaption(Text("Grupa ustawień"_cp));
  group->SetGroupBox(true);
  auto* inside = Inside<TGCLabel>(form, group, "GroupText", 12, 30, 190, 20);
  inside->SetCaption(Text("Zawartość grupy"_cp));

  // Rows flowing left to right (buttons that take no focus).
  auto* flow = form.Add<TGCPanel>("FlowPanel", 770, 122, 220, 70);
  flow->Padding().SetLeft(4);
  flow->Padding().SetTop(4);
  flow->Padding().SetRight(4);
  for (int i = 0; i < 7; ++i) {
    auto* b = Inside<TGCButton>(form, flow, "Flow" + std::to_string(i), 0, 0, 40 + (i % 3) * 10, 22);
    b->SetTabStop(false);
    b->SetWideCaption(Text(std::to_string(i + 1)));
    b->SetAlignWithMargins(true);
    b->Margins().SetLeft(2);
    b->Margins().SetRight(2);
    b->Margins().SetTop(2);
    b->Margins().SetBottom(2);
  }
  flow->SetFlowPanel(true);

  // The progress bar at 40 of 100, and a marquee band a few steps along.
  auto* progress = form.Add<TGCProgressBar>("Progress", 770, 230, 220, 18);
  progress->SetMax(100);
  progress->SetPosition(40);
  auto* marquee = form.Add<TGCProgressBar>("Marquee", 770, 258, 220, 18);
  for (int i = 0; i < 8; ++i) marquee->SetMarquee(true);

  // A scroll bar of its own.
  auto* bar = form.Add<TGCScrollBar>("StandaloneBar", 770, 296, 220, 15);
  bar->SetKind(TScrollBarKind::sbHorizontal);
  bar->SetBounds(770, 296, 220, 15);
  bar->SetMax(100);
  bar->SetPageSize(20);
  bar->OnChange = [&form](TGCScrollBar* sender, double) {
    form.Log("scroll StandaloneBar " + Whole(sender->Position()));
  };

  // The long scroll box: 40 rows of 20 pixels, 24 apart, narrower than the
  // panel so that its background shows beside them for panning.
  auto* scrolled = form.Add<TLoggedPanel>("ScrolledPanel", 1000, 32, 230, 280);
  for (int i = 0; i < 40; ++i) {
    auto* row = Inside<TGCLabel>(form, scrolled, "Row" + std::to_string(i), 4, 4 + i * 24, 150, 20);
    row->SetCaption(Text("Wiersz "_cp + std::to_string(i + 1)));
  }
  scrolled->SetScrollBox(true);
}
