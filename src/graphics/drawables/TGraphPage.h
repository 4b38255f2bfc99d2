// A page frame of a paginated drawing: a rectangle sized from a named paper
// format (portrait or landscape) with eight picture decorations placed around
// it, which the host fills and which are not drawn while printing. Only the
// outline hits.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "TDBitmap.h"
#include "TRectangle.h"

class TGraphPage : public TSerializeableOf<TGraphPage, TRectangle>, public TDrawableContainer {
public:
  static const char* StaticClassName() { return "TGraphPage"; }
  // The decorations, in the order they are placed and stored.
  enum TDecoration { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, DecorationCount };

  TGraphPage();
  ~TGraphPage() override;

  // Records the name, sizes the frame from it (landscape swaps width and
  // height; the top-left corner stays) and places the decorations. A name
  // of no known size changes only the name.
  void SetPaperSize(const std::u16string& name);
  void SetPortrait(bool value);
  // Places the decorations around the frame: corners at their own size,
  // edges stretched along the sides.
  void PlaceDecorations();

  const std::u16string& PaperSizeName() const { return FPaperSize; }
  bool Portrait() const { return FPortrait; }
  TDBitmap& Decoration(int index) { return *static_cast<TDBitmap*>(FDecorations.at(static_cast<size_t>(index))); }
  std::array<int32_t, 4> PaperValues{0, 0, 0, 0};
  // While set the decorations are not drawn; not stored.
  bool Printing = false;
  // The decorations are stored with the page.
  bool DecorationsStored = false;

  // TDrawableContainer: the page holds its decorations as members.
  TDrawable& ContainerDrawable() override { return *this; }
  std::vector<TDrawable*>& Members() override { return FDecorations; }

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void Draw(TLayout& layout, bool withShadow) override;
  void MoveBy(double dx, double dy) override;
  void ReleaseCaches() override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;

protected:
  bool HitsOutlineOnly() const override { return true; }

private:
  bool FPortrait = true;
  std::u16string FPaperSize;
  std::vector<TDrawable*> FDecorations;
};

// The width and height in pixels at 96 pixels per inch of a paper size name
// (portrait): from "Drumvex8.dll" when it is there, else from the named
// sizes known here (A3, A4, A5, Letter, Legal). False for an unknown name.
bool PaperSizePixels(const std::u16string& name, const std::array<int32_t, 4>& values, int32_t& width,
                     int32_t& height);
