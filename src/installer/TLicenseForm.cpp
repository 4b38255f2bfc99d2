/*
 * Loads the licence window's text lazily. FormShow posts WM_USER while the viewer holds fewer than
 * two items, and WndProc turns that message into LoadLicense. LoadLicense reads the local ".rtf"
 * beside the executable, or downloads the page for the current language and asks to retry or
 * cancel on failure. It then loads the result into the viewer as rich text. FormCreate sets the
 * base path, which SetBasePath may replace before the window is shown.
 */
#include "TLicenseForm.h"

#include <windows.h>

#include <cctype>

#include "HttpClient.h"
#include "classlib/Messages.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Translation.h"
#include "controls/TGCButton.h"
#include "controls/TGCControl.h"
#include "controls/TGCLabel.h"
#include "controls/TRichTextViewer.h"
#include "core/Exception.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "localisation/GCLocalisation.h"

// Touching the control classes lets the stored layout create them. The published names bind the
// layout's fields and event handlers.
VELTRIM_CLASS_INFO_IMPL(TLicenseForm, TForm, [](TPublisher<TLicenseForm>& p) {
  TRichTextViewer::StaticClass();
  TGCButton::StaticClass();
  TGCLabel::StaticClass();
  p.Field("LicenseMemo", &TLicenseForm::LicenseMemo);
  p.Field("Button1", &TLicenseForm::Button1);
  p.Field("Button2", &TLicenseForm::Button2);
  p.Field("InfoLabel", &TLicenseForm::InfoLabel);
  p.Method("FormCreate", &TLicenseForm::FormCreate);
  p.Method("FormShow", &TLicenseForm::FormShow);
  p.Method("Button2Click", &TLicenseForm::Button2Click);
})

TLicenseForm::TLicenseForm(TComponent* owner) : TForm(owner) {}

TLicenseForm::~TLicenseForm() = default;

void TLicenseForm::FormCreate(TObject*) { FBasePath = ExecutableFolder() + u"\\Veltrim_EULA"; }

void TLicenseForm::FormShow(TObject*) {
  // Nothing loaded yet, or the last load failed: load once the window is
  // on the screen.
  if (LicenseMemo && LicenseMemo->ItemCount() < 2) PostMessageW(Handle(), WM_USER, 0, 0);
}

// The selection is painted before copying, so the user sees what went to the clipboard.
void TLicenseForm::Button2Click(TObject*) {
  if (!LicenseMemo) return;
  LicenseMemo->SelectAll();
  LicenseMemo->Invalidate();
  LicenseMemo->Update();
  LicenseMemo->CopyToClipboard();
}

// The code is lowercased, so "PL" yields "...veltrim_eula.html?lang=pl".
std::string TLicenseForm::LicenseAddress() const {
  std::string code = CurrentLanguageCode();
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return FServer.SiteAddress + "/veltrim_eula.html?lang=" + code;
}

void TLicenseForm::WndProc(TMessage& message) {
  if (message.Msg == WM_USER) {
    // An error here reaches the window procedure's own report; the window
    // stays as it is, and the next showing tries again.
    message.Result = 0;
    LoadLicense();
    return;
  }
  TForm::WndProc(message);
}

namespace {

void ShowLabel(TGCLabel* label, bool show) {
  if (!label) return;
  label->SetVisible(show);
  if (show) label->RepaintNow();
}

}  // namespace

void TLicenseForm::LoadLicense() {
  TMemoryStream stream;
  const std::u16string local = FBasePath + u".rtf";
  // A missing or empty local file falls back to the download.
  if (FileSizeOf(local)) {
    LoadFileToStream(local, stream);
  } else {
    ShowLabel(InfoLabel, true);
    THttpClient ownClient(nullptr);
    // The main window's client is used when one was set; otherwise a client that lives only for
    // this call.
    THttpClient& client = FHttp ? *FHttp : ownClient;
    for (;;) {
      // Each attempt starts from an empty stream, so a partial earlier download leaves nothing
      // behind.
      stream.Clear();
      if (HttpGet(client, LicenseAddress(), stream, 3, nullptr, 0, FServer.Timings)) break;
      ShowLabel(InfoLabel, false);
      const int answer = ShowMessageBoxFor(
          Handle(), TranslateText("Nie powiodło się pobranie treści aktualnej Umowy Licencyjnej."_cp),
          MB_ICONWARNING | MB_RETRYCANCEL);
      // Any answer but Retry closes the window with an empty stream. The viewer then keeps fewer
      // than two items, so the next showing posts the load again.
      if (answer != IDRETRY) {
        stream.Clear();
        Close();
        break;
      }
      ShowLabel(InfoLabel, true);
    }
  }
  ShowLabel(InfoLabel, false);
  Invalidate();
  Update();
  // An empty stream or a missing viewer leaves the viewer's current content untouched.
  if (stream.Size() < 1 || !LicenseMemo) return;
  stream.SetPosition(0);
  try {
    LicenseMemo->Clear();
    LicenseMemo->LoadRtf(stream);
  } catch (const EReadError&) {
    // Not a rich-text document: the viewer stays empty.
  }
}
