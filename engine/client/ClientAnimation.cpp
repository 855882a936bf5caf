/*
 * Forwards each client animation call to the engine animation interface, looked up again on every
 * call, and does nothing when there is neither an injected interface nor a global one.
 */
#include "engine/client/ClientAnimation.h"

#include "engine/animation/engineanim/EngineAnimation.h"

namespace qv {

IEngineAnimation* CClientAnimation::Animation() const {
  return animation_ != nullptr ? animation_ : GetEngineAnimation();
}

void CClientAnimation::Init() {
  if (IEngineAnimation* animation = Animation()) animation->RegisterJobEngines();
}

void CClientAnimation::AdvancePlaybacks(uint32_t elapsedMs) {
  if (IEngineAnimation* animation = Animation()) animation->AdvancePlaybacks(elapsedMs);
}

void CClientAnimation::Term() {
  if (IEngineAnimation* animation = Animation()) animation->Reserved3();
}

}  // namespace qv
