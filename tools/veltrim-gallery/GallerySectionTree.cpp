// The tree views: "BigTree", ten thousand nodes in two columns with check
// boxes, editable in place and dragged, logging what happens:
//   select TEXT | expand TEXT 1|0 | checkbox TEXT 1|0 | renamed OLD NEW
//   drag TEXT X Y | enddrag X Y
// (texts in UTF-8, positions in the tree's pixels).
#include <string>

#include "GalleryForm.h"
#include "common/Win32Text.h"
#include "controls/TGCCheckBox.h"
#include "controls/TGCTreeView.h"
#include "common/Translation.h"

namespace {

// Wraps WideToUtf8 so that each log line below puts node texts into UTF-8.
std::string Utf8(const std::u16string& text) { return WideToUtf8(text); }

}  // namespace

void AddTreeSection(TGalleryForm& form) {
  form.Header("TreeHeader", 770, 340, "Drzewo");
  auto* tree = form.Add<TGCTreeView>("BigTree", 770, 362, 460, 316);
  tree->SetBorders(GCAllBorders);
  tree->SetCheckBoxes(true);
  tree->SetReadOnly(false);
  tree->SetColumnCount(2);
  tree->Columns().Items(0)->SetText(AnsiToWide(TranslateText("Nazwa")));
  tree->Columns().Items(0)->SetWidth(300);
  tree->Columns().Items(1)->SetText(AnsiToWide(TranslateText("Numer")));
  tree->Columns().Items(1)->SetWidth(160);
  // 1 + 1111 groups of 8 elements: 10,000 nodes.
  tree->BeginUpdate();
  // The root shows "0" in the second column. Groups and elements then share one running number, in
  // the order they are added. For example, Grupa 1 gets 1 and its elements get 2 to 9, then Grupa
  // 2 gets 10. The last element gets 1111 × 9 = 9999.
  TGCTreeNode* root = tree->AddNode(nullptr, u"Wszystko");
  root->SetNodeText(1, u"0");
  int number = 1;
  for (int g = 1; g <= 1111; ++g) {
    const std::u16string name = AnsiToWide("Grupa " + std::to_string(g));
    TGCTreeNode* group = tree->AddNode(root, name);
    group->SetNodeText(1, AnsiToWide(std::to_string(number++)));
    for (int e = 1; e <= 8; ++e) {
      TGCTreeNode* element = tree->AddNode(group, AnsiToWide("Element " + std::to_string(g) + "." + std::to_string(e)));
      element->SetNodeText(1, AnsiToWide(std::to_string(number++)));
    }
  }
  // The root is expanded before EndUpdate, so its 1111 groups are listed when the tree first
  // appears; the groups stay collapsed.
  root->SetExpanded(true);
  tree->EndUpdate();
  // The handlers keep the form and the tree as pointers after this function returns.
  TGalleryForm* f = &form;
  tree->OnChange = [f, tree](TObject*) {
    // A change that leaves no node selected logs nothing.
    if (TGCTreeNode* n = tree->Selected()) f->Log("select " + Utf8(n->NodeText(0)));
  };
  tree->OnExpandedChange = [f](TGCTreeView*, TGCTreeNode* n) {
    f->Log("expand " + Utf8(n->NodeText(0)) + (n->Expanded() ? " 1" : " 0"));
  };
  tree->OnCheckBoxClick = [f](TGCTreeView*, TGCTreeNode* n) {
    // A node without a check box logs 0, as an unchecked one does.
    f->Log("checkbox " + Utf8(n->NodeText(0)) + (n->CheckBox() && n->CheckBox()->Checked() ? " 1" : " 0"));
  };
  tree->OnEdited = [f, tree](TGCTreeView*, std::u16string& text) {
    // The old text is read from the selected node. With no selection it is empty, and the line
    // becomes "renamed  NEW" with two spaces.
    const std::u16string old = tree->Selected() ? tree->Selected()->NodeText(0) : std::u16string();
    f->Log("renamed " + Utf8(old) + " " + Utf8(text));
  };
  tree->OnDragOver = [f, tree](TGCControl*, int x, int y) {
    // With no selected node the text is empty, so the line carries two spaces before the position.
    f->Log("drag " + Utf8(tree->Selected() ? tree->Selected()->NodeText(0) : std::u16string()) + " " +
           std::to_string(x) + " " + std::to_string(y));
  };
  tree->OnEndDrag = [f, tree](TGCControl*, int x, int y) {
    std::string onto;
    // When a node is found, its text is added after the position; otherwise the line ends with the
    // position.
    if (TGCTreeNode* n = tree->NodeAtY(-y)) onto = " " + Utf8(n->NodeText(0));
    f->Log("enddrag " + std::to_string(x) + " " + std::to_string(y) + onto);
  };
}
