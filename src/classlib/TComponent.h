// Components with ownership: an owner frees, in reverse order of insertion,
// the components it owns when it is destroyed. A component destroyed on its
// own first leaves its owner's list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TClassInfo.h"
#include "TObject.h"

enum class TOperation { opInsert, opRemove };

// Component state flags.
enum TComponentStateFlag : unsigned {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
};

class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  VELTRIM_CLASS_INFO_DECL()
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // Creates a component owned by this one; the returned pointer is borrowed.
  template <class T, class... Args>
  T* Create(Args&&... args) {
    return new T(this, std::forward<Args>(args)...);
  }

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& name) { FName = name; }
  intptr_t Tag = 0;

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
  // The owned component with this name (case-insensitive), or none.
  TComponent* FindComponent(const std::string& name) const;

  // Moves ownership: the component leaves its old owner's list. A component
  // cannot own itself or its owners (EInvalidOperation).
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  unsigned ComponentState() const { return FComponentState; }
  bool HasState(TComponentStateFlag flag) const { return (FComponentState & flag) != 0; }
  void SetDesigning(bool designing);
  virtual void Loaded() { FComponentState &= ~csLoading; }
  // The loading bracket of component streaming: csLoading and csReading on
  // while a stream is read into the component.
  void SetLoading(bool loading) { SetState(csLoading | csReading, loading); }

  // Streaming: the component that holds this one in a stream (a control's
  // parent, a menu item's menu), and the components written inside this one.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent*) {}
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {}

  // Asks to be told (Notification with opRemove) when `component` is destroyed,
  // even when this one does not own it.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  // Notification is reachable through this for the class library's helpers.
  void Notify(TComponent* component, TOperation operation) { Notification(component, operation); }

protected:
  // Told when a component is inserted into or removed from this owner, or
  // when a component this one watches is destroyed.
  virtual void Notification(TComponent* component, TOperation operation) {}
  void SetState(unsigned flags, bool on) { FComponentState = on ? (FComponentState | flags) : (FComponentState & ~flags); }
  // Frees the owned components, last first.
  void DestroyComponents();

private:
  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;      // owned
  std::vector<TComponent*> FFreeNotifies;    // watched or watching, both ways
  unsigned FComponentState = 0;
};
