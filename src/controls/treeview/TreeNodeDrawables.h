// The drawables that show one node: a cache the tree fills from the node's
// state and places on the node's row when they are drawn or read.
#pragma once

#include <vector>

class TDrawableGroup;
class TLine;
class TText;

struct TTreeNodeDrawables {
  // One text per column, owned by the column regions.
  std::vector<TText*> Texts;
  // The triangle's group (owned by the first region) and its line.
  TDrawableGroup* ButtonGroup = nullptr;
  TLine* Button = nullptr;
};
