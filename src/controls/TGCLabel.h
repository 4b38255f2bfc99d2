// A label: a caption in the toolkit's markup (GCCaption.h) laid out into
// words with wrapping, four alignments and an optional soft shadow. With an
// OnClick handler (SetOnClick) it is a link: underlined, in the link colour,
// glowing under the mouse, a tab stop, with the hand cursor. It sizes itself
// to its caption.
#pragma once

#include <string>

#include "GCCaption.h"
#include "TGCControl.h"

class TDrawable;
class TDrawableGroup;
class TRectangle;

class TGCLabel : public TGCControl {
public:
  explicit TGCLabel(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  // The caption in markup (UTF-16).
  // The caption is the control's UTF-16 caption (WideCaption), in markup;
  // the window walk of the translation translates it.
  std::u16string Caption() const { return WideCaption(); }
  void SetCaption(const std::u16string& caption) { SetWideCaption(caption); }
  bool TranslatesCaption() const override { return true; }
  void TextChanged() override { RequestRebuild(); }
  TGCAlignment CaptionAlignment() const { return FCaptionAlignment; }
  void SetCaptionAlignment(TGCAlignment alignment);
  int ShadowRadius() const { return FShadowRadius; }
  void SetShadowRadius(int radius);
  // Makes the label a link (a handler) or a plain label again (none).
  void SetOnClick(TNotifyEvent::THandler handler);
  bool IsLink() const { return static_cast<bool>(OnClick); }
  // The caption's offset from the left edge (a check box's box is left of it).
  int Indent() const { return FIndent; }

  // The drawables: the background and the caption's words.
  TRectangle& Background() { return *FBackground; }
  TDrawableGroup& CaptionGroup() { return *FCaptionGroup; }

  void BuildDrawables() override;
  std::u16string GCCaptionText() const override { return WideCaption(); }
  void Loaded() override;

protected:
  // Check boxes and radio buttons place their box here, before the caption.
  virtual void BuildBox() {}
  // The side of a check box's or radio button's box area: the height of one
  // line of the font, less 1.
  double BoxSide();
  // Check boxes and radio buttons: the caption indented, a tab stop, and the
  // box (pen width 2, no fill) added as the next drawable.
  TRectangle* AddBox();
  // The box from (3, -3) to (s + 1, -s - 1), s being BoxSide, with its soft
  // shadow.
  void PlaceBox(TRectangle& box);
  // Space with no modifier: true when the control toggled on it.
  virtual bool ToggleBySpace() { return false; }
  void KeyDown(uint16_t& key, TShiftState shift) override;
  // Space with no Shift, Ctrl or Alt.
  static bool IsPlainSpace(uint16_t key, TShiftState shift) {
    return key == 0x20 && !(shift & (ssShift | ssCtrl | ssAlt));
  }
  // A world point inside the client area.
  bool InsideClient(double x, double y) const { return x >= 0 && x <= Width() && y <= 0 && y >= -Height(); }
  int FIndent = 0;

private:
  TGCAlignment FCaptionAlignment = TGCAlignment::aLeft;
  int FShadowRadius = 0;
  TRectangle* FBackground = nullptr;
  TDrawableGroup* FCaptionGroup = nullptr;
};

// The colours of a check box or radio button by its state: its box, its
// mark (the tick's pen or the dot's fill, markIsPen) and its caption, with
// the caption's glow while hovered; true when one changed.
bool StoreGCBoxColors(TGCLabel& label, TDrawable& box, TDrawable& mark, bool markIsPen, bool hover);
