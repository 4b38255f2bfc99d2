// Draws the rows of a tree view's column that meet a clip band: the rows
// are in display order with their tops falling from row to row, so the
// first row of the band is found by a binary search and a page costs the
// same with ten or ten thousand rows.
#pragma once

#include <vector>

class TGCTreeNode;
class TLayout;
class TTreeNodeHost;
class TTreeRows;

class TTreeRowPainter {
public:
  // `nodes` are the rows' nodes, row by row.
  TTreeRowPainter(const TTreeRows& rows, const std::vector<TGCTreeNode*>& nodes, TTreeNodeHost& host)
      : FRows(rows), FNodes(nodes), FHost(host) {}

  // Draws the triangles (column 0) and the column's texts of the rows that
  // reach into the band from `top` down to `bottom` (world y).
  void DrawRows(TLayout& layout, int column, double top, double bottom, bool withShadow) const;

private:
  const TTreeRows& FRows;
  const std::vector<TGCTreeNode*>& FNodes;
  TTreeNodeHost& FHost;
};
