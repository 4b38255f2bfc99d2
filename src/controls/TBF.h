// The shadow around a chrome form: a layered, never activated window 20
// pixels larger than the form on every side, showing eight soft masks (the
// corners and edges of the shadow) with per-pixel alpha, faded in when it
// appears. Dragging it resizes the form.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "classlib/TBitmap.h"
#include "classlib/TForm.h"

class TPngImageCollection;

class TBF : public TForm {
public:
  explicit TBF(TComponent* owner);
  ~TBF() override;
  VELTRIM_CLASS_INFO_DECL()

  // The eight masks, in order: top-left, top, top-right, right,
  // bottom-right, bottom, bottom-left, left (20 x 20 each).
  TPngImageCollection* Shadows = nullptr;
  // Paints the masks into a bitmap of the window's size and makes it the
  // window's content: at full opacity while resizing, otherwise faded in
  // (opacity 5, 10, ..., 255).
  void FormPaint(TObject* sender);

  // What the shadow knows of the form it belongs to: the form's window
  // hook (TGCFormWndProc) is one.
  class THost {
  public:
    // The form the shadow lies around (none: it acts on nothing).
    virtual TForm* Form() const = 0;
    // The shadow window is being destroyed.
    virtual void ShadowGone(TBF* shadow) = 0;
    // A resize by the shadow ended: the form's window caption set and its
    // toolkit controls shown at once.
    virtual void RepaintForm() = 0;

  protected:
    ~THost() = default;
  };

  // The host of the form this shadow belongs to (none: a free window).
  THost* Hook() const { return FHook; }
  void SetHook(THost* hook) { FHook = hook; }
  int ShadowWidthH() const { return FShadowWidthH; }
  int ShadowWidthV() const { return FShadowWidthV; }
  bool Resizing() const { return FResizing; }

  // Places the window around the form's window (20 more on every side),
  // not activated, directly below the form in the z-order and owned by the
  // form's owner, shown if it was hidden; repaints when its size changed or
  // it was hidden.
  void Reposition();
  // The hit code of a point of the window (client coordinates): the
  // corners and edges size the form; nothing inside, and nothing at all for
  // a form without a caption panel or without maximise in its icons.
  LRESULT HitTest(int x, int y) const;

  // The content last given to the window (32-bit, premultiplied alpha) and
  // the opacities of the last paint, in order.
  const TBitmap& Image() const { return FImage; }
  const std::vector<uint8_t>& LastOpacities() const { return FOpacities; }

  void WndProc(TMessage& message) override;

protected:
  void CreateParams(TCreateParams& params) override;

private:
  THost* FHook = nullptr;
  int FShadowWidthH = 20;
  int FShadowWidthV = 20;
  bool FResizing = false;
  TBitmap FImage{1, 1, TPixelFormat::pf32bit};
  std::vector<uint8_t> FOpacities;
};
