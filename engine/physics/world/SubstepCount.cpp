#include "engine/physics/world/SubstepCount.h"

#include <atomic>
#include <cmath>

#include "engine/physics/system/PhysicsError.h"

namespace qv {

int32_t SubstepCount(float t, float s, int32_t m) {
  if (!(s < t)) return 1;
  if (m > kMaxSubsteps) {
    // Once per distinct value, so a console variable set too high does not flood the output.
    static std::atomic<int32_t> lastWarned{0};
    if (lastWarned.exchange(m) != m)
      PhysicsError("substep maximum %d capped at %d", static_cast<int>(m), static_cast<int>(kMaxSubsteps));
    m = kMaxSubsteps;
  }
  int32_t n = 1;
  float error = t;
  while (n < m) {
    const float d = std::fabs(t - s * static_cast<float>(n + 1));
    if (!(d < error)) break;
    ++n;
    error = d;
  }
  return n;
}

}  // namespace qv
