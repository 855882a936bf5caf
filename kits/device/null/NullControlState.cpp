/*
 * Keeps a call log, the counters that scripted faults and answers are measured against, and the
 * lost or not-reset state of one device. The control's log, counters and weak device pointer sit
 * behind mutex_, the device's life behind lifeMutex_. LoseDevice and CountResetBlockers copy the
 * device pointer out under mutex_ and call the device after releasing it, so neither holds both
 * locks at once. A loss runs from Lose through Poll, which counts down to NotReset, until SetLife
 * replaces it.
 */
#include "kits/device/null/NullShared.h"

namespace devicekit::null {

void NullControlState::SetLogging(bool on) {
  std::lock_guard<std::mutex> guard(mutex_);
  logging_.store(on, std::memory_order_relaxed);
}

std::vector<Call> NullControlState::TakeLog() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<Call> taken;
  taken.swap(log_);
  return taken;
}

void NullControlState::Log(Call call) {
  // A quick exit before locking. The flag is tested again under mutex_ because SetLogging may run
  // in between; nothing is appended once SetLogging(false) has returned, until logging is turned
  // on again.
  if (!IsLogging()) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (logging_.load(std::memory_order_relaxed)) log_.push_back(std::move(call));
}

void NullControlState::Log(CallKind kind, const void* object, std::initializer_list<uint32_t> args,
                           const void* object2) {
  if (!IsLogging()) return;
  Call call;
  call.kind = kind;
  call.object = object;
  call.object2 = object2;
  uint32_t i = 0;
  for (uint32_t arg : args) {
    // Call::args has six slots; further values are dropped.
    if (i == 6) break;
    call.args[i++] = arg;
  }
  Log(std::move(call));
}

void NullControlState::LoseDevice() {
  std::shared_ptr<NullDeviceShared> device;
  uint32_t polls = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    device = current_.lock();
    polls = script_.lostPolls;
  }
  if (device != nullptr) device->Lose(polls);
}

uint32_t NullControlState::CountResetBlockers() {
  std::shared_ptr<NullDeviceShared> device;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    device = current_.lock();
  }
  return device != nullptr ? device->blockers.Total() : 0;
}

uint32_t NullControlState::PresentCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return presented_;
}

bool NullControlState::TakeResourceCreation() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (resourceCreations_ >= script_.resourceCreatesAllowed) return false;
  ++resourceCreations_;
  return true;
}

bool NullControlState::CountPresentCall() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++presentCalls_;
  // Equality picks out a single call: with lostAtPresent 3 the third call answers true and the
  // fourth false.
  return script_.lostAtPresent != 0 && presentCalls_ == script_.lostAtPresent;
}

void NullControlState::CountPresented() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++presented_;
}

uint32_t NullControlState::NextOcclusionResult() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (occlusionNext_ >= script_.occlusionResults.size()) return 0;
  return script_.occlusionResults[occlusionNext_++];
}

void NullControlState::SetCurrentDevice(const std::shared_ptr<NullDeviceShared>& device) {
  std::lock_guard<std::mutex> guard(mutex_);
  current_ = device;
}

void NullDeviceShared::Lose(uint32_t polls) {
  std::lock_guard<std::mutex> guard(lifeMutex_);
  // With 0 polls the device skips Lost and can be reset at once.
  life_ = polls > 0 ? DeviceLife::Lost : DeviceLife::NotReset;
  pollsLeft_ = polls;
}

DeviceLife NullDeviceShared::Poll() {
  std::lock_guard<std::mutex> guard(lifeMutex_);
  if (life_ != DeviceLife::Lost) return life_;
  if (pollsLeft_ > 0) {
    --pollsLeft_;
    return DeviceLife::Lost;
  }
  life_ = DeviceLife::NotReset;
  return life_;
}

DeviceLife NullDeviceShared::Life() {
  std::lock_guard<std::mutex> guard(lifeMutex_);
  return life_;
}

void NullDeviceShared::SetLife(DeviceLife life) {
  std::lock_guard<std::mutex> guard(lifeMutex_);
  life_ = life;
  pollsLeft_ = 0;
}

}  // namespace devicekit::null
