// chrome_test_program log=FILE: one chrome-managed window made by
// GCCreateForm from its compressed layout, for the real-input tests of the
// chrome. It logs to the file (one line each, appended):
//   caption X Y W H      the caption panel on the screen, once shown
//   button NAME X Y W H  each caption button on the screen, once shown
//   state FORM_X FORM_Y FORM_W FORM_H ZOOMED ICONIC VISIBLE SHADOW
//         [SHADOW_X SHADOW_Y SHADOW_W SHADOW_H]   whenever any of it changed
//   closed               the window closed
#include <windows.h>

#include <string>

#include "classlib/TApplication.h"
#include "classlib/TTimer.h"
#include "common/Processes.h"
#include "common/Win32Text.h"
#include "controls/GCCommonForm.h"
#include "controls/TBF.h"
#include "controls/TGCButton.h"
#include "controls/TGCControl.h"
#include "controls/TGCForm.h"
#include "controls/TGCLabel.h"
#include "core/TStringList.h"

namespace {

std::u16string LogFile;

void Log(const std::string& line) {
  if (LogFile.empty()) return;
  HANDLE file = CreateFileW(W(LogFile), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Rect(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
         std::to_string(r.bottom - r.top);
}

std::string ScreenRect(TControl* control) {
  if (!control) return "0 0 0 0";
  const TPoint at = control->ClientToScreen({0, 0});
  return std::to_string(at.X) + " " + std::to_string(at.Y) + " " + std::to_string(control->Width()) + " " +
         std::to_string(control->Height());
}

}  // namespace

class TChromeProgramForm : public TForm {
public:
  explicit TChromeProgramForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
  TGCLabel* InfoLabel = nullptr;
  TGCButton* OKButton = nullptr;

  // The state line, written when it differs from the last.
  void LogState() {
    if (!HandleAllocated()) return;
    const HWND window = Handle();
    RECT r{};
    GetWindowRect(window, &r);
    std::string line = "state " + Rect(r) + " " + std::to_string(IsZoomed(window) ? 1 : 0) + " " +
                       std::to_string(IsIconic(window) ? 1 : 0) + " " + std::to_string(IsWindowVisible(window) ? 1 : 0);
    TGCFormWndProc* hook = TGCFormWndProc::Of(this);
    TBF* shadow = hook ? hook->Shadow() : nullptr;
    if (shadow && shadow->HandleAllocated() && IsWindowVisible(shadow->Handle())) {
      RECT s{};
      GetWindowRect(shadow->Handle(), &s);
      line += " 1 " + Rect(s);
    } else {
      line += " 0";
    }
    if (line != FLast) Log(line);
    FLast = line;
  }

private:
  std::string FLast;
};
VELTRIM_CLASS_INFO_IMPL(TChromeProgramForm, TForm, [](TPublisher<TChromeProgramForm>& p) {
  p.Field("InfoLabel", &TChromeProgramForm::InfoLabel);
  p.Field("OKButton", &TChromeProgramForm::OKButton);
})

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    const TWideStringList items = CommandLineList();
    for (int i = 0; i < items.Count(); ++i)
      if (items[i].compare(0, 4, u"log=") == 0) LogFile = items[i].substr(4);
    InitializeGCCommonForm();
    Application().SetTitle("chrome_test_program");
    TChromeProgramForm* form = nullptr;
    GCCreateForm(form, true);
    form->OnClose = [](TObject*, TCloseAction&) { Log("closed"); };
    form->Show();
    RepaintGCTree(*form);
    auto* caption = dynamic_cast<TWinControl*>(form->FindComponent("WindowCaptionPanel"));
    Log("caption " + ScreenRect(caption));
    for (const char* name : {"MinimizeButton", "MaximizeButton", "CloseButton"})
      Log(std::string("button ") + name + " " +
          ScreenRect(caption ? dynamic_cast<TControl*>(caption->FindComponent(name)) : nullptr));
    form->LogState();
    // The state is polled: moves and sizes come from the system's own loops.
    TTimer timer(nullptr);
    timer.SetInterval(30);
    timer.OnTimer = [form](TObject*) { form->LogState(); };
    timer.SetEnabled(true);
    Application().Run();
    FinalizeGCCommonForm();
    return 0;
  } catch (const std::exception& e) {
    Log(std::string("error ") + e.what());
    return 1;
  }
}
