// PoseLayer: one tracker's contribution to a pose job, copied out of the tracker when the job is
// submitted so that evaluation never reads a tracker.
//
// The pose blends, by the fraction, from the previous key of the previous animation to the next
// key of the current animation. The first layer of a job is the base layer.
//
// Who calls it, on which thread: filled on the main thread at submission, read by pose
// evaluation (main thread for the default job engine, job threads for the pose-blend jobs).
#pragma once

#include <cstdint>

namespace qv {

struct PoseLayer {
  uint32_t previousAnimationId = 0;
  uint32_t previousKey = 0;
  uint32_t animationId = 0;
  uint32_t nextKey = 0;
  float fraction = 0.0f;
  int32_t boneMask = -1;   // the using set's mask index, -1 for none
  int32_t rootValue = -1;  // the tracker's root bone when it samples root movement, else -1
  float weight = 1.0f;
};

}  // namespace qv
