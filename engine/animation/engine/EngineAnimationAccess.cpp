/*
 * Hands out the engine animation interface through one function-local static holder shared by its
 * callers.
 */
#include "engine/animation/engine/EngineAnimationAccess.h"

namespace qv {

IEngineAnimation* EngineAnimationOfLibrary() {
  static TInterfaceHolder<IEngineAnimation> holder(kEngineAnimationInterfaceName);
  return holder.GetInterface();
}

}  // namespace qv
