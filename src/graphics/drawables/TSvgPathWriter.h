// Writes the SVG path data of the outlines it takes: "M x y", "L x y" and
// "C x1 y1 x2 y2 x y" joined by single blanks, every coordinate shifted by
// (dx, dy); the outlines one after another, separated by a blank.
#pragma once

#include <string>

#include "TOutlineSink.h"

class TSvgPathWriter : public TOutlineSink {
public:
  TSvgPathWriter(int dx, int dy) : FDx(dx), FDy(dy) {}
  void Take(const TPathOutline& outline) override;
  const std::string& Text() const { return FText; }

private:
  int FDx, FDy;
  std::string FText;
};
