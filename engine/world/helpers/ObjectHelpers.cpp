/*
 * Reads, flags, moves and attaches engine objects for callers whose pointer may be null. The plain
 * forms answer null with a neutral value or do nothing, while the checked forms return a result
 * code. Moving and rotating share one sequence: change the object, tell the mover, then bring the
 * physics placement along. An attachment's transform is built from a base on the parent, either a
 * model node or its placement, composed with the stored offset.
 */
#include "engine/world/helpers/ObjectHelpers.h"

#include "engine/model/instance/ModelInstance.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"

namespace qv {

namespace {

// An attachment with this value hangs on the parent's placement even when the parent is a model,
// so no node is looked up.
constexpr uint32_t kAttachToPlacement = 0xFFFFFFFFu;

// The node of a model instance that an attachment value names, as the base of the attachment.
// The value is the node's handle (its name hash, as the engine model interface resolves it); the
// skeleton's lookup gives its index, bones first, then sockets. False when it names neither.
bool GetModelNodeTransform(CModelInstance& instance, uint32_t value, ScaledTransform& out,
                           bool worldSpace) {
  const int32_t node = instance.FindBone(value);
  if (node < 0) return false;
  const uint32_t bones = instance.GetBoneCount();
  // Bones and sockets share one index range. With 20 bones and 3 sockets, node 5 is bone 5, node
  // 21 is socket 1, and node 23 fails both tests.
  if (static_cast<uint32_t>(node) < bones) {
    instance.GetBoneTransform(static_cast<uint32_t>(node), out, worldSpace);
    return true;
  }
  if (static_cast<uint32_t>(node) - bones < instance.GetSocketCount()) {
    instance.GetSocketTransform(static_cast<uint32_t>(node) - bones, out, worldSpace);
    return true;
  }
  return false;
}

// The parent's placement: as it is in world space, else at the origin with the parent's scale.
ScaledTransform PlacementBase(const CEngineObject& parent, bool worldSpace) {
  if (worldSpace) return parent.GetPlacement();
  return ScaledTransform(Vec3{0.0f, 0.0f, 0.0f}, Quaternion{}, parent.GetScale());
}

}  // namespace

// Null and an unknown set both read as 0, the same as an object with no flags;
// GetObjectFlagsChecked tells a null object apart.
uint32_t GetObjectFlags(const CEngineObject* object, uint32_t set) {
  if (object == nullptr) return 0;
  if (set == kFlagSetEngine) return object->GetEngineFlags();
  if (set == kFlagSetUser) return object->GetUserFlags();
  return 0;
}

void SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t value) {
  if (object == nullptr) return;
  if (set == kFlagSetEngine) {
    object->SetFlags(value);
  } else if (set == kFlagSetUser) {
    object->SetUserFlags(value);
  }
}

// The output is optional here, unlike in the position and rotation forms below; without it the
// call only tests the object pointer.
int32_t GetObjectFlagsChecked(const CEngineObject* object, uint32_t* out) {
  if (object == nullptr) return kHelperNullArgument;
  if (out != nullptr) *out = object->GetEngineFlags();
  return kHelperOk;
}

int32_t GetObjectPositionChecked(const CEngineObject* object, Vec3* out) {
  if (object == nullptr || out == nullptr) return kHelperNullArgument;
  *out = object->GetPosition();
  return kHelperOk;
}

int32_t GetObjectRotationChecked(const CEngineObject* object, Quaternion* out) {
  if (object == nullptr || out == nullptr) return kHelperNullArgument;
  *out = object->GetRotation();
  return kHelperOk;
}

// The result is never null. It points at the object's own name, not a copy, so it must not outlive
// that name.
const char* GetObjectNameOrEmpty(const CEngineObject* object) {
  return object != nullptr && object->name != nullptr ? object->name : "";
}

