// Pose composition: the context's local pose (each bone relative to its parent) turned into the
// model-space output pose, parents first in the evaluation order.
//
// - ComposeBone (order entry k, bone b, parent p; bone 0 is passed over): the local position is
//   the decoded one, or the using skeleton's local bind position when the entry's position value
//   is kBindPositionValue; output[b] = output[p] with the local placement inside it (position
//   output[p].position + output[p].rotation applied to the local position, rotation
//   output[p].rotation × local rotation).
// - ComposePose: with the context's include-root flag, output[0] becomes the decoded local root
//   (its position from the bind pose when the root's position value says so); otherwise output[0]
//   stays what the caller put there. Then every order entry is composed in order.
// - ComposePoseWithControllers: the same, and after each entry whose bone has controllers, those
//   controllers are called (CallBoneControllers) with the bone, its name hash, its local bind, its
//   output and its parent's output (identity for the root), the context and the caller's value.
//   They may change the bone's output before its children are composed. A controller that
//   cancels the job (context.cancelled set) ends the composition there: nothing of the output,
//   the table or the caller's value is touched again.
//
// output holds outputCount transforms indexed by bone; entries naming a bone or parent at or past
// outputCount are passed over.
//
// Threads: one context per thread; controllers run on the calling thread.
#pragma once

#include <cstdint>

#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/math/Transform.h"

namespace qv {

void ComposeBone(const PoseContext& context, uint32_t entry, RigidTransform* output, uint32_t outputCount);

// Calls the controllers of order entry `entry`'s bone; skeleton is the using skeleton (for names).
void CallBoneControllers(PoseContext& context, uint32_t entry, const BoneControllerTable& controllers,
                         const Skeleton& skeleton, void* user, RigidTransform* output, uint32_t outputCount);

void ComposePose(const PoseContext& context, RigidTransform* output, uint32_t outputCount);

void ComposePoseWithControllers(PoseContext& context, const BoneControllerTable& controllers,
                                const Skeleton& skeleton, void* user, RigidTransform* output, uint32_t outputCount);

}  // namespace qv
