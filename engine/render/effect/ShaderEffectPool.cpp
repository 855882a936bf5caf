// The list of loaded effects and the effect kit's pool they share.
#include "engine/render/effect/ShaderEffect.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

struct PoolState {
  // The kit's pool is made with the state, so whatever the kit builds for it is complete before
  // the state is, and still there when the state's exit handler releases the pool.
  PoolState() {
    if (devicekit::Failed(effectkit::CreateEffectPool(&pool))) pool = nullptr;
  }
  ~PoolState() {
    if (pool != nullptr) pool->Release();
  }
  PoolState(const PoolState&) = delete;
  PoolState& operator=(const PoolState&) = delete;

  effectkit::IEffectPool* pool = nullptr;
  CShaderEffect* head = nullptr;
  uint32_t count = 0;
};

PoolState& GetPoolState() {
  static PoolState state;
  return state;
}

}  // namespace

void ShaderEffectPool::Add(CShaderEffect* effect) {
  PoolState& state = GetPoolState();
  if (effect == nullptr || effect == state.head || effect->prev_ != nullptr) return;  // listed already
  effect->prev_ = nullptr;
  effect->next_ = state.head;
  if (state.head != nullptr) state.head->prev_ = effect;
  state.head = effect;
  ++state.count;
}

void ShaderEffectPool::Remove(CShaderEffect* effect) {
  PoolState& state = GetPoolState();
  if (effect == nullptr || (effect != state.head && effect->prev_ == nullptr)) return;  // not listed
  if (effect->prev_ != nullptr) effect->prev_->next_ = effect->next_;
  else state.head = effect->next_;
  if (effect->next_ != nullptr) effect->next_->prev_ = effect->prev_;
  effect->next_ = effect->prev_ = nullptr;
  --state.count;
}

void ShaderEffectPool::OnLostDevice() {
  for (CShaderEffect* effect = GetPoolState().head; effect != nullptr; effect = effect->next_) {
    if (effect->effect_ != nullptr) effect->effect_->OnLostDevice();
  }
}

bool ShaderEffectPool::OnResetDevice() {
  bool all = true;
  for (CShaderEffect* effect = GetPoolState().head; effect != nullptr; effect = effect->next_) {
    if (effect->effect_ != nullptr && devicekit::Failed(effect->effect_->OnResetDevice())) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "[render] effect \"%s\" could not be restored after a device reset\n",
                                   effect->GetResourceName() != nullptr ? effect->GetResourceName() : "");
      all = false;
    }
  }
  return all;
}

effectkit::IEffectPool* ShaderEffectPool::GetPool() { return GetPoolState().pool; }

uint32_t ShaderEffectPool::GetEffectCount() const { return GetPoolState().count; }

ShaderEffectPool& GetShaderEffectPool() {
  static ShaderEffectPool pool;
  return pool;
}

}  // namespace qv
