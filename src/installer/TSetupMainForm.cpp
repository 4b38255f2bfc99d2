/*
 * Sets up the installer's main window and the hooks the install procedures drive it through.
 * FormCreate arranges the controls by mode: uninstall keeps only the site link and the button,
 * while install and update take the destination from the registered folder or from Program Files.
 * In install mode, a WM_USER message posted from FormShow defers the search for local setup packs
 * until the window that stays is shown. The handlers keep Next enabled only when a destination, a
 * source and acceptance are present. Next passes the form to InstallProduct or UninstallProduct,
 * which call back the status, progress and input methods at the end. Choosing a language hands it
 * to OnLanguageChosen and ends the message loop.
 */
#include "TSetupMainForm.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "HttpClient.h"
#include "ShellIntegration.h"
#include "TLicenseForm.h"
#include "Version.h"
#include "classlib/TActionList.h"
#include "classlib/TApplication.h"
#include "classlib/TOpenDialog.h"
#include "classlib/TPngImageList.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "controls/TGCButton.h"
#include "controls/TGCCheckBox.h"
#include "controls/TGCComboBox.h"
#include "controls/TGCEdit.h"
#include "controls/TGCLabel.h"
#include "controls/TGCPanel.h"
#include "controls/TGCProgressBar.h"
#include "controls/TGCRadioButton.h"
#include "core/Cp1250.h"
#include "graphics/drawables/TDBitmap.h"
#include "localisation/GCLocalisation.h"

VELTRIM_CLASS_INFO_IMPL(TSetupMainForm, TForm, [](TPublisher<TSetupMainForm>& p) {
  // The classes the stored layout names.
  TGCPanel::StaticClass();
  TGCLabel::StaticClass();
  TGCComboBox::StaticClass();
  TGCRadioButton::StaticClass();
  TGCEdit::StaticClass();
  TGCButton::StaticClass();
  TGCCheckBox::StaticClass();
  TGCProgressBar::StaticClass();
  TPngImageCollection::StaticClass();
  TActionList::StaticClass();
  TBrowseForFolder::StaticClass();
  TOpenDialog::StaticClass();
  p.Field("MainPanel", &TSetupMainForm::MainPanel);
  p.Field("LabelFX3", &TSetupMainForm::LabelFX3);
  p.Field("LangCombo", &TSetupMainForm::LangCombo);
  p.Field("VeltrimEULabel", &TSetupMainForm::VeltrimEULabel);
  p.Field("LabelFX1", &TSetupMainForm::LabelFX1);
  p.Field("DownloadRadio", &TSetupMainForm::DownloadRadio);
  p.Field("VersionHistoryLabel", &TSetupMainForm::VersionHistoryLabel);
  p.Field("LocalRadio", &TSetupMainForm::LocalRadio);
  p.Field("SrcEdit", &TSetupMainForm::SrcEdit);
  p.Field("ChooseSrcButton", &TSetupMainForm::ChooseSrcButton);
  p.Field("LabelFX2", &TSetupMainForm::LabelFX2);
  p.Field("DstEdit", &TSetupMainForm::DstEdit);
  p.Field("ChooseDstButton", &TSetupMainForm::ChooseDstButton);
  p.Field("AcceptCheckbox", &TSetupMainForm::AcceptCheckbox);
  p.Field("LicenseLabel", &TSetupMainForm::LicenseLabel);
  p.Field("NextButton", &TSetupMainForm::NextButton);
  p.Field("InfoLabel", &TSetupMainForm::InfoLabel);
  p.Field("ProgressBar", &TSetupMainForm::ProgressBar);
  p.Field("Imgs", &TSetupMainForm::Imgs);
  p.Field("ActionList", &TSetupMainForm::ActionList);
  p.Field("BrowseForFolder", &TSetupMainForm::BrowseForFolder);
  p.Field("OpenDialog", &TSetupMainForm::OpenDialog);
  p.Method("FormCreate", &TSetupMainForm::FormCreate);
  p.Method("FormShow", &TSetupMainForm::FormShow);
  p.Method("DstEditChange", &TSetupMainForm::DstEditChange);
  p.Method("DownloadRadioClick", &TSetupMainForm::DownloadRadioClick);
  p.Method("LocalRadioClick", &TSetupMainForm::LocalRadioClick);
  p.Method("ChooseSrcButtonClick", &TSetupMainForm::ChooseSrcButtonClick);
  p.Method("ChooseDstButtonClick", &TSetupMainForm::ChooseDstButtonClick);
  p.Method("NextButtonClick", &TSetupMainForm::NextButtonClick);
  p.Method("LicenseLabelClick", &TSetupMainForm::LicenseLabelClick);
  p.Method("VersionHistoryLabelClick", &TSetupMainForm::VersionHistoryLabelClick);
  p.Method("VeltrimEULabelClick", &TSetupMainForm::VeltrimEULabelClick);
  p.Method("LangComboChange", &TSetupMainForm::LangComboChange);
})

