// One step of the undo history: a caption, the caller's tag, the handlers
// asked before and told after the step is undone or redone, and the items
// in recording order. The group owns its items.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "odb/TUndoRedoItem.h"

class TUndoRedo;

// Asked before a step is undone (undo true) or redone (undo false); clearing
// `allow` leaves the history and every variable as they are.
using TUndoRedoQueryEvent = std::function<void(TUndoRedo& sender, int32_t tag, bool undo, bool& allow)>;
// Told after a step has been undone or redone.
using TUndoRedoAfterEvent = std::function<void(TUndoRedo& sender, int32_t tag, bool undo)>;

class TUndoRedoGroup {
public:
  TUndoRedoGroup(TUndoRedo& history, std::string caption, int32_t tag, TUndoRedoAfterEvent onAfter, TUndoRedoQueryEvent onQuery);
  ~TUndoRedoGroup();
  TUndoRedoGroup(const TUndoRedoGroup&) = delete;
  TUndoRedoGroup& operator=(const TUndoRedoGroup&) = delete;

  TUndoRedo& History() const { return *FHistory; }
  const std::string& Caption() const { return FCaption; }
  int32_t Tag() const { return FTag; }
  const TUndoRedoQueryEvent& OnQuery() const { return FOnQuery; }
  const TUndoRedoAfterEvent& OnAfter() const { return FOnAfter; }

  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError outside the list.
  TUndoRedoItem& Items(int index) const;

private:
  friend class TUndoRedo;
  // Makes room for one more item, so that adding it cannot fail.
  void Reserve() { FItems.reserve(FItems.size() + 1); }
  TUndoRedoItem& Append(std::unique_ptr<TUndoRedoItem> item);

  TUndoRedo* FHistory;
  std::string FCaption;
  int32_t FTag;
  TUndoRedoQueryEvent FOnQuery;
  TUndoRedoAfterEvent FOnAfter;
  std::vector<std::unique_ptr<TUndoRedoItem>> FItems;
};
