/*
 * Builds one history step and keeps its items. Items checks the index before it dereferences.
 * Append points each item back at this group before storing it, so an item's Group() is set only
 * once it is stored.
 */
#include "odb/TUndoRedoGroup.h"

TUndoRedoGroup::TUndoRedoGroup(TUndoRedo& history, std::string caption, int32_t tag, TUndoRedoAfterEvent onAfter,
                               TUndoRedoQueryEvent onQuery)
    : FHistory(&history), FCaption(std::move(caption)), FTag(tag), FOnQuery(std::move(onQuery)), FOnAfter(std::move(onAfter)) {}

TUndoRedoGroup::~TUndoRedoGroup() = default;

TUndoRedoItem& TUndoRedoGroup::Items(int index) const {
  CheckUndoRedoListIndex(index, FItems.size());
  return *FItems[static_cast<size_t>(index)];
}

TUndoRedoItem& TUndoRedoGroup::Append(std::unique_ptr<TUndoRedoItem> item) {
  item->FGroup = this;
  FItems.push_back(std::move(item));
  return *FItems.back();
}
