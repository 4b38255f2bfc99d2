// The forms of the system: their layouts are stored as resources of the
// executable, compressed with the ODB stream's compressed block (or plain),
// and every form's class chain is read through the reader here, which the
// class library's form initialisation calls once it is installed. Windows
// of the application are made through GCCreateForm: created, translated,
// given the toolkit's window chrome when asked, tab order by position.
#pragma once

#include <windows.h>

#include <string>
#include <type_traits>

#include "classlib/TApplication.h"
#include "classlib/TForm.h"

class TClassInfo;
class TComponent;
class TGCForm;
class TStream;

// Reads a form layout from the stream: a plain component stream (it starts
// with "TPF0") or one compressed block whose inflation is one. A damaged
// block raises the ODB stream's damaged-data error (EODBError).
void GCReadFormStream(TStream& stream, TComponent* component);
// Reads the RT_RCDATA resource of the name (module 0: the executable) into
// the component, plain or compressed; false, reading nothing, when there is
// no such resource.
bool ReadFormResource(const std::string& name, HMODULE module, TComponent* component);
// The class library's initialisation of a component from its class chain,
// each class's resource read by ReadFormResource; true when any was read.
bool GCInitInheritedComponent(TComponent* component, const TClassInfo& rootAncestor);

// Puts GCInitInheritedComponent in place of the class library's routine for
// every form constructed afterwards, and takes it out again.
void InstallFormResourceReader();
void RemoveFormResourceReader();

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
