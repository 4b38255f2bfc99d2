// The class library's classes that streams may name, registered before the
// first look-up. Nothing calls into this file: it installs itself as the
// class list hook while the program starts, and the library's link options
// (--undefined of the flag below) keep it in every program that links the
// library.
#include "StandardClasses.h"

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

// Only the hook is installed here, while static objects are made; the
// classes themselves register at the first look-up (registering them this
// early would build TControl's class information too early).
extern "C" const bool VeltrimClassListInstalled = (SetClassListHook(RegisterClassLibraryClasses), true);