namespace {

// The web site's address as the link shows it: without its scheme.
std::u16string SiteForDisplay(const std::string& address) {
  const size_t scheme = address.find("://");
  return AnsiToWide(scheme == std::string::npos ? address : address.substr(scheme + 3));
}

void ShowControl(TControl* control, bool shown) {
  if (control) control->SetVisible(shown);
}

}  // namespace

TSetupMainForm::TSetupMainForm(TComponent* owner, TSetupMode mode, TProcedureSettings settings)
    : TForm(owner), FMode(mode), FSettings(std::move(settings)) {
  // Both clients are created with the form as owner and are told apart by name.
  FHttp1 = new THttpClient(this);
  FHttp1->SetName("HTTP1");
  FHttp2 = new THttpClient(this);
  FHttp2->SetName("HTTP2");
}

TSetupMainForm::~TSetupMainForm() = default;

void TSetupMainForm::FormCreate(TObject*) {
  if (VeltrimEULabel) VeltrimEULabel->SetCaption(SiteForDisplay(TServerSettings().SiteAddress));
  if (FMode == TSetupMode::smUninstall) {
    SetCaption(TranslateText("Odinstalowywanie"));
    // Every child of the panel is hidden except the site link and Next. The loop rechecks
    // MainPanel on each pass.
    for (int i = 0; MainPanel && i < MainPanel->ControlCount(); ++i) {
      TControl* control = MainPanel->Controls(i);
      control->SetVisible(control == VeltrimEULabel || control == NextButton);
    }
    // Uninstalling needs no input, so Next is relabelled and enabled at once.
    NextButton->SetWideCaption(AnsiToWide(TranslateText("Odinstaluj")));
    NextButton->SetEnabled(true);
  } else {
    // With a registered folder, the destination is fixed: read-only, with browsing off. Without
    // one, the Program Files default is filled in and can be edited.
    const std::u16string registered = RegisteredAppDir().value_or(std::u16string());
    DstEdit->SetText(registered);
    FDestinationReadOnly = !registered.empty();
    DstEdit->SetReadOnly(FDestinationReadOnly);
    ChooseDstButton->SetEnabled(registered.empty());
    if (DstEdit->Text().empty()) DstEdit->SetText(ProgramFilesFolder() + u"\\Veltrim");
    if (FMode == TSetupMode::smUpdate) {
      // The window walk translates it afterwards.
      SetCaption("Aktualizacja");
      // Update mode hides the licence and language controls; DstEditChange treats update as
      // already accepted.
      ShowControl(AcceptCheckbox, false);
      ShowControl(LicenseLabel, false);
      ShowControl(LangCombo, false);
    } else {
      // The chrome makes the window anew after this handler: the message
      // is posted once the window that stays is shown.
      FDeferredStartPending = true;
    }
  }
  // The download buffer is created in every mode.
  FDownloadStream = std::make_unique<TMemoryStream>();
  MakeLogo();
}

void TSetupMainForm::MakeLogo() {
  if (!Imgs || !MainPanel) return;
  const TPngImage* logo = Imgs->Image(0);
  if (!logo || logo->Width() <= 0) return;
  FLogo = new TGCPanel(this);
  FLogo->SetName("LogoPanel");
  FLogo->SetBorders(0);
  // The logo is 100 pixels wide and keeps its aspect. A 400×120 image gets height 30; on a 500×400
  // form it is placed at left 200 and top 331, that is 39 pixels above the bottom.
  const int height = static_cast<int>(std::lround(logo->Height() * 100.0 / logo->Width()));
  FLogo->SetBounds((Width() - 100) / 2, Height() - 39 - height, 100, height);
  FLogo->SetParent(MainPanel);
  auto picture = std::make_unique<TDBitmap>();
  TMemoryStream png;
  const std::string& data = Imgs->Items().Items(0)->Data();
  png.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  png.SetPosition(0);
  picture->LoadPictureStream(png, 2);
  picture->SetPoint(2, {static_cast<double>(FLogo->Width()), -static_cast<double>(FLogo->Height())});
  // release makes the unique_ptr give up the drawable, so it is not deleted here once the panel
  // holds it.
  FLogo->AddDrawable(picture.release());
  FLogo->RequestRebuild();
}

