// Installs an animation loader in an engine for the swap's lifetime and puts back the loader it
// replaced (with the engine's reference on it) afterwards. Main thread.
#pragma once

#include "engine/animation/engine/AnimationEngine.h"

namespace qv::tools {

class AnimationLoaderSwap {
 public:
  AnimationLoaderSwap(IAnimationEngine& engine, IAnimationLoader* loader);
  ~AnimationLoaderSwap();
  AnimationLoaderSwap(const AnimationLoaderSwap&) = delete;
  AnimationLoaderSwap& operator=(const AnimationLoaderSwap&) = delete;

 private:
  IAnimationEngine& engine_;
  IAnimationLoader* previous_;
};

}  // namespace qv::tools
