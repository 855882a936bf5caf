/*
 * Computes tyre grip as plain numbers, keeping no state between calls. For each wheel, GripScale
 * feeds GripTarget, SmoothGrip moves the stored grip toward that target, and GripImpulse turns the
 * result into an answer along one axis.
 */
#include "engine/physics/vehicle/TyreGrip.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/vehicle/HandlingFormulas.h"

namespace qv {

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

constexpr float kCos30Degrees = 0.8660254f;

}  // namespace

TiltFactors TiltShaping(float tiltDegrees) {
  // Full grip up to 30 degrees, least from 60 on. At 45, m is 0.5 and upright 0.25, giving 0.4375
  // horizontally and 0.25 vertically.
  const float m = std::clamp((tiltDegrees - 30.0f) / 30.0f, 0.0f, 1.0f);
  const float upright = (1.0f - m) * (1.0f - m);
  return {0.75f * upright + 0.25f, upright};
}

GripBlends MakeGripBlends(float speed, float brakeInput, float launchWobbleTime, float spinAmount) {
  if (launchWobbleTime > 0.05f || spinAmount > 0.05f) return {};
  return {std::clamp((speed - 5.0f) / (15.0f - 5.0f), 0.0f, 1.0f), brakeInput};
}

float GripScale(int wheelsTouching, int wheelCount, float ratio, float spin, float spinGrip) {
  const float q = static_cast<float>(wheelsTouching) / static_cast<float>(wheelCount);
  const float fast = Bias(ratio, 0.25f);
  return q * (fast + (1.0f - fast) * (1.0f - spin + spin * spinGrip));
}

float GripTarget(float base, float onInput, float onHandbrake, float e, float handbrake, float upY, float scale) {
  // 0 when upright, 1 from 30 degrees of lean on, where input or handbrake can no longer pull the
  // target below the base grip.
  const float tilt = 1.0f - std::clamp((upY - kCos30Degrees) / (1.0f - kCos30Degrees), 0.0f, 1.0f);
  return std::max(Lerp(Lerp(base, onInput, e), onHandbrake, handbrake), tilt * base) * scale;
}

float SmoothGrip(float current, float target, float dt) {
  return Smooth60(dt, current, target, target < current ? 0.5f : 0.975f);
}

float AntiRollLimitFactor(float tilt, float angleLimit) {
  // Written as a negation so that a NaN limit, like a zero one, returns 1 before the division.
  if (!(angleLimit > 0.0f)) return 1.0f;
  return std::clamp(tilt / angleLimit, 0.0f, 1.0f);
}

float GripImpulse(float u, float grip, float mass, float gravityDown, float dt, int wheelCount,
                  const GripBlends& blends) {
  const float plain = -u * grip * mass;
  // At most what stops this wheel's share of the motion in one step, and what friction can hold.
  const float limit = std::min(std::max(mass * grip * gravityDown, 0.0f),
                               mass * std::fabs(u) / dt / static_cast<float>(wheelCount));
  const float limited = u > 0.0f ? -limit : (u < 0.0f ? limit : 0.0f);
  const float blended = Lerp(limited, plain, blends.speed);
  const float stronger = std::fabs(plain) > std::fabs(limited) ? plain : limited;
  // Example: mass 1000, grip 1, gravityDown 10, u 2, dt 1/60 and four wheels give plain -2000 and
  // limited -10000; speed blend 0 picks -10000, 1 picks -2000, and full brake picks -10000 at
  // either.
  return Lerp(blended, stronger, blends.brake);
}

}  // namespace qv
