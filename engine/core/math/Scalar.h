// Scalar helpers in single precision (and their 64-bit forms for the timers), and the engine's
// sine/cosine approximation.
#pragma once

#include <cmath>

namespace qv {

// b when a ≥ 0, else c (a NaN selects c).
inline float FloatSelect(float a, float b, float c) { return a >= 0.0f ? b : c; }
inline float FloatMin(float a, float b) { return FloatSelect(a - b, b, a); }
inline float FloatMax(float a, float b) { return FloatSelect(a - b, a, b); }
inline float FloatClamp(float v, float low, float high) { return FloatMin(FloatMax(v, low), high); }
inline float FloatClampAlias(float v, float low, float high) { return FloatClamp(v, low, high); }
inline bool FloatNearlyEqual(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

inline double DoubleSelect(double a, double b, double c) { return a >= 0.0 ? b : c; }
inline double DoubleMax(double a, double b) { return DoubleSelect(a - b, a, b); }
inline double DoubleMin(double a, double b) { return DoubleSelect(a - b, b, a); }
inline double ClampDouble(double v, double low, double high) { return DoubleMin(DoubleMax(v, low), high); }

// Sine and cosine of x from a fixed polynomial, the same bits on every build. Within 2e-6 of the
// true values for |x| ≤ 2π; the range reduction is done in single precision, so the error grows by
// about |x| × 1e-7 (1e-4 at |x| = 1000, 1e-2 at |x| = 100000).
void SinCosApprox(float x, float& sine, float& cosine);

}  // namespace qv
