// The undo history: records changes to variables and lists as they are made,
// grouped into named steps, and takes the most recent step back.
//
// A change is recorded by handing the history the variable, its old value
// and its new value: the history keeps the old value and assigns the new one
// itself. Undoing a step exchanges every recorded value with the variable's
// current content, last change first; redoing exchanges them again, first
// change first. Beginning a new step drops the undone ones.
//
//   history.BeginGroup("Przesunięcie"_cp);
//   history.RecordDouble(FX, FX, x);
//   history.RecordObject(FShadow, newShadow, true, FShadow);
//   history.EndGroup();
//
// Ownership: the history owns its steps, a step its items. An item recorded
// with the owns flag owns the object that is out of use: for a reference,
// the object it holds; for a list element, the element while it is not in
// the list. Lists of std::unique_ptr and std::unique_ptr references always
// hand their out-of-use objects to the history.
//
// Errors are EUndoRedoException; a list index outside the list is EListError.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/TStringList.h"
#include "odb/EUndoRedoException.h"
#include "odb/TUndoRedoGroup.h"
#include "odb/TUndoRedoItem.h"

class TUndoRedo {
public:
  // Told when a step opens (starting true) and before it closes (false).
  using TRecordingEvent = std::function<void(TUndoRedo& sender, bool starting)>;
  // Asked before an owned object is freed; false keeps it alive and raises
  // "Usuwany obiekt klasy ... jest w użyciu.".
  using TCanFreeEvent = std::function<bool(TUndoRedo& sender, const TUndoRedoObject& object)>;

  TUndoRedo();
  // Frees every step; objects refused by OnCanFree are left alone.
  ~TUndoRedo();
  TUndoRedo(const TUndoRedo&) = delete;
  TUndoRedo& operator=(const TUndoRedo&) = delete;

  // Opens a new step, dropping the undone steps (and, with MaxGroups, the
  // oldest ones). With a step still open, closes it and raises.
  void BeginGroup(const std::string& caption, int32_t tag = 0, TUndoRedoAfterEvent onAfter = {}, TUndoRedoQueryEvent onQuery = {});
  // Closes the open step; gives its item count, 0 when it was dropped as empty.
  int EndGroup();

  // Takes the last done step back / brings the first undone step back.
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const;

  // Drops the undone steps; with a step open, closes it and raises.
  void DiscardRedo();
  // Drops every step.
  void Clear();

  bool IsRecording() const { return FRecording; }
  // True while a step is being undone or redone.
  bool IsUndoing() const { return FUndoing; }
  // True when there is no step, or the last step has no items.
  bool IsEmpty() const;

  // The steps, oldest first; the first Position() of them are done.
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  TUndoRedoGroup& Groups(int index) const;
  int Position() const { return FPosition; }
  // The index of the item being exchanged while a step is undone or redone, else -1.
  int UndoingItemIndex() const { return FUndoingItemIndex; }

  // 0: unlimited; otherwise the number of steps kept.
  int32_t MaxGroups = 0;
  // Whether a recording call outside a step just makes the change (owned
  // objects put out of use are then freed at once) instead of raising.
  bool AllowUnrecorded = false;
  TRecordingEvent OnRecording;
  TCanFreeEvent OnCanFree;

  // ---- Recording calls. Those for values do nothing when the old and the new
  // value are equal (doubles compare numerically, texts exactly).

  void RecordInteger(int32_t oldValue, int32_t newValue, int32_t& variable) { RecordValue(variable, oldValue, newValue); }
  void RecordDouble(double& variable, double oldValue, double newValue) { RecordValue(variable, oldValue, newValue); }
  void RecordBoolean(bool oldValue, bool newValue, bool& variable) { RecordValue(variable, oldValue, newValue); }
  void RecordByte(uint8_t oldValue, uint8_t newValue, uint8_t& variable) { RecordValue(variable, oldValue, newValue); }
  void RecordWideString(const std::u16string& oldValue, const std::u16string& newValue, std::u16string& variable) {
    RecordValue(variable, oldValue, newValue);
  }
  // The value of a name in a "name=value" list; the old value is read from
  // the list, and an empty new value deletes the line.
  void RecordWideValue(const std::u16string& name, TWideStringList& list, const std::u16string& newValue);

  // A variable of any other copyable, comparable type (colours, enumerations, points).
  template <class V>
  void RecordValue(V& variable, std::type_identity_t<V> oldValue, std::type_identity_t<V> newValue) {
    if (oldValue == newValue) return;
    TUndoRedoGroup* group = PrepareRecording();
    Commit(group, std::make_unique<TUndoRedoValueItem<V>>(variable, std::move(oldValue)),
           [&](TUndoRedoItem&) { variable = std::move(newValue); });
  }

  // An element of an array of values (points, flags). The record holds the
  // array and the index, so it stays valid when the array grows or shrinks
  // later in the step; an unchanged value records nothing.
  template <class V>
  void RecordElement(std::vector<V>& array, int index, std::type_identity_t<V> newValue) {
    CheckUndoRedoListIndex(index, array.size());
    V oldValue = array[static_cast<size_t>(index)];
    if (oldValue == newValue) return;
    TUndoRedoGroup* group = PrepareRecording();
    Commit(group, std::make_unique<TUndoRedoElementItem<V>>(array, index, std::move(oldValue)),
           [&](TUndoRedoItem&) { array[static_cast<size_t>(index)] = std::move(newValue); });
  }
  // Inserts a value into an array at the index (0 to the array's size) /
  // removes the value at the index; undo does the opposite.
  template <class V>
  void RecordInsertElement(std::vector<V>& array, int index, std::type_identity_t<V> value) {
    TUndoRedoGroup* group = PrepareRecording();
    CheckUndoRedoListIndex(index, array.size() + 1);
    Commit(group, std::make_unique<TUndoRedoArrayItem<V>>(array, index, std::move(value), false), Exchanging());
  }
  template <class V>
  void RecordRemoveElement(std::vector<V>& array, int index) {
    TUndoRedoGroup* group = PrepareRecording();
    CheckUndoRedoListIndex(index, array.size());
    Commit(group, std::make_unique<TUndoRedoArrayItem<V>>(array, index, array[static_cast<size_t>(index)], true),
           Exchanging());
  }

