/*
 * Reads and changes single engine objects through free functions that check their pointers before
 * following them. Functions with a status result return a kHelper code and write their answer
 * through a pointer, while those returning the answer itself give null, false or an empty string
 * when there is no object. Some setters must also tell the object's owning side about the change:
 * a few do it here, others rely on the object's own setter, so check which applies before adding a
 * notification.
 */
#include <cmath>

#include "engine/model/instance/ModelInstance.h"
#include "engine/online/requestobject/ClientRequestObject.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/common/CommonOps.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/side/SideServices.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv::common {

namespace {

// Scale changes at or below this are not applied.
constexpr float kMinScaleChange = 0.01f;

// A colour channel from 0..1 (clamped; NaN is 0) to a byte.
uint8_t ChannelByte(float value) {
  // Written as a negated comparison so that NaN, which compares false with everything, ends here
  // and never reaches the cast.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  // Adding a half makes the truncating cast round to nearest: 0.5 gives 127.5 + 0.5 = 128. A byte
  // read back as n / 255 therefore returns to the same n.
  return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

void NotifyOwner(CEngineObject* object, uint32_t changeFlags) {
  // An object without an owner changes silently.
  if (ISideServices* owner = object->GetOwner()) owner->NotifyObjectChanged(object, changeFlags);
}

}  // namespace

CClientRequestObject* GetRequestObject() { return GetClientRequestObject(); }

CWorld* GetObjectWorld(CEngineObject* object) { return object != nullptr ? object->GetWorld() : nullptr; }

int32_t SetObjectFloatValue(CEngineObject* object, float seconds) {
  if (object == nullptr) return kHelperNullArgument;
  // Stored as given, with no range check; the value replaces whatever was left of the countdown.
  object->updateCountdown = seconds;
  return kHelperOk;
}

IGameInstance* GetObjectGameInstance(CEngineObject* object) {
  return object != nullptr ? object->gameInstance : nullptr;
}

GameObjectClass* GetObjectClass(CEngineObject* object) {
  return object != nullptr ? object->objectClass : nullptr;
}

bool IsKindOfClass(GameObjectClass* objectClass, GameObjectClass* base) {
  return objectClass != nullptr && base != nullptr && objectClass->IsKindOf(base);
}

const char* GetObjectName(CEngineObject* object) { return GetObjectNameOrEmpty(object); }

const char* GetObjectResourceString(CEngineObject* object) {
  // Neither a missing object, a missing world nor a missing text yields null, so the caller can
  // use the result as a string without checking.
  if (object == nullptr || object->GetWorld() == nullptr) return "";
  const char* text = object->GetWorld()->GetObjectResourceString(object);
  return text != nullptr ? text : "";
}

CEngineObject* FindObjectInWorld(const char* name, CWorld* world, uint32_t list) {
  // The list number is only 0 or 1 and becomes a bool for the world, so larger values are turned
  // away instead of being read as list 1.
  if (name == nullptr || world == nullptr || list > 1) return nullptr;
  return world->FindObjectByNameInList(name, list == 1);
}

bool IsObjectFlag0x800(CEngineObject* object) {
  return object != nullptr && object->HasState(kObjectStateReplicated);
}

int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation) {
  return GetObjectRotationChecked(object, rotation);
}

int32_t GetObjectPosition(CEngineObject* object, Vec3* position) {
  return GetObjectPositionChecked(object, position);
}

int32_t GetObjectTransform(CEngineObject* object, ScaledTransform* transform) {
  if (object == nullptr || transform == nullptr) return kHelperNullArgument;
  *transform = object->GetPlacement();
  return kHelperOk;
}

int32_t GetObjectRigidTransform(CEngineObject* object, RigidTransform* transform) {
  if (object == nullptr || transform == nullptr) return kHelperNullArgument;
  *transform = RigidTransform(object->GetPosition(), object->GetRotation());
  return kHelperOk;
}

int32_t GetObjectExtents(CEngineObject* object, Vec3* halfExtents) {
  if (object == nullptr || halfExtents == nullptr) return kHelperNullArgument;
  *halfExtents = object->GetHalfExtents();
  return kHelperOk;
}

