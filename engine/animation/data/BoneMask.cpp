#include "engine/animation/data/BoneMask.h"

#include "engine/animation/math/AnimationMath.h"

namespace qv {

BoneMaskEntry MaskEntryFromStored(float stored) {
  // The marker values are compared exactly, as floats: 3.2 is the float nearest 3.2.
  if (IsZeroLayerWeight(stored)) return {kMaskSkipWeighted | kMaskSkipUnweighted, 0.0f};
  if (stored == 2.0f) return {kMaskAdditive, 1.0f};
  if (stored == 3.0f) return {kMaskReplacePosition | kMaskReplaceRotation | kMaskReplaceWhenFull, 1.0f};
  if (stored == 3.2f) return {kMaskReplaceRotation | kMaskReplaceWhenFull, 1.0f};
  if (IsFullLayerWeight(stored)) return {kMaskSkipUnweighted | kMaskReplaceWhenFull, 1.0f};
  return {kMaskSkipUnweighted, stored};
}

}  // namespace qv
