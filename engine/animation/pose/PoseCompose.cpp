/*
 * Walks the evaluation order and turns parent-relative bones into output transforms, each built
 * from its parent's finished output. The root is handled apart; then each entry is composed and,
 * in the variant with controllers, handed to them before the next entry. The output array is the
 * shared state: a controller's change to a bone reaches its children because they read
 * output[parent] later. This relies on parents preceding children in the order.
 */
#include "engine/animation/pose/PoseCompose.h"

#include "engine/animation/pose/PoseLanes.h"

namespace qv {
namespace {

// The local position of an order entry: decoded, or the bind position.
const float* LocalPosition(const PoseContext& context, uint32_t entry, float* bindLane) {
  // The result points either into the context or at bindLane, so the caller's buffer must live as
  // long as the pointer is used.
  const uint8_t value = context.orderPositions[entry];
  if (value != kBindPositionValue) return context.local.positions[value];
  const uint32_t bone = context.orderBones[entry];
  uint32_t count = 0;
  const BoneRecord* bind = context.UsingBones(&count);
  // A bone past the using skeleton's records, or a skeleton with no slot (count 0), gets a default
  // Vec3 instead of an out-of-range read.
  const Vec3 p = bone < count ? bind[bone].localBind.position : Vec3{};
  bindLane[0] = p.x;
  bindLane[1] = p.y;
  bindLane[2] = p.z;
  bindLane[3] = 0.0f;
  return bindLane;
}

void ComposeRoot(const PoseContext& context, RigidTransform* output, uint32_t outputCount) {
  if (context.includeRoot == 0 || context.orderLength == 0 || outputCount == 0) return;
  alignas(16) float bindLane[4];
  const float* p = LocalPosition(context, 0, bindLane);
  // Entry 0 of the order is taken to be bone 0: the position is looked up by entry, the rotation
  // by bone.
  const float* q = context.local.rotations[0];
  output[0].Set({p[0], p[1], p[2]}, {q[0], q[1], q[2], q[3]});
}

}  // namespace

void ComposeBone(const PoseContext& context, uint32_t entry, RigidTransform* output, uint32_t outputCount) {
  if (entry >= context.orderLength) return;
  const uint32_t bone = context.orderBones[entry];
  const uint32_t parent = context.orderParents[entry];
  // Bone 0 was already set by ComposeRoot or by the caller, and composing it here would overwrite
  // that.
  if (bone == 0 || bone >= outputCount || parent >= outputCount) return;
  const RigidTransform& from = output[parent];
  // LaneSimd::Compose uses aligned SSE loads and stores, so the parent is first copied into
  // 16-byte aligned lanes.
  alignas(16) const float parentPosition[4] = {from.position.x, from.position.y, from.position.z, 0.0f};
  alignas(16) const float parentRotation[4] = {from.rotation.x, from.rotation.y, from.rotation.z, from.rotation.w};
  alignas(16) float bindLane[4];
  alignas(16) float position[4];
  alignas(16) float rotation[4];
  LaneSimd::Compose(parentPosition, parentRotation, LocalPosition(context, entry, bindLane),
                    context.local.rotations[bone], position, rotation);
  output[bone].Set({position[0], position[1], position[2]}, {rotation[0], rotation[1], rotation[2], rotation[3]});
}

void CallBoneControllers(PoseContext& context, uint32_t entry, const BoneControllerTable& controllers,
                         const Skeleton& skeleton, void* user, RigidTransform* output, uint32_t outputCount) {
  if (entry >= context.orderLength) return;
  const uint32_t bone = context.orderBones[entry];
  const uint32_t parent = context.orderParents[entry];
  // Unlike in ComposeBone, bone 0 is not passed over, so controllers on the root run too.
  if (bone >= outputCount || !controllers.HasControllers(bone)) return;
  static const RigidTransform kIdentity;
  uint32_t count = 0;
  const BoneRecord* bind = context.UsingBones(&count);
  const BoneControllerCall call{bone,
                                skeleton.GetBoneHash(bone),
                                bone < count ? bind[bone].localBind : kIdentity,
                                output[bone],
                                parent < outputCount ? output[parent] : kIdentity,
                                &context,
                                user};
  // The table's own walk goes on to the next controller; this one stops as soon as a controller
  // has cancelled the job, since its owner (and the table with it) may be gone.
  const IntrusiveList<BoneController>* ring = controllers.Controllers(bone);
  for (BoneController* controller = ring->First(); controller != nullptr;) {
    BoneController* next = ring->Next(*controller);  // read first: a controller may unlink itself
    controller->Call(call);
    if (context.cancelled != 0) return;
    controller = next;
  }
}

void ComposePose(const PoseContext& context, RigidTransform* output, uint32_t outputCount) {
  ComposeRoot(context, output, outputCount);
  for (uint32_t k = 0; k < context.orderLength; ++k) ComposeBone(context, k, output, outputCount);
}

void ComposePoseWithControllers(PoseContext& context, const BoneControllerTable& controllers,
                                const Skeleton& skeleton, void* user, RigidTransform* output, uint32_t outputCount) {
  ComposeRoot(context, output, outputCount);
  for (uint32_t k = 0; k < context.orderLength; ++k) {
    // Composing comes first because the controllers need the bone's fresh output. A change an
    // earlier controller made to a bone not yet composed is overwritten here.
    ComposeBone(context, k, output, outputCount);
    CallBoneControllers(context, k, controllers, skeleton, user, output, outputCount);
    if (context.cancelled != 0) return;  // the output, the table and the user value may be gone
  }
}

}  // namespace qv
