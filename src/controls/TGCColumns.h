// The columns of a tree view, a collection stored with the tree's form. The
// tree watches them through TGCColumnsObserver: adding or deleting an item
// sets the tree's column count, a new title or width lays the tree out.
#pragma once

#include <memory>
#include <vector>

#include "TGCColumn.h"

class TGCTreeView;

class TGCColumnsObserver {
public:
  virtual ~TGCColumnsObserver() = default;
  // Items were added or deleted; `count` is the new count.
  virtual void ColumnsCounted(int count) = 0;
  virtual void ColumnTitleChanged(int index) = 0;
  virtual void ColumnWidthChanged(int index) = 0;
  // The x of the first column's start (after the horizontal scroll).
  virtual double ColumnsOrigin() const = 0;
};

class TGCColumns : public TPersistent {
public:
  explicit TGCColumns(TGCTreeView* tree = nullptr, TGCColumnsObserver* observer = nullptr)
      : FTree(tree), FObserver(observer) {}
  VELTRIM_CLASS_INFO_DECL()

  int Count() const { return static_cast<int>(FItems.size()); }
  TGCColumn* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  // Adding or deleting an item sets the tree's column count to the count.
  TGCColumn* Add();
  void Delete(int index);
  void Clear();
  void Assign(const TGCColumns& source);
  TGCTreeView* Tree() const { return FTree; }
  TGCColumnsObserver* Observer() const { return FObserver; }
  // The x where a column starts (0 without an observer).
  double LeftOf(int index) const;

private:
  TGCTreeView* FTree;
  TGCColumnsObserver* FObserver;
  std::vector<std::unique_ptr<TGCColumn>> FItems;
};
