// Classes of the class library's tests: a painted box that records the
// control messages it gets, and the forms read from the test resources.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"
#include "classlib/TActionList.h"
#include "classlib/TCustomControl.h"
#include "classlib/TForm.h"
#include "classlib/TPngImageList.h"
#include "classlib/TPopupMenu.h"
#include "classlib/TTimer.h"

class TTestBox : public TCustomControl {
public:
  explicit TTestBox(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  std::u16string Label;
  double Ratio = 0;
  std::vector<std::string> Lines;
  // The control messages (CM_*) received, in order.
  std::vector<UINT> Notes;
  int CountOf(UINT msg) const;

  void WndProc(TMessage& message) override;

protected:
  void Paint() override;
};

class TStreamTestForm : public TForm {
public:
  explicit TStreamTestForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()

  TTestBox* TopBox = nullptr;
  TTestBox* LeftBox = nullptr;
  TTestBox* ClientBox = nullptr;
  TTestBox* InnerBox = nullptr;
  TPopupMenu* BoxMenu = nullptr;
  TMenuItem* OpenItem = nullptr;
  TMenuItem* CloseItem = nullptr;
  TTimer* Ticker = nullptr;
  TActionList* Actions = nullptr;
  TBrowseForFolder* BrowseAction = nullptr;
  TPngImageList* Images = nullptr;

  int Created = 0, BoxClicks = 0, MenuClicks = 0, Ticks = 0, Popups = 0;
  TObject* LastSender = nullptr;

  void FormCreate(TObject* sender);
  void BoxClick(TObject* sender);
  void MenuClick(TObject* sender);
  void MenuPopup(TObject* sender);
  void TickerTimer(TObject* sender);
};

class TShotForm : public TForm {
public:
  explicit TShotForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
  TTestBox* Header = nullptr;
  TTestBox* Body = nullptr;
};

// A box with UTF-16 texts whose caption the localisation translates (as
// the toolkit's labels and buttons are), pictures from a PNG collection
// named in its stream, and a record of its z-order moves.
class TIconBox : public TTestBox {
public:
  explicit TIconBox(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  TPngImageCollection* ImagesPng() const { return FImagesPng; }
  void SetImagesPng(TPngImageCollection* images);
  bool TranslatesCaption() const override { return true; }
  void SetZOrder(bool topMost) override;
  std::vector<bool> ZOrderMoves;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TPngImageCollection* FImagesPng = nullptr;
};

class TImagesTestForm : public TForm {
public:
  explicit TImagesTestForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
  TIconBox* IconBox = nullptr;
  TPngImageCollection* Icons = nullptr;
};

// A component written as a "TPF0" stream, and such bytes read into a
// component.
std::string Written(TComponent* root);
void ReadInto(TComponent* root, const std::string& bytes);
