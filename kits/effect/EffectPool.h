// The effect pool: the list of its live effects, which its OnLostDevice / OnResetDevice reach.
// An effect holds a reference to its pool and leaves the list when it dies.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "kits/effect/Effect.h"

namespace effectkit {

class CEffect;

class CEffectPool final : public IEffectPool {
 public:
  uint32_t AddRef() override;
  uint32_t Release() override;
  HResult OnLostDevice() override;
  HResult OnResetDevice() override;

  void Add(CEffect* effect);
  void Remove(CEffect* effect);

 protected:
  ~CEffectPool() override = default;

 private:
  std::atomic<uint32_t> references_{1};
  // Recursive: an effect's lost or reset call may not re-enter the pool today, but a list walk
  // that calls out must not deadlock if it ever does.
  std::recursive_mutex mutex_;
  std::vector<CEffect*> effects_;
};

}  // namespace effectkit
