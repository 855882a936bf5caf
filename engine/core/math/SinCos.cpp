#include <cmath>

#include "engine/core/math/Scalar.h"

namespace qv {

void SinCosApprox(float x, float& sine, float& cosine) {
  const float sign = x >= 0.0f ? 1.0f : -1.0f;
  const float a = std::fabs(x);
  // r = π - (a mod 2π), in (-π, π]; sin a = sin r and cos a = -cos r.
  const float r = 3.1415927f - (a - std::floor(a * 0.15915494f) * 6.2831855f);
  const float c = r * r;
  const float d = c * c;
  cosine = -(d * ((2.420294e-5f - c * 2.197296e-7f) * d + (0.04165978f - c * 0.001385879f)) +
             (0.9999992f - c * 0.4999942f));
  sine = r *
         (d * (d * (2.699715e-6f - c * 2.036224e-8f) + (0.008332403f - c * 0.0001980863f)) +
          (0.9999996f - c * 0.1666655f)) *
         sign;
}

}  // namespace qv
