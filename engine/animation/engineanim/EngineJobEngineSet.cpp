#include "engine/animation/engineanim/EngineJobEngineSet.h"

namespace qv {

void EngineJobEngineSet::Register(IAnimationEngine* engine) {
  if (engine == nullptr || registered_) return;
  registered_ = true;
  // The pose-blend engines register here with engine->RegisterJobEngine once they are built.
}

}  // namespace qv
