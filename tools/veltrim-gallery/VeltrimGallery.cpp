// veltrim-gallery: the toolkit's controls in every state, in one window.
//   veltrim-gallery.exe [scheme=dark] [lang=EN] [translation=FILE]
//                       [icons=DIR] [log=FILE] [controls=N]
#include <windows.h>

#include <algorithm>
#include <memory>

#include "GalleryForm.h"
#include "classlib/TApplication.h"
#include "common/MessageBoxes.h"
#include "common/Processes.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "controls/GCCommonForm.h"
#include "controls/TGCComboBox.h"
#include "controls/TGCControl.h"
#include "core/TStringList.h"

namespace {

// A thread message, posted with no window, that asks for the gallery to be built again from
// Pending.
constexpr UINT WM_GALLERYREBUILD = WM_APP + 20;

// Gallery is the form currently shown, deleted and replaced on each rebuild. Pending holds the
// options for the next build, set just before the message is posted.
TGalleryForm* Gallery = nullptr;
TGalleryOptions Pending;

void Build(const TGalleryOptions& options) {
  // The language is set before the form is made.
  SetGalleryLanguage(options.English, options.TranslationFile);
  auto* form = new TGalleryForm(&Application(), options);
  // The rebuild is posted rather than done here, so this handler returns before the form that
  // called it is deleted.
  form->OnRebuild = [](const TGalleryOptions& next) {
    Pending = next;
    PostThreadMessageW(GetCurrentThreadId(), WM_GALLERYREBUILD, 0, 0);
  };
  Application().SetMainForm(form);
  Gallery = form;
  form->Show();
  // Only the form's direct controls are searched; each one named ButtonFocused takes the focus.
  for (TGCControl* c : form->Controls())
    if (c->Name() == "ButtonFocused") c->SetFocus();
  RepaintGCTree(*form);
  form->LogLayout();
}

// Returns the text after key only when item starts with key and is longer than it. For example,
// "icons=C:\x" gives "C:\x", and "icons=" alone gives an empty text, which the caller treats as
// not given.
std::u16string Value(const std::u16string& item, const std::u16string& key) {
  return item.size() > key.size() && item.compare(0, key.size(), key) == 0 ? item.substr(key.size()) : std::u16string();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    // The toolkit's classes, known to component streams by name.
    RegisterGCClasses();
    TGalleryOptions options;
#ifdef VELTRIM_GALLERY_ICONS
    // The build-time defaults are set first, so matching command-line items replace them.
    options.IconFolder = AnsiToWide(VELTRIM_GALLERY_ICONS);
#endif
#ifdef VELTRIM_GALLERY_TRANSLATION
    options.TranslationFile = AnsiToWide(VELTRIM_GALLERY_TRANSLATION);
#endif
    const TWideStringList items = CommandLineList();
    for (int i = 0; i < items.Count(); ++i) {
      const std::u16string& item = items[i];
      // Items must match exactly; an unknown item is ignored.
      if (item == u"scheme=dark") options.Light = false;
      if (item == u"lang=EN" || item == u"lang=en") options.English = true;
      if (auto v = Value(item, u"translation="); !v.empty()) options.TranslationFile = v;
      if (auto v = Value(item, u"icons="); !v.empty()) options.IconFolder = v;
      if (auto v = Value(item, u"log="); !v.empty()) options.LogFile = v;
      if (auto v = Value(item, u"controls="); !v.empty()) {
        int n = 0;
        // Non-digits are skipped, and n stops growing once it reaches 1000. For example, "12a3"
        // gives 123, and "99999" gives 9999, which the next line caps at 200.
        for (char16_t ch : v) n = ch >= u'0' && ch <= u'9' && n < 1000 ? n * 10 + (ch - u'0') : n;
        options.MinControls = std::min(200, n);
      }
    }
    Application().SetTitle("veltrim-gallery");
    Application().OnMessage = [](void* raw) {
      auto* msg = static_cast<MSG*>(raw);
      // Only window-less WM_GALLERYREBUILD messages are handled here; returning false leaves every
      // other message to normal processing.
      if (msg->hwnd || msg->message != WM_GALLERYREBUILD) return false;
      TGalleryForm* old = Gallery;
      // The main form is cleared and Gallery reset before the old form is deleted, so neither
      // still points at it when Build makes the new one.
      Application().SetMainForm(nullptr);
      Gallery = nullptr;
      delete old;
      Build(Pending);
      return true;
    };
    Build(options);
    Application().Run();
    return 0;
  } catch (const std::exception& e) {
    // The exception text is translated, shown with an OK button, and the program exits with 1.
    ShowWarning(TranslateText(e.what()), MB_OK);
    return 1;
  }
}