void TSetupMainForm::FormShow(TObject*) {
  if (FDeferredStartPending) {
    // The flag is cleared before posting, so later showings post nothing.
    FDeferredStartPending = false;
    PostMessageW(Handle(), WM_USER, 0, 0);
  }
  // The links finish the sentences the radio button and the box begin.
  if (VersionHistoryLabel && DownloadRadio) VersionHistoryLabel->SetLeft(DownloadRadio->Left() + DownloadRadio->Width());
  if (LicenseLabel && AcceptCheckbox) LicenseLabel->SetLeft(AcceptCheckbox->Left() + AcceptCheckbox->Width());
}

void TSetupMainForm::WndProc(TMessage& message) {
  if (message.Msg == WM_USER) {
    // An error here reaches the window procedure's own report; the window
    // stays as it is, and the user chooses a source by hand.
    message.Result = 0;
    DeferredStart();
    return;
  }
  TForm::WndProc(message);
}

void TSetupMainForm::DeferredStart() {
  // Only installing looks for packs. When the search leaves the source empty, the download choice
  // stays selected.
  if (FMode != TSetupMode::smInstall) return;
  FindLocalSetupPacks(*this, false, ExecutableFolder());
  if (SrcEdit->Text().empty()) return;
  ShowControl(SrcEdit, true);
  ShowControl(ChooseSrcButton, true);
  // The click handler is detached while checking. Otherwise it would search again and, on an empty
  // result, open the file dialog. It is restored afterwards.
  const TNotifyEvent handler = LocalRadio->OnClick;
  LocalRadio->OnClick = nullptr;
  LocalRadio->SetChecked(true);
  LocalRadio->OnClick = handler;
  if (LocalRadio->CanFocus()) LocalRadio->SetFocus();
  // Called directly to recompute Next now that a source is set.
  DstEditChange(nullptr);
}

void TSetupMainForm::DstEditChange(TObject*) {
  if (!NextButton || FMode == TSetupMode::smUninstall) return;
  const bool destination = DstEdit && !DstEdit->Text().empty();
  // For example, install with download checked, a destination filled and the box unticked:
  // accepted is false, so Next stays disabled.
  const bool source = (DownloadRadio && DownloadRadio->Checked()) || (SrcEdit && !SrcEdit->Text().empty());
  const bool accepted = FMode == TSetupMode::smUpdate || (AcceptCheckbox && AcceptCheckbox->Checked());
  NextButton->SetEnabled(destination && source && accepted);
}

void TSetupMainForm::DownloadRadioClick(TObject*) {
  ShowControl(SrcEdit, false);
  ShowControl(ChooseSrcButton, false);
  DstEditChange(nullptr);
}

void TSetupMainForm::LocalRadioClick(TObject*) {
  FindLocalSetupPacks(*this, true, ExecutableFolder());
  ShowControl(SrcEdit, true);
  ShowControl(ChooseSrcButton, true);
  // An empty source after the search opens the file dialog straight away.
  if (SrcEdit->Text().empty()) ChooseSrcButtonClick(nullptr);
  DstEditChange(nullptr);
}

void TSetupMainForm::ChooseSrcButtonClick(TObject*) {
  if (!OpenDialog) return;
  OpenDialog->Title = TranslateText("Wybierz pakiet instalacyjny");
  OpenDialog->Filter = TranslateText("Pakiety instalacyjne Veltrim (*VeltrimSetupPack*)|*VeltrimSetupPack*");
  const std::u16string current = SrcEdit->Text();
  // The dialog starts at the current source, or at the Desktop when that is empty.
  OpenDialog->InitialDir = WideToAnsi(current.empty() ? DesktopFolder() : current);
  // Cleared so no earlier choice is preselected.
  OpenDialog->FileName.clear();
  if (OpenDialog->Execute()) SrcEdit->SetText(AnsiToWide(OpenDialog->FileName));
}

