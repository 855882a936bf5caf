// The blend rules of the pose-blend engines: which later tracker owns a bone, which bones a
// tracker touches, and how one sampled bone is blended into the pose.
//
// Owners (ComputeBoneOwners): every bone starts with owner 0. The trackers after the first are
// walked in list order, r being the walked tracker's list position (1, 2, ...; it moves on with
// every tracker, so that it compares with the positions selection tests it against): a tracker of
// weight 1 (within 0.0001) gives owner r to every bone whose mask entry has flag 0x20 and, when it
// is a main tracker (flag 0x08) whose root bone lies in 0..255, to that bone. With requested bytes,
// every bone not requested gets owner 255.
//
// Selection (SelectTrackerBones) of the tracker at list position a with weight w: zero weight is
// |w| <= 0.0001. With a mask, a bone is skipped when zero-weight and none of 0x01, 0x08, 0x20 is
// set, or when (flags & 0x06 at zero weight, flags & 0x02 otherwise); any bone is skipped when
// a < owner[bone].
//
// Blending one bone (BlendBone), P the pose entry, S the sample:
// - without a mask: P = S;
// - with mask entry {f, m}: t = m x w; f' = f, less 0x20 unless w is 1 (within 0.0001);
//   translation: f' & 0x28 replaces, else f & 0x01 adds S, else for w > 0.01 P moves t of the way
//   to S; rotation: f' & 0x30 replaces, else f & 0x01 gives P x S (pose on the left), else for
//   w > 0.01 P = slerp(P, S, t).
// The slerp takes -S when the dot product is negative, interpolates by sines while the cosine is
// below 0.99999 and by the plain weights (1 - t, t) from there up.
//
// Unlike the library's "Default" engine, which ends a job's layers at the first tracker after the
// built-in one that has no mask, these rules take a tracker without a mask as a full replacement of
// every bone it selects.
//
// Threads: pure functions.
#pragma once

#include <cstdint>

#include "engine/animation/engineanim/jobs/PoseBlendTypes.h"

namespace qv {

// The mask entry of a bone; bones past the mask's entries are excluded ({6, 0}).
BoneMaskEntry MaskEntryAt(const BoneMaskEntry* mask, uint32_t entries, uint32_t bone);

// owners: 256 bytes. requested: one byte per bone, or null for all.
void ComputeBoneOwners(const PoseBlendTracker* trackers, uint32_t count, uint32_t boneCount,
                       const uint8_t* requested, uint8_t* owners);

// Writes 1 (selected) or 0 per bone into selected[0 .. boneCount) and answers the count selected.
uint32_t SelectTrackerBones(const PoseBlendTracker& tracker, uint32_t boneCount, const uint8_t* owners,
                            uint8_t* selected);

// mask: the bone's entry, or null without a mask.
void BlendBone(PoseBlendEntry& pose, const PoseBlendEntry& sample, const BoneMaskEntry* mask, float weight);

// out (may be a or b) = slerp(a, b, t) as above.
void SlerpRotation(const float* a, const float* b, float t, float* out);

}  // namespace qv
