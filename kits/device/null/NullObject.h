// The bookkeeping every object of a null device shares: the live-object count, the reset rule
// (a Default-pool resource, a query or a caller's reference on the device's own surfaces keeps
// Reset from succeeding while the caller holds it), and the log line at its end.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "kits/device/core/CountedObject.h"
#include "kits/device/core/ResetBlockers.h"
#include "kits/device/null/NullShared.h"

namespace devicekit::null {

struct NullObjectSetup {
  std::shared_ptr<NullDeviceShared> owner;
  std::optional<ResetBlockerKind> blocker;  // what the caller's references count as
  bool counted = true;                      // counts as a live object from the start
  uint32_t external = 1;                    // the caller's references at creation
  uint32_t internal = 0;                    // the device's
};

// `Base` is CountedObject<I> or ResourceObject<I> (with its constructor arguments after the
// counts).
template <class Base>
class NullObject : public Base {
 public:
  using Interface = typename Base::InterfaceType;

  template <class... Args>
  explicit NullObject(NullObjectSetup setup, Args&&... args)
      : Base(std::forward<Args>(args)..., setup.external, setup.internal),
        owner_(std::move(setup.owner)),
        blocker_(setup.blocker),
        counted_(setup.counted) {
    if (counted_) owner_->control->ObjectMade();
    if (blocker_ && setup.external > 0) owner_->blockers.Add(*blocker_);
  }

  const std::shared_ptr<NullDeviceShared>& Owner() const { return owner_; }
  NullControlState& Control() const { return *owner_->control; }
  // The pointer the caller sees, as the log names the object.
  const void* LogName() const { return static_cast<const Interface*>(this); }

  // An object the device owned that outlives it starts counting as live.
  void StartCounting() {
    if (!counted_.exchange(true)) owner_->control->ObjectMade();
  }

 protected:
  void OnExternalAcquired() override {
    if (blocker_) owner_->blockers.Add(*blocker_);
  }
  void OnExternalReleased() override {
    if (blocker_) owner_->blockers.Remove(*blocker_);
  }
  void OnFinalRelease() override {
    NullControlState& control = *owner_->control;
    control.Log(CallKind::DestroyResource, LogName(), {});
    if (counted_.load()) control.ObjectGone();
    delete this;
  }

 private:
  std::shared_ptr<NullDeviceShared> owner_;
  const std::optional<ResetBlockerKind> blocker_;
  std::atomic<bool> counted_;
};

}  // namespace devicekit::null
