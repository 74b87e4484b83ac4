// The owner tree of the data-access components: a component has a name and
// at most one owner, and an owner frees what it owns when it is destroyed.
//
// Invariants: a component is in its owner's list exactly while its owner
// pointer names that owner; destroying a component takes it out of its
// owner's list first, so an owner never frees a component twice.  Free
// notifications go both ways: A is in B's list exactly while B is in A's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hvObject.h"

enum TComponentStateFlag : uint8_t { csLoading = 1, csDesigning = 2, csDestroying = 4, csReading = 8 };
enum TOperation : uint8_t { opInsert, opRemove };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name) { name_ = name; }
  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

  uint8_t ComponentState() const { return state_; }
  void SetComponentState(uint8_t flags) { state_ |= flags; }
  void ClearComponentState(uint8_t flags) { state_ &= static_cast<uint8_t>(~flags); }
  // Called once reading the component from a stream has ended.
  virtual void Loaded() { ClearComponentState(csLoading | csReading); }

  // A component that keeps a pointer to another one, not owned, asks to be
  // told when that one is freed: both are then told of the other's end
  // (Notification with opRemove), so neither keeps a pointer to a freed one.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

 protected:
  // Called in every derived destructor that must run its own teardown while
  // the object is still whole; idempotent.
  void BeginDestroy() { SetComponentState(csDestroying); }
  // The component is being freed (opRemove); it is no longer whole, so
  // only its address may be compared.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  uint8_t state_ = 0;
};
