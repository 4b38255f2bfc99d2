/*
 * Implements the undo history. FGroups holds the steps oldest first, and FPosition counts the done
 * ones. BeginGroup and EndGroup bracket recording, and the recording calls reach the open step
 * through PrepareRecording. Step exchanges a group's items and compares FGeneration before and
 * after each handler to notice that a step was freed. FreeGroups takes steps out of the list
 * before freeing their owned objects through DisposeItem, then raises the first error once all are
 * gone.
 */
#include "odb/TUndoRedo.h"

#include "common/CaughtErrors.h"
#include "core/Cp1250.h"

namespace {

std::string ExpectedBeginText() { return "Oczekiwano rozpoczęcia rejestracji zmian."_cp; }
std::string ExpectedEndText() { return "Oczekiwano zakończenia rejestracji zmian."_cp; }
std::string InUseText(const std::string& className) {
  return "Usuwany obiekt klasy "_cp + className + " jest w użyciu."_cp;
}

}  // namespace

TUndoRedo::TUndoRedo() { Clear(); }

TUndoRedo::~TUndoRedo() {
  try {
    Clear();
  } catch (...) {
    // Catches all (a destructor): the steps are gone, refused objects stay with their users; the error is logged.
    LogCaughtError("Freeing the undo history");
  }
}

TUndoRedoGroup& TUndoRedo::Groups(int index) const {
  CheckUndoRedoListIndex(index, FGroups.size());
  return *FGroups[static_cast<size_t>(index)];
}

bool TUndoRedo::IsEmpty() const { return FGroups.empty() || FGroups.back()->Count() == 0; }

void TUndoRedo::BeginGroup(const std::string& caption, int32_t tag, TUndoRedoAfterEvent onAfter, TUndoRedoQueryEvent onQuery) {
  if (FRecording) {
    // Closing the open step first leaves the history usable after the raise: the half-built step
    // stays, unless it is empty.
    EndGroup();
    throw EUndoRedoException(ExpectedEndText());
  }
  if (OnRecording) {
    // Calls a copy, so a handler that reassigns OnRecording does not destroy the function while it
    // runs.
    const TRecordingEvent handler = OnRecording;
    handler(*this, true);
  }
  // Starting a step loses redo: the groups from FPosition on are freed.
  FreeGroups(FPosition, GroupCount());
  auto group = std::make_unique<TUndoRedoGroup>(*this, caption, tag, std::move(onAfter), std::move(onQuery));
  // Example: MaxGroups 3, three groups, position 3 gives surplus 1, so position drops to 2 and
  // group 0 is freed; after the push the position is 3 again.
  if (MaxGroups > 0 && GroupCount() >= MaxGroups) {
    const int surplus = GroupCount() - MaxGroups + 1;
    FPosition -= surplus;
    FreeGroups(0, surplus);
  }
  FGroups.push_back(std::move(group));
  FPosition = GroupCount();
  FRecording = true;
}

int TUndoRedo::EndGroup() {
  if (!FRecording) throw EUndoRedoException(ExpectedBeginText());
  if (OnRecording) {
    const TRecordingEvent handler = OnRecording;
    handler(*this, false);
  }
  const int count = FGroups.back()->Count();
  // An empty step is dropped, and FGeneration changes as it does for any removal of a step.
  if (count == 0) {
    FGroups.pop_back();
    --FPosition;
    ++FGeneration;
  }
  FRecording = false;
  return count;
}

bool TUndoRedo::CanUndo() const { return FPosition >= 1 && !FRecording && !FUndoing; }

bool TUndoRedo::CanRedo() const { return FPosition < GroupCount() && !FRecording && !FUndoing; }

void TUndoRedo::Undo() { Step(true); }

void TUndoRedo::Redo() { Step(false); }