void TSetupMainForm::ChooseDstButtonClick(TObject*) {
  if (!BrowseForFolder) return;
  BrowseForFolder->SetFolder(WideToAnsi(DstEdit->Text()));
  if (!BrowseForFolder->Execute()) return;
  std::string folder = BrowseForFolder->Folder();
  // The product's folder name is appended unless FindText finds it in the chosen path. So C:\Apps
  // gains it, while a path already containing it is kept.
  if (!FindText("veltrim", folder, 0, false)) folder += "\\Veltrim";
  DstEdit->SetText(AnsiToWide(folder));
}

void TSetupMainForm::NextButtonClick(TObject*) {
  if (FMode == TSetupMode::smUninstall)
    UninstallProduct(*this, FSettings);
  else
    InstallProduct(*this, FSettings);
}

void TSetupMainForm::LicenseLabelClick(TObject*) {
  // Nothing happens while no licence window is attached.
  if (FLicenseForm) FLicenseForm->ShowModal();
}

void TSetupMainForm::VersionHistoryLabelClick(TObject*) {
  OpenVersionHistory(FSettings.InstalledVersion, CurrentLanguageCode());
}

void TSetupMainForm::VeltrimEULabelClick(TObject*) {
  ShellExecuteW(nullptr, W(u"open"), W(AnsiToWide(TServerSettings().SiteAddress)), nullptr, nullptr, SW_SHOWNORMAL);
}

void TSetupMainForm::LangComboChange(TObject*) {
  // The texts of every window change with the language: the installer
  // starts anew in it once this run's message loop has ended and its
  // windows are gone.
  if (OnLanguageChosen) OnLanguageChosen(WideToAnsi(LangCombo->Text()));
  // The loop ends even when no hook is set, in which case no language is passed on.
  Application().Terminate();
}

// ---- What the procedures drive

void TSetupMainForm::ShowStatus(const std::string& text) {
  InfoLabel->SetCaption(AnsiToWide(text));
  InfoLabel->SetVisible(true);
  // Painted at once instead of waiting for the next paint message.
  InfoLabel->RepaintNow();
}

void TSetupMainForm::HideStatus() { InfoLabel->SetVisible(false); }

int TSetupMainForm::ScaledProgress(int64_t value) const {
  // The value is scaled down by the shift chosen in SetProgressMaximum and clamped into int range.
  return static_cast<int>(std::clamp<int64_t>(value >> FProgressShift, INT_MIN, INT_MAX));
}

// Picks the smallest shift that keeps the maximum at or below INT_MAX/2 (1,073,741,823). For
// example, 3,000,000,000 needs shift 2: the bar's maximum becomes 750,000,000, and every position
// is divided by 4. Positions must be set after the maximum so they share the shift.
void TSetupMainForm::SetProgressMaximum(int64_t maximum) {
  FProgressShift = 0;
  while ((maximum >> FProgressShift) > INT_MAX / 2) ++FProgressShift;
  ProgressBar->SetMax(ScaledProgress(maximum));
}

void TSetupMainForm::SetProgressPosition(int64_t position, bool show) {
  if (show) ProgressBar->SetVisible(true);
  ProgressBar->SetPosition(ScaledProgress(position));
}

void TSetupMainForm::HideProgress() { ProgressBar->SetVisible(false); }

void TSetupMainForm::DownloadProgress(TDownloadHelper&, int64_t received, int64_t expected) {
  // Each report resets the maximum to the expected size. It then repaints the whole window and its
  // children synchronously.
  SetProgressMaximum(expected);
  SetProgressPosition(received, true);
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// These accessors read the controls as they are at the moment of the call.
std::u16string TSetupMainForm::DestinationText() { return DstEdit->Text(); }
bool TSetupMainForm::DestinationReadOnly() { return FDestinationReadOnly; }
std::u16string TSetupMainForm::SourceText() { return SrcEdit->Text(); }
void TSetupMainForm::SetSourceText(const std::u16string& text) { SrcEdit->SetText(text); }
bool TSetupMainForm::DownloadChosen() { return DownloadRadio->Checked(); }
bool TSetupMainForm::Accepted() { return AcceptCheckbox->Checked(); }

void TSetupMainForm::SetInputsEnabled(bool enabled) {
  // Next is included, so a disabled form offers no way to start a second run.
  TControl* const inputs[] = {LocalRadio, DownloadRadio, SrcEdit, ChooseSrcButton,
                              DstEdit,    ChooseDstButton, AcceptCheckbox, NextButton};
  for (TControl* control : inputs)
    if (control) control->SetEnabled(enabled);
}

void TSetupMainForm::CloseWindow() { Close(); }
