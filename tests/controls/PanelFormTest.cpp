// Panels, progress bars and scroll bars read from a form resource: every
// class and published property a layout names arrives, the children in the
// stream's order.
#include <memory>

#include "VeltrimTest.h"
#include "classlib/TForm.h"
#include "controls/GCCommonForm.h"
#include "controls/TGCPanel.h"
#include "controls/TGCProgressBar.h"
#include "controls/TGCScrollBar.h"

namespace {

// A form whose fields are published by name, so that components read from the form's resource can
// be stored in them.
class TPanelTestForm : public TForm {
public:
  explicit TPanelTestForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
  TGCPanel* Group = nullptr;
  TGCPanel* First = nullptr;
  TGCPanel* Second = nullptr;
  TGCProgressBar* Progress = nullptr;
  TGCScrollBar* Bar = nullptr;
  TGCScrollBar* Wide = nullptr;
};
// Each field is registered under its own name. A field stays null unless the stream gives a
// component of that name.
VELTRIM_CLASS_INFO_IMPL(TPanelTestForm, TForm, [](TPublisher<TPanelTestForm>& p) {
  p.Field("Group", &TPanelTestForm::Group);
  p.Field("First", &TPanelTestForm::First);
  p.Field("Second", &TPanelTestForm::Second);
  p.Field("Progress", &TPanelTestForm::Progress);
  p.Field("Bar", &TPanelTestForm::Bar);
  p.Field("Wide", &TPanelTestForm::Wide);
})

}  // namespace

// The classes are registered and the reader is installed before Create, and the reader is removed
// right after it, so only this form is read through it.
TEST(PanelForms, EveryClassAndPropertyComesFromTheResource) {
  RegisterGCClasses();
  InstallFormResourceReader();
  std::unique_ptr<TPanelTestForm> form(TForm::Create<TPanelTestForm>(nullptr));
  RemoveFormResourceReader();
  // These are ASSERTs because every check below dereferences these fields.
  ASSERT_NE(form->Group, nullptr);
  ASSERT_NE(form->First, nullptr);
  ASSERT_NE(form->Second, nullptr);
  ASSERT_NE(form->Progress, nullptr);
  ASSERT_NE(form->Bar, nullptr);
  ASSERT_NE(form->Wide, nullptr);

  TGCPanel& g = *form->Group;
  // The caption has non-ASCII letters, so this checks that the streamed text arrives intact as
  // UTF-16.
  EXPECT_EQ(g.Caption(), u"Grupa – żółw");
  EXPECT_TRUE(g.GroupBox());
  EXPECT_TRUE(g.ScrollBox());
  EXPECT_FALSE(g.Pannable());
  EXPECT_TRUE(g.FlowPanel());
  EXPECT_EQ(g.FlowPanelAlignment(), taCenter);
  EXPECT_EQ(g.Borders(), static_cast<TGCBorders>(bkLeft | bkBottom));
  // The stream's order is the panel's order; the flow puts them in one row.
  EXPECT_EQ(g.OrderedChildren(), (std::vector<TControl*>{form->Second, form->First}));
  EXPECT_EQ(form->Second->Top(), form->First->Top());

  EXPECT_EQ(form->Progress->Max(), 40);
  EXPECT_EQ(form->Progress->Position(), 10);
  EXPECT_FALSE(form->Progress->Marquee());

  EXPECT_EQ(form->Bar->Kind(), TScrollBarKind::sbVertical);
  // A vertical bar's width and a horizontal bar's height come out as 15, as they do for bars made
  // in code.
  EXPECT_EQ(form->Bar->Width(), 15);
  EXPECT_EQ(form->Bar->Max(), 120);
  EXPECT_EQ(form->Bar->PageSize(), 50);
  EXPECT_EQ(form->Bar->Position(), 30);
  EXPECT_EQ(form->Wide->Kind(), TScrollBarKind::sbHorizontal);
  EXPECT_EQ(form->Wide->Height(), 15);
  EXPECT_EQ(form->Wide->Borders(), static_cast<TGCBorders>(bkTop));
  // Defaults of a panel made in code.
  TGCPanel plain(nullptr);
  // This panel is made with no owner and no stream. Its defaults are the opposite of what the
  // streamed Group set: pannable, all borders, and no scroll box, flow or group box.
  EXPECT_TRUE(plain.Pannable());
  EXPECT_EQ(plain.Borders(), GCAllBorders);
  EXPECT_FALSE(plain.ScrollBox() || plain.FlowPanel() || plain.GroupBox());
}
