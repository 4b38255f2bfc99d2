// The class library's classes that streams may name, registered before the
// first look-up.
#include "TActionList.h"
#include "TCustomControl.h"
#include "TForm.h"
#include "TOpenDialog.h"
#include "TPageControl.h"
#include "TPngImageList.h"
#include "TPopupMenu.h"
#include "TTimer.h"

void RegisterClassLibraryClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  TComponent::StaticClass();
  TControl::StaticClass();
  TWinControl::StaticClass();
  TCustomControl::StaticClass();
  TForm::StaticClass();
  TFont::StaticClass();
  TPen::StaticClass();
  TBrush::StaticClass();
  TSizeConstraints::StaticClass();
  TMargins::StaticClass();
  TPadding::StaticClass();
  TMenuItem::StaticClass();
  TPopupMenu::StaticClass();
  TTimer::StaticClass();
  TAction::StaticClass();
  TActionList::StaticClass();
  TBrowseForFolder::StaticClass();
  TOpenDialog::StaticClass();
  TPngImageList::StaticClass();
  TPngImageCollectionItems::StaticClass();
  TPngImageCollection::StaticClass();
  TPageControl::StaticClass();
  TTabSheet::StaticClass();
}
