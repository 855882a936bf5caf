/*
 * Keeps a reference-counted list of raw effect pointers and passes device loss and reset on to
 * them. The list takes no references of its own, so an effect has to be removed before it is
 * destroyed. One mutex guards the list, while the count is atomic and changes without it.
 */
#include "kits/effect/EffectPool.h"

#include <algorithm>

#include "kits/effect/EffectObject.h"

namespace effectkit {

uint32_t CEffectPool::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t CEffectPool::Release() {
  // fetch_sub returns the old count, so 1 gives 0 here; acquire-release ordering shows the
  // deleting thread what earlier releasers wrote.
  const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HResult CEffectPool::OnLostDevice() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  HResult result = devicekit::kOk;
  for (CEffect* effect : effects_) {
    const HResult step = effect->OnLostDevice();
    // Keeps the first failure but goes on, so later effects are still told.
    if (devicekit::Failed(step) && devicekit::Succeeded(result)) result = step;
  }
  return result;
}

HResult CEffectPool::OnResetDevice() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  HResult result = devicekit::kOk;
  for (CEffect* effect : effects_) {
    const HResult step = effect->OnResetDevice();
    if (devicekit::Failed(step) && devicekit::Succeeded(result)) result = step;
  }
  return result;
}

void CEffectPool::Add(CEffect* effect) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  effects_.push_back(effect);
}

void CEffectPool::Remove(CEffect* effect) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  effects_.erase(std::remove(effects_.begin(), effects_.end(), effect), effects_.end());
}

HResult CreateEffectPool(IEffectPool** pool) {
  if (pool == nullptr) return devicekit::kErrInvalidCall;
  *pool = new CEffectPool();
  return devicekit::kOk;
}

}  // namespace effectkit
