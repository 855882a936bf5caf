#include "engine/animation/engine/AnimationEngineImpl.h"

namespace qv {

// Set blocks are refused until the record readers are in.
uint32_t AnimationEngineImpl::CreateAnimationSetFromData(IStreamIn& /*stream*/, const AnimationSetBlockCounts& /*counts*/,
                                                         const AnimationStrings& /*strings*/, const char* /*name*/) {
  return 0;
}

}  // namespace qv
