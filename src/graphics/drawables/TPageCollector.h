// Receives the pages of a drawing rendered as metafiles (a layout hands each
// one over with its position and size in world units).
#pragma once

class TMetafile;

class TPageCollector {
public:
  virtual ~TPageCollector() = default;
  virtual void CollectPage(TMetafile& metafile, double x, double y, double width, double height) = 0;
};
