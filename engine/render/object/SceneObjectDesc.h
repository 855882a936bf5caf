// What a render object's creation command hands the render thread: the scene object's first
// placement, colour and kind, and, for a world model, the engine object and the collision element
// the scene object draws. Copied by value into the command ring.
//
// Threads: filled on the main thread, read on the render thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"

namespace qv {

class CEngineObject;
struct CollisionElement;

inline constexpr uint32_t kSceneObjectDefaultFlags = 257;
inline constexpr uint32_t kSceneObjectKindWorldModel = 3;

struct SceneObjectDesc {
  ScaledTransform transform;
  uint8_t colour[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // blue, green, red, alpha
  uint8_t enabled = 1;
  float value = -1.0f;
  uint32_t flags = kSceneObjectDefaultFlags;
  uint32_t kind = kSceneObjectKindWorldModel;
  const void* parent = nullptr;
  // Identify what is drawn; the render thread never calls into the engine object.
  const CEngineObject* object = nullptr;
  const CollisionElement* element = nullptr;
};

}  // namespace qv
