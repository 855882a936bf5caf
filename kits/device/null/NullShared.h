// What the null factory, its devices and every object they made share: the script, the call
// log, the counts the control answers, and per device the reset-rule counts and the loss state.
//
// Locks, always taken in this order: a device's own lock, then NullControlState::mutex (script,
// log, counters), then NullDeviceShared::lifeMutex (loss state). Objects' memory locks are
// never held while another is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kits/device/core/ResetBlockers.h"
#include "kits/device/null/NullDevice.h"

namespace devicekit::null {

struct NullDeviceShared;

class NullControlState final : public INullControl {
 public:
  explicit NullControlState(const NullScript& script) : script_(script) {}

  NullScript& Script() override { return script_; }
  void SetLogging(bool on) override;
  std::vector<Call> TakeLog() override;
  void LoseDevice() override;
  uint32_t CountResetBlockers() override;
  uint32_t CountLiveObjects() override { return liveObjects_.load(std::memory_order_acquire); }
  uint32_t PresentCount() override;

  // Script reads, under the lock.
  template <class Read>
  auto ReadScript(Read read) {
    std::lock_guard<std::mutex> guard(mutex_);
    return read(static_cast<const NullScript&>(script_));
  }

  bool IsLogging() const { return logging_.load(std::memory_order_relaxed); }
  void Log(Call call);
  // Logs a call of `kind` about `object` (and `object2`) with up to six arguments.
  void Log(CallKind kind, const void* object, std::initializer_list<uint32_t> args,
           const void* object2 = nullptr);

  void ObjectMade() { liveObjects_.fetch_add(1, std::memory_order_acq_rel); }
  void ObjectGone() { liveObjects_.fetch_sub(1, std::memory_order_acq_rel); }

  // Counts a resource creation against the script's allowance; false once it is used up.
  bool TakeResourceCreation();
  // Counts a Present call; true when the script makes this one find the device lost.
  bool CountPresentCall();
  void CountPresented();
  // The next scripted occlusion result (0 once used up).
  uint32_t NextOcclusionResult();

  // The device the control's loss and reset-blocker calls are about (the latest one made).
  void SetCurrentDevice(const std::shared_ptr<NullDeviceShared>& device);

 private:
  std::mutex mutex_;
  NullScript script_;
  std::atomic<bool> logging_{true};
  std::vector<Call> log_;
  std::atomic<uint32_t> liveObjects_{0};
  uint32_t resourceCreations_ = 0;
  uint32_t presentCalls_ = 0;
  uint32_t presented_ = 0;
  size_t occlusionNext_ = 0;
  std::weak_ptr<NullDeviceShared> current_;
};

enum class DeviceLife : uint8_t {
  Ok,
  Lost,      // TestCooperativeLevel answers kErrDeviceLost for the polls left, then NotReset
  NotReset,  // resettable
};

// What outlives a device as long as one of its objects does.
struct NullDeviceShared {
  explicit NullDeviceShared(std::shared_ptr<NullControlState> control) : control(std::move(control)) {}

  // Loses the device with `polls` kErrDeviceLost answers to come.
  void Lose(uint32_t polls);
  // One TestCooperativeLevel poll.
  DeviceLife Poll();
  DeviceLife Life();
  void SetLife(DeviceLife life);

  const std::shared_ptr<NullControlState> control;
  ResetBlockers blockers;

 private:
  std::mutex lifeMutex_;
  DeviceLife life_ = DeviceLife::Ok;
  uint32_t pollsLeft_ = 0;
};

}  // namespace devicekit::null
