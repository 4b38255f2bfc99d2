// The toolkit's push button: a body with edges, an optional PNG icon
// recoloured to the scheme, a one-line caption in the toolkit's markup
// (GCCaption.h), an optional drop-down arrow with a split line, and a
// caption that can be turned on its side. The same class is a speed button
// (no focus by Tab), a toggle or radio-style button (Down, GroupIndex), a
// tab-like button that shows one control of a group (BringControlToFront),
// a split button with a popup menu, and a separator.
#pragma once

#include <string>

#include "TGCBorderControl.h"

// How a button places its content: taLeftJustify at the left edge, the
// others centred.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TDBitmap;
class TDrawableGroup;
class TLine;
class TPopupMenu;
class TPngImageCollection;

class TGCButton : public TGCBorderControl {
public:
  explicit TGCButton(TComponent* owner);
  ~TGCButton() override;
  VELTRIM_CLASS_INFO_DECL()

  // The caption is the control's UTF-16 caption (WideCaption), in markup.
  const std::u16string& CaptionExt() const { return FCaptionExt; }
  void SetCaptionExt(const std::u16string& text) { FCaptionExt = text; }
  // taLeftJustify puts the content at the left edge; any other value
  // centres it.
  TAlignment CaptionAlignment() const { return FCaptionAlignment; }
  void SetCaptionAlignment(TAlignment alignment);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  bool Down() const { return FDown; }
  void SetDown(bool value);
  TPopupMenu* DropDownMenu() const { return FDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* menu);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int index);
  TPngImageCollection* ImagesPng() const { return FImagesPng; }
  void SetImagesPng(TPngImageCollection* images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  int ImageWidth() const { return FImageWidth; }
  void SetImageWidth(int width);
  int ImageHeight() const { return FImageHeight; }
  void SetImageHeight(int height);
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult result) { FModalResult = result; }
  bool Separator() const { return FSeparator; }
  void SetSeparator(bool value);
  bool ShowCaption() const;
  void SetShowCaption(bool value);
  bool SpeedButton() const { return FSpeedButton; }
  void SetSpeedButton(bool value);
  bool SplitButton() const;
  void SetSplitButton(bool value);
  bool RotateCaption() const { return FRotateCaption; }
  void SetRotateCaption(bool value);
  // The control shown, alone among its siblings, while the button is down.
  TControl* BringControlToFront() const { return FBringControl; }
  void SetBringControlToFront(TControl* control);

  // Where the drop-down menu opens (screen): the button's top-right corner
  // when it is narrower than tall, else its bottom-left corner.
  TPoint MenuPosition() const;

  // The drawables after the frame.
  TDBitmap& Icon() { return *FIcon; }
  TDrawableGroup& CaptionGroup() { return *FCaptionGroup; }
  TLine& SplitLine() { return *FSplitLine; }
  TLine& DropDownArrow() { return *FArrow; }

  // Fills the icon drawable from ImagesPng (recoloured with the icon
  // roles); keeps the previous picture when there is no such image.
  virtual void LoadIcon();
  // Performs the click: down for a tab-like button, the modal result to the
  // parent form, then OnClick.
  virtual void DoClick();

  void BuildDrawables() override;
  void ColorsChanged() override;
  void EditPointerDown(TMouseButton button, TShiftState shift, double x, double y) override;
  void EditPointerUp(TMouseButton button, TShiftState shift, double x, double y) override;
  // OnClick fires only through DoClick.
  void Click() override {}
  bool TranslatesCaption() const override { return true; }
  std::u16string GCCaptionText() const override { return WideCaption(); }
  void SetGCDown(bool down) override { SetDown(down); }
  void BringTargetDestroyed(TGCControl* target) override;
  void WndProc(TMessage& message) override;

protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void TextChanged() override { RequestRebuild(); }
  void Notification(TComponent* component, TOperation operation) override;
  // Opens the drop-down menu at MenuPosition.
  virtual void OpenMenu();
  bool Inside(double x, double y) const { return x >= 0 && x <= Width() && y <= 0 && y >= -Height(); }

private:
  std::u16string FCaptionExt;
  TAlignment FCaptionAlignment = taCenter;
  bool FCancel = false;
  bool FDown = false;
  TPopupMenu* FDropDownMenu = nullptr;
  int FGroupIndex = 0;
  TPngImageCollection* FImagesPng = nullptr;
  int FImageIndex = -1;
  int FImageWidth = 0;
  int FImageHeight = 0;
  TModalResult FModalResult = mrNone;
  bool FSeparator = false;
  bool FSpeedButton = false;
  bool FRotateCaption = false;
  TControl* FBringControl = nullptr;
  TDBitmap* FIcon = nullptr;
  TDrawableGroup* FCaptionGroup = nullptr;
  TLine* FSplitLine = nullptr;
  TLine* FArrow = nullptr;
};
