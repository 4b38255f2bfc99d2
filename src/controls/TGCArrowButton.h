// A small button showing a chevron (scroll bars and the combo box use it):
// no edges and no focus by default.
#pragma once

#include "TGCButton.h"

enum class TGCArrowKind { akLeft, akUp, akRight, akDown };

class TGCArrowButton : public TGCButton {
public:
  explicit TGCArrowButton(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  TGCArrowKind Kind() const { return FKind; }
  void SetKind(TGCArrowKind kind);
  TLine& Chevron() { return *FChevron; }

  void BuildDrawables() override;

private:
  TGCArrowKind FKind = TGCArrowKind::akLeft;
  TLine* FChevron = nullptr;
};