  // An object reference; with `owns` the history owns the object that is out of use.
  template <class T>
  void RecordObject(std::type_identity_t<T*> oldObject, std::type_identity_t<T*> newObject, bool owns, T*& variable) {
    if (oldObject == newObject) return;
    TUndoRedoGroup* group = PrepareRecording();
    Commit(group, std::make_unique<TUndoRedoObjectItem<T>>(variable, oldObject, owns), [&](TUndoRedoItem&) { variable = newObject; });
  }
  // An owning reference: the old object goes to the history. Outside a step
  // (without AllowUnrecorded) the new object is freed with the error.
  template <class T, class D>
  void RecordObject(std::type_identity_t<std::unique_ptr<T, D>> newObject, std::unique_ptr<T, D>& variable) {
    if (newObject == variable) {
      static_cast<void>(newObject.release());  // the same object: the variable keeps it
      return;
    }
    TUndoRedoGroup* group = PrepareRecording();
    Commit(group, std::make_unique<TUndoRedoOwnedObjectItem<T, D>>(variable, std::move(variable)),
           [&](TUndoRedoItem&) { variable = std::move(newObject); });
  }

  // Inserts the object into the list at the index (0 to the list's size).
  template <class T>
  void RecordInsert(std::vector<T*>& list, std::type_identity_t<T*> object, bool owns, int index) {
    TUndoRedoGroup* group = PrepareRecording();
    CheckUndoRedoListIndex(index, list.size() + 1);
    Commit(group, std::make_unique<TUndoRedoListItem<T>>(list, index, object, owns, false), Exchanging());
  }
  template <class T, class D>
  void RecordInsert(std::vector<std::unique_ptr<T, D>>& list, std::type_identity_t<std::unique_ptr<T, D>> object, int index) {
    TUndoRedoGroup* group = PrepareRecording();
    CheckUndoRedoListIndex(index, list.size() + 1);
    Commit(group, std::make_unique<TUndoRedoOwnedListItem<T, D>>(list, index, std::move(object), false), Exchanging());
  }

  // Removes the element at the index from the list without freeing it; with
  // `owns` the history owns it while it is out of the list. A negative index
  // does nothing.
  template <class T>
  void RecordRemove(std::vector<T*>& list, int index, bool owns) {
    if (index < 0) return;
    TUndoRedoGroup* group = PrepareRecording();
    CheckUndoRedoListIndex(index, list.size());
    Commit(group, std::make_unique<TUndoRedoListItem<T>>(list, index, list[static_cast<size_t>(index)], owns, true), Exchanging());
  }
  template <class T, class D>
  void RecordRemove(std::vector<std::unique_ptr<T, D>>& list, int index) {
    if (index < 0) return;
    TUndoRedoGroup* group = PrepareRecording();
    CheckUndoRedoListIndex(index, list.size());
    Commit(group, std::make_unique<TUndoRedoOwnedListItem<T, D>>(list, index, nullptr, true), Exchanging());
  }

  // Records a call of the handler with the value, made when the step is
  // undone (undo true) or redone (undo false); nothing is called now.
  template <class V>
  void RecordCall(V value, TUndoRedoCallEvent<std::type_identity_t<V>> handler) {
    TUndoRedoGroup* group = PrepareRecording();
    Commit(group, std::make_unique<TUndoRedoCallItem<V>>(std::move(value), std::move(handler)), [](TUndoRedoItem&) {});
  }

private:
  // The open step, with room for one more item; none outside a step when
  // AllowUnrecorded is set; otherwise raises.
  TUndoRedoGroup* PrepareRecording();
  // Adds the item to the step and then makes the change; outside a step
  // makes the change and frees the item, with the object it owns, at once.
  template <class Change>
  void Commit(TUndoRedoGroup* group, std::unique_ptr<TUndoRedoItem> item, Change&& change) {
    TUndoRedoItem& added = *item;
    if (group) {
      group->Append(std::move(item));
      change(added);
    } else {
      change(added);
      std::exception_ptr error;
      DisposeItem(*item, error);
      item.reset();
      if (error) std::rethrow_exception(error);
    }
  }
  auto Exchanging() {
    return [this](TUndoRedoItem& item) { item.Exchange(*this, false); };
  }
  void Step(bool undo);
  // Frees the object an item owns, asking OnCanFree first. A refused object
  // (or one whose handler failed) is let go without freeing, and the first
  // such error is kept in `error`.
  void DisposeItem(TUndoRedoItem& item, std::exception_ptr& error) noexcept;
  // Removes the steps [first, last) and frees them; raises the first error
  // of DisposeItem once all of them are gone.
  void FreeGroups(int first, int last);

  std::vector<std::unique_ptr<TUndoRedoGroup>> FGroups;
  int FPosition = 0;
  int FUndoingItemIndex = -1;
  bool FUndoing = false;
  bool FRecording = false;
  // Counts removals of steps, so that a step being undone notices when a
  // handler has freed it.
  uint64_t FGeneration = 0;
};
