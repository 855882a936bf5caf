// How many equal substeps a frame of t seconds is split into, given a fixed step s and a maximum
// m: 1 when s is not smaller than t (also for NaN); otherwise the count whose total n*s is
// nearest t, but at least 2 once m >= 2 (the search starts from an error of t itself). m is
// capped at kMaxSubsteps, with an error line, because the game module and a console variable
// choose it and a huge m with a tiny s would otherwise loop for ages.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kMaxSubsteps = 64;

int32_t SubstepCount(float frameSeconds, float fixedStep, int32_t maxSteps);

}  // namespace qv
