// The installer's main window, in its three modes (installation, update,
// uninstallation): where the setup pack comes from, where the product goes,
// the licence acceptance, the Next button that runs the procedures, and the
// status label and progress bar those procedures drive.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Procedures.h"
#include "TSetupWindow.h"
#include "classlib/TForm.h"
#include "core/TMemoryStream.h"

class TActionList;
class TBrowseForFolder;
class TGCButton;
class TGCCheckBox;
class TGCComboBox;
class TGCEdit;
class TGCLabel;
class TGCPanel;
class TGCProgressBar;
class TGCRadioButton;
class THttpClient;
class TLicenseForm;
class TOpenDialog;
class TPngImageCollection;

class TSetupMainForm : public TForm, public TSetupWindow {
public:
  // The mode and the procedures' settings come from the start-up.
  TSetupMainForm(TComponent* owner, TSetupMode mode, TProcedureSettings settings);
  ~TSetupMainForm() override;
  VELTRIM_CLASS_INFO_DECL()

  TSetupMode Mode() const { return FMode; }
  // The licence window the licence link shows.
  void SetLicenseForm(TLicenseForm* form) { FLicenseForm = form; }
  THttpClient& HTTP2() { return *FHttp2; }
  // The panel that shows the logo (made by the creation handler).
  TGCPanel* LogoPanel() const { return FLogo; }
  // Told the language the user chose in the selector; the message loop then
  // ends, and the start-up starts the installer anew in that language.
  std::function<void(const std::string& languageCode)> OnLanguageChosen;

  // ---- TSetupWindow
  HWND Handle() const override { return TForm::Handle(); }
  THttpClient& HTTP1() override { return *FHttp1; }
  TMemoryStream& DownloadStream() override { return *FDownloadStream; }
  void ShowStatus(const std::string& text) override;
  void SetProgressPosition(int64_t position, bool show) override;
  void DownloadProgress(TDownloadHelper& helper, int64_t received, int64_t expected) override;
  std::u16string DestinationText() override;
  bool DestinationReadOnly() override;
  std::u16string SourceText() override;
  void SetSourceText(const std::u16string& text) override;
  bool DownloadChosen() override;
  bool Accepted() override;
  void SetInputsEnabled(bool enabled) override;
  void HideStatus() override;
  void SetProgressMaximum(int64_t maximum) override;
  void HideProgress() override;
  void CloseWindow() override;

  // ---- The stored layout
  TGCPanel* MainPanel = nullptr;
  TGCLabel* LabelFX3 = nullptr;
  TGCComboBox* LangCombo = nullptr;
  TGCLabel* VeltrimEULabel = nullptr;
  TGCLabel* LabelFX1 = nullptr;
  TGCRadioButton* DownloadRadio = nullptr;
  TGCLabel* VersionHistoryLabel = nullptr;
  TGCRadioButton* LocalRadio = nullptr;
  TGCEdit* SrcEdit = nullptr;
  TGCButton* ChooseSrcButton = nullptr;
  TGCLabel* LabelFX2 = nullptr;
  TGCEdit* DstEdit = nullptr;
  TGCButton* ChooseDstButton = nullptr;
  TGCCheckBox* AcceptCheckbox = nullptr;
  TGCLabel* LicenseLabel = nullptr;
  TGCButton* NextButton = nullptr;
  TGCLabel* InfoLabel = nullptr;
  TGCProgressBar* ProgressBar = nullptr;
  TPngImageCollection* Imgs = nullptr;
  TActionList* ActionList = nullptr;
  TBrowseForFolder* BrowseForFolder = nullptr;
  TOpenDialog* OpenDialog = nullptr;

  // ---- Event handlers
  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void DstEditChange(TObject* sender);
  void DownloadRadioClick(TObject* sender);
  void LocalRadioClick(TObject* sender);
  void ChooseSrcButtonClick(TObject* sender);
  void ChooseDstButtonClick(TObject* sender);
  void NextButtonClick(TObject* sender);
  void LicenseLabelClick(TObject* sender);
  void VersionHistoryLabelClick(TObject* sender);
  void VeltrimEULabelClick(TObject* sender);
  void LangComboChange(TObject* sender);

protected:
  void WndProc(TMessage& message) override;

private:
  void DeferredStart();
  void MakeLogo();
  // The progress bar holds int positions: sizes past that range are scaled.
  int ScaledProgress(int64_t value) const;

  TSetupMode FMode;
  TProcedureSettings FSettings;
  THttpClient* FHttp1 = nullptr;
  THttpClient* FHttp2 = nullptr;
  std::unique_ptr<TMemoryStream> FDownloadStream;
  TLicenseForm* FLicenseForm = nullptr;
  TGCPanel* FLogo = nullptr;
  bool FDestinationReadOnly = false;
  bool FDeferredStartPending = false;
  int FProgressShift = 0;
};
