/*
 * Implements ownership and free notification for components. Each component keeps a list of the
 * components it owns and a list of free-notification links that is kept on both sides. Its
 * destructor first unlinks and tells every linked component, then frees the components it owns,
 * last first, then leaves its owner's list. Inserting a component moves it from its previous owner
 * and refuses any ownership cycle.
 */
#include "TComponent.h"

#include <algorithm>

#include "FilerErrors.h"
#include "core/TStringList.h"

// Tag is the only property published here, with default 0; the false argument registers no
// constructor for this class.
VELTRIM_CLASS_INFO_IMPL(TComponent, TPersistent, [](TPublisher<TComponent>& p) {
  p.Int("Tag", [](TComponent& c) { return c.Tag; }, [](TComponent& c, int64_t v) { c.Tag = static_cast<intptr_t>(v); }, 0);
}, false)

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Set first, so Notification handlers called below can see that this component is being
  // destroyed.
  FComponentState |= csDestroying;
  // Tell everyone linked to us before we go away.
  while (!FFreeNotifies.empty()) {
    // Each link is dropped on both sides before the other is told, so that component keeps no
    // pointer back to this one.
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& theirs = other->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, TOperation::opRemove);
  }
  // Owned components go before this one leaves its owner, so they are freed while this component
  // is still whole.
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* component = FComponents.back();
    FComponents.pop_back();
    // Clearing the owner first stops the child's destructor from calling RemoveComponent on this
    // one, which would notify a second time.
    component->FOwner = nullptr;
    Notification(component, TOperation::opRemove);
    delete component;
  }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // An empty name never matches, so unnamed components are never found.
  if (name.empty()) return nullptr;
  for (TComponent* component : FComponents)
    if (CompareTextIgnoringCase(component->FName, name) == 0) return component;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  // Owned by itself or by a component it owns, it would free itself while
  // freeing its own components, without end.
  for (const TComponent* owner = this; owner; owner = owner->FOwner)
    if (owner == component) throw EInvalidOperation("A component cannot be owned by itself or by a component it owns");
  // The old owner is told of the removal before the new owner is told of the insertion.
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  FComponents.push_back(component);
  component->FOwner = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  // A component this one does not own is ignored, with no notification.
  if (it == FComponents.end()) return;
  Notification(component, TOperation::opRemove);
  FComponents.erase(it);
  component->FOwner = nullptr;
}

void TComponent::SetDesigning(bool designing) {
  SetState(csDesigning, designing);
  for (TComponent* component : FComponents) component->SetDesigning(designing);
}

void TComponent::FreeNotification(TComponent* component) {
  // Null and self are ignored; since links are always added on both sides, checking this list
  // alone prevents duplicates.
  if (!component || component == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(component);
    component->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component), FFreeNotifies.end());
  auto& theirs = component->FFreeNotifies;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}
