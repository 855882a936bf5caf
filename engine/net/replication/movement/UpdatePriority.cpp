/*
 * Scores objects that wait to be sent and puts them in a strict order. The distance to the nearest
 * player feeds the priority formula, and the sort then compares the finished priorities through
 * RanksBefore.
 */
#include "engine/net/replication/movement/UpdatePriority.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qv {

float NearestPlayerDistance(const Vec3& position, std::span<const Vec3> players) {
  float nearest = FLT_MAX;
  for (const Vec3& player : players) nearest = std::min(nearest, position.Distance(player));
  return nearest;
}

float UpdateCandidatePriority(const Vec3& velocity, const Vec3& halfExtents, uint32_t msSinceLastSent,
                              float nearestPlayerDistance) {
  const float speedFactor = std::sqrt(velocity.LengthSquared()) / 128.0f + 1.0f;
  const float age = static_cast<float>(msSinceLastSent) + 1.0f;
  // Everything within 128 units counts as equally near; at 512 units the priority is divided by 4.
  const float divisor = std::max(1.0f, nearestPlayerDistance / 128.0f);
  return speedFactor * halfExtents.LengthSquared() * age / divisor;
}

bool RanksBefore(const UpdateCandidate& a, const UpdateCandidate& b) {
  const bool aNan = std::isnan(a.priority);
  const bool bNan = std::isnan(b.priority);
  // NaN is settled first because it compares false with everything, which would break the strict
  // weak ordering std::sort requires.
  if (aNan != bNan) return bNan;
  if (!aNan && a.priority != b.priority) return a.priority > b.priority;
  return a.index < b.index;
}

void SortUpdateCandidates(std::span<UpdateCandidate> candidates) {
  std::sort(candidates.begin(), candidates.end(), &RanksBefore);
}

}  // namespace qv