void TUndoRedo::Step(bool undo) {
  const auto possible = [&] { return undo ? CanUndo() : CanRedo(); };
  if (!possible()) return;
  // With position 2 of 3 steps, undo takes group 1 and redo takes group 2.
  TUndoRedoGroup* group = FGroups[static_cast<size_t>(undo ? FPosition - 1 : FPosition)].get();
  // Copies: a handler may free the step.
  const int32_t tag = group->Tag();
  const TUndoRedoAfterEvent onAfter = group->OnAfter();
  const uint64_t generation = FGeneration;

  if (const TUndoRedoQueryEvent onQuery = group->OnQuery()) {
    bool allow = true;
    onQuery(*this, tag, undo, allow);
    if (!allow) return;
    // The handler may have begun a step or dropped this one.
    if (FGeneration != generation || !possible()) return;
  }

  FPosition += undo ? -1 : 1;
  FUndoing = true;
  // Resets the flags even when an Exchange raises or the loop returns early.
  struct TUndoingScope {
    TUndoRedo& History;
    ~TUndoingScope() {
      History.FUndoing = false;
      History.FUndoingItemIndex = -1;
    }
  } scope{*this};

  const int count = group->Count();
  for (int k = 0; k < count; ++k) {
    // With 3 items, undo exchanges 2, 1, 0 and redo exchanges 0, 1, 2.
    const int index = undo ? count - 1 - k : k;
    FUndoingItemIndex = index;
    group->FItems[static_cast<size_t>(index)]->Exchange(*this, undo);
    if (FGeneration != generation) return;  // a call handler freed the step
  }
  // Cleared before onAfter, so the handler sees CanUndo and CanRedo as they stand afterwards.
  FUndoing = false;
  FUndoingItemIndex = -1;
  if (onAfter) onAfter(*this, tag, undo);
}

void TUndoRedo::DiscardRedo() {
  if (FRecording) {
    EndGroup();
    throw EUndoRedoException(ExpectedEndText());
  }
  FUndoing = false;
  FreeGroups(FPosition, GroupCount());
}

void TUndoRedo::Clear() {
  FUndoing = false;
  FRecording = false;
  FPosition = 0;
  FreeGroups(0, GroupCount());
}

TUndoRedoGroup* TUndoRedo::PrepareRecording() {
  if (FRecording) {
    TUndoRedoGroup* group = FGroups.back().get();
    // Room is made before the item exists, so a failure to grow raises before any change is made.
    group->Reserve();
    return group;
  }
  if (AllowUnrecorded) return nullptr;
  throw EUndoRedoException(ExpectedBeginText());
}

void TUndoRedo::DisposeItem(TUndoRedoItem& item, std::exception_ptr& error) noexcept {
  try {
    const std::optional<TUndoRedoObject> object = item.OwnedObject();
    if (!object) return;
    if (OnCanFree) {
      const TCanFreeEvent handler = OnCanFree;
      if (!handler(*this, *object)) {
        // A refused object is let go without freeing, and only the first error is kept.
        item.ReleaseOwned();
        if (!error) error = std::make_exception_ptr(EUndoRedoException(InUseText(object->ClassName())));
        return;
      }
    }
    item.DeleteOwned();
  } catch (...) {
    // Catches all: the first error is kept and raised by the caller once every step is freed.
    item.ReleaseOwned();
    if (!error) error = std::current_exception();
  }
}

void TUndoRedo::FreeGroups(int first, int last) {
  if (first >= last) return;
  // Out of the list first: the history is consistent whatever the handlers do.
  std::vector<std::unique_ptr<TUndoRedoGroup>> freed(std::make_move_iterator(FGroups.begin() + first),
                                                     std::make_move_iterator(FGroups.begin() + last));
  FGroups.erase(FGroups.begin() + first, FGroups.begin() + last);
  // Tells a running Step that its group may be gone.
  ++FGeneration;
  std::exception_ptr error;
  // Every item is disposed even after an error; the groups are destroyed only after all of them.
  for (const std::unique_ptr<TUndoRedoGroup>& group : freed)
    for (const std::unique_ptr<TUndoRedoItem>& item : group->FItems) DisposeItem(*item, error);
  freed.clear();
  if (error) std::rethrow_exception(error);
}

void TUndoRedo::RecordWideValue(const std::u16string& name, TWideStringList& list, const std::u16string& newValue) {
  std::u16string oldValue = WideListValue(list, name);
  // Equal values record nothing and so never reach PrepareRecording, which means there is no raise
  // even outside a step.
  if (oldValue == newValue) return;
  TUndoRedoGroup* group = PrepareRecording();
  Commit(group, std::make_unique<TUndoRedoWideValueItem>(list, name, std::move(oldValue)),
         [&](TUndoRedoItem&) { SetWideListValue(list, name, newValue); });
}
