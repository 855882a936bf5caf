/*
 * Adds the animation resource type to the registry and gives the engine a loader if it lacks one.
 */
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/resource/core/ResourceTypeRegistry.h"

namespace qv {

bool RegisterAnimType(IAnimationEngine* engine) {
  auto* type = new CAnimDataType(engine);
  const bool added = GetResourceTypeRegistry().Add(kAnimResourceTypeName, type, kFinalizeQueueMain);
  type->Release();  // the registry keeps its own reference when it took the type
  return added;
}

void InstallAnimLoader(IAnimationEngine* engine) {
  if (engine == nullptr) engine = GetAnimationEngine();
  if (engine == nullptr || !engine->HasNoLoader()) return;
  auto* loader = new CAnimResourceLoader();
  engine->SetLoader(loader);
  // A new loader starts with a count of one, which belongs to this function and is given up here.
  loader->Release();
}

bool RegisterAnimResourceType(IAnimationEngine* engine) {
  const bool registered = RegisterAnimType(engine);
  // Runs even when the type was refused, and the result tells only about the type.
  InstallAnimLoader(engine);
  return registered;
}

}  // namespace qv
