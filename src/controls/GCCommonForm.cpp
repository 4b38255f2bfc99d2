#include "GCCommonForm.h"

#include "GCColors.h"
#include "TBF.h"
#include "TCF.h"
#include "TGCArrowButton.h"
#include "TGCButton.h"
#include "TGCCheckBox.h"
#include "TGCComboBox.h"
#include "TGCForm.h"
#include "TGCLabel.h"
#include "TGCPanel.h"
#include "TGCProgressBar.h"
#include "TGCRadioButton.h"
#include "TGCScrollBar.h"
#include "TGCTreeView.h"
#include "classlib/ControlHelpers.h"
#include "common/Translation.h"

// The one place where the toolkit's classes are registered for streams (at
// run time: registering while static objects are made built TControl's
// class information too early). One line per class.
void RegisterGCClasses() {
  TGCButton::StaticClass();
  TGCArrowButton::StaticClass();
  TGCLabel::StaticClass();
  TGCCheckBox::StaticClass();
  TGCRadioButton::StaticClass();
  TGCPanel::StaticClass();
  TGCScrollBar::StaticClass();
  TGCProgressBar::StaticClass();
  TGCTreeView::StaticClass();
  RegisterGCEditClasses();
  TGCForm::StaticClass();
  TBF::StaticClass();
  TCF::StaticClass();
}

void InitializeGCCommonForm() {
  RegisterGCClasses();
  InstallFormResourceReader();
  CreateGCColorSchemes();
}

void FinalizeGCCommonForm() {
  RemoveFormResourceReader();
  FreeGCColorSchemes();
}

TGCForm* CreateGCFormTemplate() { return TForm::Create<TGCForm>(nullptr); }

void FinishGCForm(TForm* form, bool applyChrome) {
  if (!form) return;
  TranslateControls(form);
  if (applyChrome) ApplyGCChrome(form);
  SetTabOrderByPosition(form);
}
