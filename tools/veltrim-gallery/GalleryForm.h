// The gallery: one window showing every control of the toolkit in each of
// its states (normal, hovered, focused, pressed, checked, disabled) on one
// root panel, with switches between the light and the dark scheme and
// between Polish and English captions. It is the fixture of the toolkit's
// end-to-end tests and of its bench, so it can log what happens to a file:
//   layout NAME LEFT TOP WIDTH HEIGHT   (screen pixels, once shown)
//   click NAME | check NAME 0|1 | radio NAME | link NAME | focus NAME
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "classlib/TForm.h"

class TGCBorderControl;
class TGCControl;
class TPngImageCollection;

struct TGalleryOptions {
  bool Light = true;
  bool English = false;
  // The English translation file (empty: the switch does nothing).
  std::u16string TranslationFile;
  // The folder of the button icons (PNG files).
  std::u16string IconFolder;
  // The event log (empty: none).
  std::u16string LogFile;
  // At least this many controls on the root panel: spare buttons fill up.
  int MinControls = 0;
};

class TGalleryForm : public TForm {
public:
  TGalleryForm(TComponent* owner, const TGalleryOptions& options);
  ~TGalleryForm() override;

  // The root panel that holds every control (the owner of the bitmap).
  TGCBorderControl& Root() { return *FRoot; }
  // The toolkit controls on the root, in the order they were made.
  const std::vector<TGCControl*>& Controls() const { return FControls; }
  // Writes the layout lines of every control to the log.
  void LogLayout();
  // Asked when a switch wants the window made again with these options.
  std::function<void(const TGalleryOptions&)> OnRebuild;

  // Makes a control on the root panel at these bounds, named, logged when
  // it gets the focus, and listed among Controls(). The sections of the
  // gallery (GallerySection*.cpp) build their samples with it.
  template <class T>
  T* Add(const char* name, int left, int top, int width, int height) {
    T* control = new T(this);
    control->SetName(name);
    AddToRoot(control, left, top, width, height);
    return control;
  }
  // Appends a line to the event log (if any).
  void Log(const std::string& line);
  // The name of a component sent as an event's sender ("?" if none).
  std::string NameOf(TObject* sender) const;
  // A section's heading label in bold, translated.
  void Header(const char* name, int left, int top, const std::string& caption);
  const TGalleryOptions& Options() const { return FOptions; }

private:
  void AddToRoot(TGCControl* control, int left, int top, int width, int height);

  TGalleryOptions FOptions;
  TGCBorderControl* FRoot = nullptr;
  TPngImageCollection* FIcons = nullptr;
  std::vector<TGCControl*> FControls;
};

// The sections beside the first controls, each in its own area of the root:
//   panels, scroll bars and progress bars  x 770..1230, y 8..330
//   tree views                             x 770..1230, y 340..680
//   edit boxes, combo boxes and popups     x 10..750,   y 420..680
void AddPanelSection(TGalleryForm& form);
void AddTreeSection(TGalleryForm& form);
void AddEditSection(TGalleryForm& form);

// Sets the language of the process: Polish (no translation file) or the
// English file, with the localisation reset.
void SetGalleryLanguage(bool english, const std::u16string& translationFile);
