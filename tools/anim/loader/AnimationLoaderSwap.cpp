/*
 * Holds its own reference on the replaced loader, so that loader survives until the destructor
 * reinstalls it; the reference is dropped only after that.
 */
#include "tools/anim/loader/AnimationLoaderSwap.h"

#include "engine/animation/engine/AnimationLoader.h"

namespace qv::tools {

AnimationLoaderSwap::AnimationLoaderSwap(IAnimationEngine& engine, IAnimationLoader* loader)
    : engine_(engine), previous_(engine.GetLoader()) {
  if (previous_ != nullptr) previous_->AddRef();
  engine_.SetLoader(loader);
}

AnimationLoaderSwap::~AnimationLoaderSwap() {
  engine_.SetLoader(previous_);
  if (previous_ != nullptr) previous_->Release();
}

}  // namespace qv::tools
