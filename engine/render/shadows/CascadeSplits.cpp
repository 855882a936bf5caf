/*
 * Places the split distances of the shadow cascades and decides how many cascades there are and
 * whether they run at all. The count is resolved first, since both the enabling test and the split
 * computation take it as input. The split, count and enabling functions work on their arguments
 * alone; what passes from frame to frame sits in one shared record object.
 */
#include "engine/render/shadows/CascadeSplits.h"

#include <cmath>

#include "engine/render/culling/VectorOps.h"

namespace qv {

// The function-local static is built on the first call, and later calls return the same object, so
// a reference kept by a caller sees every later write.
CascadeRecords& GetCascadeRecords() {
  static CascadeRecords records;
  return records;
}

void ComputeCascadeSplits(float* out, uint32_t c, float blend, float nearDistance, float farDistance,
                          float startDistance) {
  if (c == 0) return;
  float l = blend;
  // Written as a negated comparison so that a blend that is not a number also becomes 0, which
  // gives purely linear splits.
  if (!(l >= 0.0f)) l = 0.0f;
  if (l > 1.0f) l = 1.0f;
  float shift = 0.0f;
  float n = nearDistance;
  float f = farDistance;
  // With near 1, far 90 and a start of 10, the shift is 9 and the range becomes 10 to 99. Each
  // inner split has the 9 taken off again below, so the results lie between 1 and 90.
  if (n < startDistance) {
    shift = startDistance - nearDistance;
    n = startDistance;
    f = farDistance + shift;
  }
  const float logNear = n > kSplitNearEpsilon ? n : kSplitNearEpsilon;
  const float ratio = f / logNear;
  // Both ends are stored as passed in rather than computed, so rounding in the power and the shift
  // cannot move them.
  out[0] = nearDistance;
  for (uint32_t i = 1; i < c; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(c);
    const float logarithmic = logNear * std::pow(ratio, t);
    const float linear = n + (f - n) * t;
    // For near 1, far 100, four cascades, a blend of 0.5 and no shift, split 2 has t = 0.5: the
    // logarithmic term is 10, the linear one 50.5, and the result 30.25.
    out[i] = l * logarithmic + (1.0f - l) * linear - shift;
  }
  out[c] = farDistance;
}

uint32_t ResolveCascadeCount(uint32_t parameterCount, uint32_t overrideCount, uint32_t slotCount) {
  uint32_t c = overrideCount != 0 ? overrideCount : parameterCount;
  // The slot limit comes last so that it also binds an override: an override of 6 becomes 4, and
  // then 2 if the map has two slots. Without slots the count is 0, which CascadesEnabled turns
  // down.
  if (c > 3) c = kMaxShadowCascades;
  if (c > slotCount) c = slotCount;
  return c;
}

bool CascadesEnabled(const CascadeConditions& conditions) {
  Vec3 unit;
  // The normalised direction is thrown away; only whether it could be formed matters here. A view
  // near or strength that is not a number fails its comparison and so switches the cascades off.
  return conditions.count > 0 && conditions.slotsFit && conditions.viewNear < conditions.shadowDistance &&
         conditions.strength >= kShadowMinimumWeight && NormalizeTo(conditions.direction, unit) &&
         std::isfinite(conditions.depthBias);
}

}  // namespace qv