int32_t GetObjectVelocity(CEngineObject* object, Vec3* velocity) {
  if (object == nullptr || velocity == nullptr) return kHelperNullArgument;
  *velocity = object->velocity;
  return kHelperOk;
}

int32_t GetObjectColor(CEngineObject* object, float* r, float* g, float* b, float* a) {
  if (object == nullptr) return kHelperNullArgument;
  // The packed colour holds alpha in the top byte, then red, green and blue. For 0xFF804020 this
  // gives a = 1, r = 128 / 255 (about 0.502), g = 64 / 255 and b = 32 / 255. Each output may be
  // null on its own, so a caller can ask for just one channel.
  const uint32_t argb = object->GetColor32();
  if (r != nullptr) *r = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
  if (g != nullptr) *g = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
  if (b != nullptr) *b = static_cast<float>(argb & 0xFFu) / 255.0f;
  if (a != nullptr) *a = static_cast<float>(argb >> 24) / 255.0f;
  return kHelperOk;
}

int32_t GetObjectKindId(CEngineObject* object, uint16_t* id) {
  if (object == nullptr || id == nullptr) return kHelperNullArgument;
  // The kind decides which class the cast may name, and each class keeps its number in a different
  // place. Other kinds have no such number: they get the null-argument code too, and the output is
  // left untouched.
  switch (object->GetKind()) {
    case kObjectKindModelInstance:
      *id = static_cast<CModelInstance*>(object)->GetRenderVariant();
      return kHelperOk;
    case kObjectKindWorldModel:
      *id = static_cast<CWorldModel*>(object)->GetRenderSetting();
      return kHelperOk;
    default:
      return kHelperNullArgument;
  }
}

int32_t GetObjectResourceKey(CEngineObject* object, const uint8_t** key) {
  if (object == nullptr || key == nullptr) return kHelperNullArgument;
  // An object outside a world still succeeds, but with a null key, so callers must check the key
  // as well as the result.
  const CWorld* world = object->GetWorld();
  *key = world != nullptr ? world->GetResourceKey(object->resourceKeyIndex) : nullptr;
  return kHelperOk;
}

int32_t GetObjectUserValue(CEngineObject* object, uint32_t* value) {
  if (object == nullptr || value == nullptr) return kHelperNullArgument;
  *value = object->GetUserValue();
  return kHelperOk;
}

int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags) {
  if (object == nullptr || flags == nullptr) return kHelperNullArgument;
  *flags = qv::GetObjectFlags(object, set);
  return kHelperOk;
}

int32_t GetObjectFlagsChecked(CEngineObject* object, uint32_t* flags) {
  if (flags == nullptr) return kHelperNullArgument;
  // Only the output pointer is checked here; the object is passed on even when null, and the outer
  // helper's result is returned unchanged.
  return qv::GetObjectFlagsChecked(object, flags);
}

GameObjectClassDescriptor* GetObjectClassDescriptor(CEngineObject* object) {
  if (object == nullptr || object->objectClass == nullptr) return nullptr;
  // The descriptor belongs to the game module, which asks for it to use it as its own.
  return const_cast<GameObjectClassDescriptor*>(object->objectClass->GetDescriptor());
}

int32_t GetObjectScale(CEngineObject* object, Vec3* scale) {
  if (object == nullptr || scale == nullptr) return kHelperNullArgument;
  const float s = object->GetScale();
  *scale = Vec3{s, s, s};
  return kHelperOk;
}

int32_t SetObjectScale(CEngineObject* object, const Vec3& scale) {
  if (object == nullptr) return kHelperNullArgument;
  // Objects scale uniformly: the x part is the scale.
  const float change = scale.x - object->GetScale();
  // The change is measured against the stored scale, so small requests are not lost for good: from
  // 1.0, a request for 1.005 is skipped, but a later one for 1.015 is applied. A skipped request
  // still reports success. NaN fails both comparisons and is skipped as well.
  if (!(change > kMinScaleChange || change < -kMinScaleChange)) return kHelperOk;
  object->SetScale(scale.x);
  return kHelperOk;
}