// Built once on first use and shared. It is centred on the origin and spans 1000000 units in x and
// z but 600000 in y.
const Aabb& GetWorldBox() {
  static const Aabb box{Vec3{-500000.0f, -300000.0f, -500000.0f}, Vec3{500000.0f, 300000.0f, 500000.0f}};
  return box;
}

bool IsOutsideWorldBounds(const Vec3& point) { return !GetWorldBox().Contains(point); }

int32_t GetAttachmentTransform(IAttachmentObjectResolver& resolver, const ObjectAttachment* attachment,
                               ScaledTransform* out, bool worldSpace) {
  if (attachment == nullptr || out == nullptr) return kHelperNullArgument;
  CEngineObject* parent = nullptr;
  CEngineObject* child = nullptr;
  // The resolver's own code is passed on unchanged, and the output stays untouched on this and the
  // other failures.
  if (const int32_t result = resolver.GetAttachmentObjects(attachment, &parent, &child);
      result != kHelperOk) {
    return result;
  }
  // The child must exist too, although its transform plays no part in the result.
  if (parent == nullptr || child == nullptr) return kHelperMissing;

  ScaledTransform base;
  // The kind test has to come first, because the static_cast below does no check of its own.
  if (parent->GetKind() == kObjectKindModelInstance && attachment->value != kAttachToPlacement) {
    if (!GetModelNodeTransform(static_cast<CModelInstance&>(*parent), attachment->value, base,
                               worldSpace)) {
      // An unknown node is not an error: the parent's placement, or a default transform in local
      // space, stands in for it.
      base = worldSpace ? parent->GetPlacement() : ScaledTransform();
    }
  } else {
    base = PlacementBase(*parent, worldSpace);
  }
  *out = ScaledTransform::Compose(base, attachment->offset);
  return kHelperOk;
}

// The result is true for a null object as well, so it does not show that anything was set.
bool SetObjectExtents(CEngineObject* object, const Vec3& halfExtents) {
  if (object != nullptr) object->SetExtents(halfExtents);
  return true;
}

void SetObjectActive(CEngineObject* object, bool active) {
  if (object == nullptr) return;
  // The state bit marks inactive objects, hence the negation. It must be read before the change
  // below, or the old value is lost.
  const bool wasActive = !object->HasState(kObjectStateInactive);
  if (active) {
    object->ClearState(kObjectStateInactive);
  } else {
    object->AddState(kObjectStateInactive);
  }
  // Only a real change moves the object between lists; activating an already active object leaves
  // them alone, as does having no world.
  if (wasActive != active && object->GetWorld() != nullptr) object->GetWorld()->MoveInList(object, active);
}

void MoveObject(const ObjectMoveContext& context, const Vec3& position, uint32_t flags) {
  CEngineObject* object = context.object;
  // Static objects are left where they are, and the caller is not told.
  if (object == nullptr || context.mover == nullptr || object->HasState(kObjectStateStatic)) return;
  object->SetPosition(position);
  context.mover->BeginMove(context);
  const bool snap = (flags & kMoveSnap) != 0;
  if (snap) {
    object->SnapPhysicsPlacement();
  } else {
    // Without the snap flag the physics placement is driven over the mover's move time instead of
    // being set at once.
    object->DrivePhysicsPlacement(context.mover->GetMoveTime());
  }
  if ((flags & kMoveNotify) != 0) {
    context.mover->Notify(object, kChangePosition);
    // Sent only when both flags are given; a snap without kMoveNotify sends no notification at
    // all.
    if (snap) context.mover->Notify(object, kChangeNoInterpolation);
  }
}

// Takes no flags: a rotation is always driven, never snapped, and sends no notification from here.
void RotateObject(const ObjectMoveContext& context, const Quaternion& rotation) {
  CEngineObject* object = context.object;
  if (object == nullptr || context.mover == nullptr || object->HasState(kObjectStateStatic)) return;
  object->SetRotation(rotation);
  context.mover->BeginMove(context);
  object->DrivePhysicsPlacement(context.mover->GetMoveTime());
}

}  // namespace qv
