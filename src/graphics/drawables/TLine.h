// A polyline with cubic Bézier segments and an optional arrowhead at either
// end. Arrowheads are filled with the fill colour, so setting one on a line
// without fill gives it a white fill; the line's own path is never filled
// while it has an arrow.
#pragma once

#include "TEdgedable.h"

// Arrow kinds.
constexpr int32_t LineArrowNone = 0;
constexpr int32_t LineArrowHead = 1;

class TLine : public TSerializeableOf<TLine, TEdgedable> {
public:
  static const char* StaticClassName() { return "TLine"; }

  int32_t StartArrow() const { return FStartArrow; }
  int32_t EndArrow() const { return FEndArrow; }
  void SetStartArrow(int32_t kind);
  void SetEndArrow(int32_t kind);
  // With no record (reading, building lines in code).
  void SetArrowsRaw(int32_t startArrow, int32_t endArrow) {
    FStartArrow = startArrow;
    FEndArrow = endArrow;
  }

  // The outline of the arrowhead at the start (or the end): tip, wing, wing,
  // tip; the tip at the end point and the base 20 units towards the first
  // point that differs from it, the wings 7.5 units on either side.
  std::vector<TDoublePoint> ArrowHead(bool atEnd) const;

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void DiscardOnCancel(TDrawableHost* control, bool& discard) override;
  void Draw(TLayout& layout, bool withShadow) override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;
  // While the line is being created each press fixes a point: a new last
  // point follows the pointer.
  void PointerDown(TDrawableHost* control, int shift, bool& handled, bool adding, double x, double y) override;

private:
  void SetArrow(int32_t& field, int32_t kind);

  // Fields in the order of the stored class.
  int32_t FEndArrow = LineArrowNone;
  int32_t FStartArrow = LineArrowNone;
};
