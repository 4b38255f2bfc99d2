// One column of a tree view: its title and width.
#pragma once

#include <string>

#include "classlib/TObject.h"

class TGCColumns;

class TGCColumn : public TPersistent {
public:
  explicit TGCColumn(TGCColumns* owner = nullptr) : FOwner(owner) {}
  VELTRIM_CLASS_INFO_DECL()

  // The title.
  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& text);
  // At least 10 pixels.
  double Width() const { return FWidth; }
  void SetWidth(double width);
  // The x of the column's start in its tree (0 in no tree).
  double Left() const;
  int Index() const;

private:
  TGCColumns* FOwner;
  std::u16string FText;
  double FWidth = 100;
};
