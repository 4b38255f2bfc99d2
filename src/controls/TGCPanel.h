// The toolkit's panel: the container's features published for forms, and
// its caption shown as the title of a group box set into the top edge.
#pragma once

#include <string>

#include "TGCCustomPanel.h"

class TText;

class TGCPanel : public TGCCustomPanel {
public:
  explicit TGCPanel(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  // The caption is the control's UTF-16 caption (WideCaption), plain text;
  // the window walk of the translation translates it.
  std::u16string Caption() const { return WideCaption(); }
  void SetCaption(const std::u16string& caption) { SetWideCaption(caption); }
  bool TranslatesCaption() const override { return true; }
  std::u16string GCCaptionText() const override { return WideCaption(); }
  bool GroupBox() const { return FGroupBox; }
  void SetGroupBox(bool value);

  // The drawables: the border group, then the caption.
  TText& CaptionText() { return *FCaption; }

  void BuildDrawables() override;

protected:
  void TextChanged() override;

private:
  bool FGroupBox = false;
  TText* FCaption = nullptr;
};
