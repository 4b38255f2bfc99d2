// The licence window: the end-user licence agreement as rich text, from
// "Veltrim_EULA.rtf" beside the installer or else from the web site, with a
// button that copies it to the clipboard. Made hidden at start-up and shown
// modally by the main window's licence link.
#pragma once

#include <string>

#include "ServerClient.h"
#include "classlib/TForm.h"

class TGCButton;
class TGCLabel;
class THttpClient;
class TRichTextViewer;

class TLicenseForm : public TForm {
public:
  explicit TLicenseForm(TComponent* owner);
  ~TLicenseForm() override;
  VELTRIM_CLASS_INFO_DECL()

  // The client of the download (the main window's second one) and the site.
  void SetHttpClient(THttpClient* client) { FHttp = client; }
  void SetServerSettings(const TServerSettings& settings) { FServer = settings; }
  // The local licence file without its ".rtf".
  const std::u16string& BasePath() const { return FBasePath; }
  void SetBasePath(const std::u16string& path) { FBasePath = path; }
  // The address of the licence on the web site, in the current language.
  std::string LicenseAddress() const;

  TRichTextViewer* LicenseMemo = nullptr;
  TGCButton* Button1 = nullptr;
  TGCButton* Button2 = nullptr;
  TGCLabel* InfoLabel = nullptr;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void Button2Click(TObject* sender);

protected:
  void WndProc(TMessage& message) override;

private:
  void LoadLicense();

  THttpClient* FHttp = nullptr;
  TServerSettings FServer;
  std::u16string FBasePath;
};
