// The object creation record: filled by the game module or the engine before an object is
// created, read by the side's creation code, the object's Init and the kind's init hook.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"

namespace qv {

class CWorld;
class GameObjectClass;
class CEngineObject;

inline constexpr uint32_t kCreateNameSize = 32;
inline constexpr uint32_t kCreateModelNameSize = 255;

struct ObjectCreateParams {
  uint8_t type = 32;  // class or type byte (a world model ignores it)
  uint8_t kind = 0;   // engine object kind: 0 plain, 1 model instance, 2 world model
  uint32_t engineFlags = 0;
  Vec3 position{0.0f, 0.0f, 0.0f};
  Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
  float scale = 1.0f;
  float secondFactor = 1.0f;
  uint16_t resourceStringOffset = 0xFFFF;
  GameObjectClass* objectClass = nullptr;
  const char* elementName = nullptr;
  const char* objectName = nullptr;  // when not null, the name the object takes a copy of
  char name[kCreateNameSize] = {};   // copied when objectName is null and this is not empty
  char modelFile[kCreateModelNameSize] = {};
  float updateCountdown = 0.0f;
  // The object's property record; it is also the object's key in its world's key table.
  const uint8_t* resourceKey = nullptr;
  int32_t collisionElement = -1;  // world-model index
  int32_t owner = -1;
  int32_t parent = -1;
  uint32_t value = 0;  // the record's 32-bit value
  uint32_t replicationFlags = 0;
  uint16_t objectIndex = 0xFFFF;
  uint32_t listEntryValues[2] = {};
  CWorld* world = nullptr;          // null: the side's main world
  CEngineObject* object = nullptr;  // the created object, when the caller asked for it
  bool createdByEngine = false;
};

}  // namespace qv
