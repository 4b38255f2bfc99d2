// The main window's part for the procedures' tests: no window, and a
// record of what the procedures did with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/TMemoryStream.h"
#include "installer/HttpClient.h"
#include "installer/TSetupWindow.h"

class TTestWindow : public TSetupWindow {
public:
  explicit TTestWindow(std::u16string destination) : Destination(std::move(destination)), FHttp(nullptr) {}

  HWND Handle() const override { return nullptr; }
  THttpClient& HTTP1() override { return FHttp; }
  TMemoryStream& DownloadStream() override { return FStream; }
  // The text is stored before OnStatus runs, so the callback already finds it as the last entry of
  // Statuses.
  void ShowStatus(const std::string& text) override {
    Statuses.push_back(text);
    if (OnStatus) OnStatus(text);
  }
  void SetProgressPosition(int64_t position, bool) override { ProgressPositions.push_back(position); }
  void DownloadProgress(TDownloadHelper&, int64_t, int64_t) override {}
  std::u16string DestinationText() override { return Destination; }
  bool DestinationReadOnly() override { return ReadOnly; }
  std::u16string SourceText() override { return Source; }
  void SetSourceText(const std::u16string& text) override { Source = text; }
  bool DownloadChosen() override { return Download; }
  // Acceptance is always reported, whatever the test sets.
  bool Accepted() override { return true; }
  void SetInputsEnabled(bool enabled) override { InputsEnabled.push_back(enabled); }
  void HideStatus() override {}
  void SetProgressMaximum(int64_t maximum) override { ProgressMaximum = maximum; }
  void HideProgress() override {}
  void CloseWindow() override { Closed = true; }

  std::u16string Destination, Source;
  bool ReadOnly = false, Download = false, Closed = false;
  std::vector<std::string> Statuses;
  // Runs after each status text is shown.
  std::function<void(const std::string&)> OnStatus;
  std::vector<bool> InputsEnabled;
  std::vector<int64_t> ProgressPositions;
  // Stays -1 until SetProgressMaximum is called, so a test can tell it was never set.
  int64_t ProgressMaximum = -1;

private:
  THttpClient FHttp;
  TMemoryStream FStream;
};