int32_t SetObjectExtents(CEngineObject* object, const Vec3& halfExtents) {
  // World models are refused with the same code as a null object.
  if (object == nullptr || object->GetKind() == kObjectKindWorldModel) return kHelperNullArgument;
  // The qv:: prefix selects the outer namespace's helper, which shares its name with this
  // function.
  qv::SetObjectExtents(object, halfExtents);
  return kHelperOk;
}

int32_t SetObjectVelocity(CEngineObject* object, const Vec3& velocity) {
  if (object == nullptr) return kHelperNullArgument;
  object->velocity = velocity;
  // The moving state is added for any velocity, zero included; nothing here takes it away again.
  object->AddState(kObjectStateMoving);
  return kHelperOk;
}

int32_t SetObjectColorRGB(CEngineObject* object, float r, float g, float b) {
  if (object == nullptr) return kHelperNullArgument;
  const uint32_t before = object->GetColor32();
  object->SetColorRGB(ChannelByte(r), ChannelByte(g), ChannelByte(b));
  // Comparing the packed bytes keeps requests that round to the same colour from notifying the
  // owner: 0.5 and 0.501 both become 128.
  if (object->GetColor32() != before) NotifyOwner(object, kChangeAppearance);
  return kHelperOk;
}

int32_t SetObjectAlpha(CEngineObject* object, float a) {
  if (object == nullptr) return kHelperNullArgument;
  object->SetColorA(ChannelByte(a));  // reports the change itself
  return kHelperOk;
}

int32_t SetObjectColor32(CEngineObject* object, uint32_t argb) {
  if (object == nullptr) return kHelperNullArgument;
  object->SetColor32(argb);  // reports the change itself
  return kHelperOk;
}

int32_t SetObjectRenderVariant(CEngineObject* object, uint32_t value) {
  if (object == nullptr) return kHelperNullArgument;
  // Only the low 16 bits are kept, so 0x10002 is stored as 2.
  const auto variant = static_cast<uint16_t>(value);
  switch (object->GetKind()) {
    case kObjectKindModelInstance:
      static_cast<CModelInstance*>(object)->SetRenderVariant(variant);
      break;
    case kObjectKindWorldModel:
      static_cast<CWorldModel*>(object)->SetRenderSetting(variant);
      break;
    default:
      return kHelperNullArgument;
  }
  // Reached only for the two kinds that hold a variant, after the new value is stored. The owner
  // is told even when the value is the same as before.
  if (ISideServices* owner = object->GetOwner()) owner->OnRenderVariantChanged(object);
  return kHelperOk;
}

int32_t AddObjectListener(CEngineObject* object, CObjectLink* link) {
  if (object == nullptr || link == nullptr) return 1;
  object->AddLink(link);
  return kHelperOk;
}

// Attachments name their children by id, so the caller supplies the lookup, and side is handed to
// it untouched. A null array with capacity 0 is allowed and just counts the children.
int32_t GetAttachedObjects(ObjectByIdLookup lookup, void* side, CEngineObject* object,
                           CEngineObject** objects, uint32_t capacity, uint32_t* stored, uint32_t* total) {
  if (object == nullptr || (objects == nullptr && capacity != 0) || lookup == nullptr)
    return kHelperNullArgument;
  uint32_t written = 0;
  uint32_t count = 0;
  for (const ObjectAttachment* a = object->attachments; a != nullptr; a = a->next) {
    CEngineObject* child = lookup(side, a->childId);
    // An id that no longer resolves appears in neither count. With five attachments, one of them
    // unresolved, and a capacity of 2, stored is 2 and total is 4, which tells the caller how
    // large an array to bring.
    if (child == nullptr) continue;
    if (written < capacity) objects[written++] = child;
    ++count;
  }
  if (stored != nullptr) *stored = written;
  if (total != nullptr) *total = count;
  return kHelperOk;
}

}  // namespace qv::common
