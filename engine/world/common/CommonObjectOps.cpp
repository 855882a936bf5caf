#include "engine/world/common/CommonOps.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"

namespace qv::common {

CClientRequestObject* GetRequestObject() { return nullptr; }

CWorld* GetObjectWorld(CEngineObject* object) { return nullptr; }

int32_t SetObjectFloatValue(CEngineObject* object, float seconds) {
  if (object == nullptr) return kHelperNullArgument;
  object->updateCountdown = seconds;
  return kHelperOk;
}

IGameInstance* GetObjectGameInstance(CEngineObject* object) { return nullptr; }

GameObjectClass* GetObjectClass(CEngineObject* object) { return nullptr; }

bool IsKindOfClass(GameObjectClass* objectClass, GameObjectClass* base) { return false; }

const char* GetObjectName(CEngineObject* object) { return GetObjectNameOrEmpty(object); }

const char* GetObjectResourceString(CEngineObject* object) { return nullptr; }

CEngineObject* FindObjectInWorld(const char* name, CWorld* world, uint32_t list) { return nullptr; }

bool IsObjectFlag0x800(CEngineObject* object) {
  return object != nullptr && object->HasState(kObjectStateReplicated);
}

int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation) {
  return GetObjectRotationChecked(object, rotation);
}

int32_t GetObjectPosition(CEngineObject* object, Vec3* position) {
  return GetObjectPositionChecked(object, position);
}

int32_t GetObjectTransform(CEngineObject* object, ScaledTransform* transform) { return kHelperMissing; }

int32_t GetObjectRigidTransform(CEngineObject* object, RigidTransform* transform) { return kHelperMissing; }

int32_t GetObjectExtents(CEngineObject* object, Vec3* halfExtents) { return kHelperMissing; }

int32_t GetObjectVelocity(CEngineObject* object, Vec3* velocity) { return kHelperMissing; }

int32_t GetObjectColor(CEngineObject* object, float* r, float* g, float* b, float* a) {
  return kHelperMissing;
}

int32_t GetObjectKindId(CEngineObject* object, uint16_t* id) { return kHelperMissing; }

int32_t GetObjectResourceKey(CEngineObject* object, uint32_t* key) { return kHelperMissing; }

int32_t GetObjectUserValue(CEngineObject* object, uint32_t* value) { return kHelperMissing; }

int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags) {
  if (object == nullptr || flags == nullptr) return kHelperNullArgument;
  *flags = qv::GetObjectFlags(object, set);
  return kHelperOk;
}

int32_t GetObjectFlagsChecked(CEngineObject* object, uint32_t* flags) { return kHelperMissing; }

}  // namespace qv::common
