// The toolkit's start and the forms of the system: every class of the
// toolkit registered for streams, the form layouts read from the
// executable's resources (GCFormResources.h) and the colour schemes made.
// Windows of the application are made through GCCreateForm: created,
// translated, given the toolkit's window chrome when asked, tab order by
// position.
#pragma once

#include <windows.h>

#include <string>
#include <type_traits>

#include "GCFormResources.h"
#include "classlib/TApplication.h"
#include "classlib/TForm.h"

class TGCForm;

// Registers the toolkit's classes and forms for component streams (layouts
// name them by class).
void RegisterGCClasses();

// The unit's start: the classes registered, the reader installed and the colour-scheme list made.
// Its end: the reader taken out and the list freed (the chrome template goes
// with the last hooked form). Both may run more than once.
void InitializeGCCommonForm();
void FinalizeGCCommonForm();

// The chrome template itself, made directly with no owner: neither the main
// window nor owned by the application.
TGCForm* CreateGCFormTemplate();
// What GCCreateForm does after the form is made: TranslateControls, the
// chrome when asked (ApplyGCChrome), the tab order by position.
void FinishGCForm(TForm* form, bool applyChrome);

// Creates one window of the application: the application makes the form
// (the first becomes the main window) and stores it in the reference, then
// FinishGCForm. A layout that cannot be read raises out of here (the
// reference is left as it was).
template <class T>
void GCCreateForm(T*& reference, bool applyChrome) {
  if constexpr (std::is_same_v<T, TGCForm>) {
    reference = CreateGCFormTemplate();
  } else {
    Application().CreateForm(reference);
    FinishGCForm(reference, applyChrome);
  }
}
