// A single point. It is never drawn (only its grip shows in the editor); a
// press within the grip tolerance hits it. Exports: a DXF POINT, nothing in
// HTML or SVG.
#pragma once

#include "TDrawable.h"

class TPixPoint : public TSerializeableOf<TPixPoint, TDrawable> {
public:
  static const char* StaticClassName() { return "TPixPoint"; }

  // One point at (0, 0), pen width 0.
  TPixPoint();

  void Load(TODB& odb, int classVersion) override;
  bool HitTest(TLayout& layout, int mode, double& distance, double x, double y) override;
  void WriteHTML(THtmlWriter& writer, const std::u16string& folder, std::string& script) override;
  void WriteSVG(TSvgWriter& writer) override;
  void OutputToDocument(TLayout& layout) override;
  void WriteDXF(TDxfWriter& writer) override;
};
