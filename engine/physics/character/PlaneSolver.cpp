#include "engine/physics/character/PlaneSolver.h"

#include <algorithm>

namespace qv {
namespace {

// Speeds short by less than this, relative to the speeds at hand, count as met: the candidates are
// solved in floats, and at a few metres per second an absolute bound turned exact answers away.
constexpr btScalar kRelativeSpeedTolerance = 1e-5f;
constexpr int kFallbackPasses = 32;

bool Satisfies(const SolverPlane* planes, int count, const btVector3& v, btScalar tolerance) {
  for (int i = 0; i < count; ++i)
    if (planes[i].normal.dot(v) < planes[i].minimumSpeed - tolerance) return false;
  return true;
}

// The point of the planes' intersection (each taken as an equality) closest to `wanted`; false when
// the normals are dependent.
bool ProjectOnto(const SolverPlane* a, const SolverPlane* b, const SolverPlane* c, const btVector3& wanted,
                 btVector3& out) {
  if (b == nullptr) {
    out = wanted + a->normal * (a->minimumSpeed - a->normal.dot(wanted));
    return true;
  }
  if (c == nullptr) {
    // wanted + x n1 + y n2, with the 2x2 Gram system.
    const btScalar g12 = a->normal.dot(b->normal);
    const btScalar det = 1 - g12 * g12;
    if (det < 1e-6f) return false;
    const btScalar r1 = a->minimumSpeed - a->normal.dot(wanted);
    const btScalar r2 = b->minimumSpeed - b->normal.dot(wanted);
    const btScalar x = (r1 - g12 * r2) / det;
    const btScalar y = (r2 - g12 * r1) / det;
    out = wanted + a->normal * x + b->normal * y;
    return true;
  }
  // Three independent planes meet in one point.
  const btVector3 n23 = b->normal.cross(c->normal);
  const btScalar det = a->normal.dot(n23);
  if (btFabs(det) < 1e-4f) return false;
  out = (n23 * a->minimumSpeed + c->normal.cross(a->normal) * b->minimumSpeed +
         a->normal.cross(b->normal) * c->minimumSpeed) /
        det;
  return true;
}

// No answer is faster than the wanted speed plus the largest push any plane asks for. Nearly
// opposite planes that both push (a character overlapping two walls of a narrow wedge) meet only
// far away, and the pushes of contradicting planes drift: either would fling the character off.
btVector3 Limited(const btVector3& v, const SolverPlane* planes, int count, const btVector3& wanted) {
  btScalar largestPush = 0;
  for (int i = 0; i < count; ++i) largestPush = std::max(largestPush, btFabs(planes[i].minimumSpeed));
  const btScalar limit = wanted.length() + largestPush;
  const btScalar speed = v.length();
  return speed > limit ? v * (limit / speed) : v;
}

}  // namespace

btVector3 SolvePlaneVelocity(const SolverPlane* planes, int count, const btVector3& wanted) {
  count = std::min(count, kMaxSolverPlanes);
  btScalar scale = 1 + wanted.length();
  for (int i = 0; i < count; ++i) scale = std::max(scale, 1 + btFabs(planes[i].minimumSpeed));
  const btScalar tolerance = kRelativeSpeedTolerance * scale;
  if (Satisfies(planes, count, wanted, tolerance)) return wanted;

  bool found = false;
  btVector3 best = wanted;
  btScalar bestDistance = 0;
  auto consider = [&](const SolverPlane* a, const SolverPlane* b, const SolverPlane* c) {
    btVector3 candidate;
    if (!ProjectOnto(a, b, c, wanted, candidate) || !Satisfies(planes, count, candidate, tolerance)) return;
    const btScalar distance = (candidate - wanted).length2();
    if (!found || distance < bestDistance) {
      found = true;
      best = candidate;
      bestDistance = distance;
    }
  };
  for (int i = 0; i < count; ++i) {
    consider(&planes[i], nullptr, nullptr);
    for (int j = i + 1; j < count; ++j) {
      consider(&planes[i], &planes[j], nullptr);
      for (int k = j + 1; k < count; ++k) consider(&planes[i], &planes[j], &planes[k]);
    }
  }
  if (found) return Limited(best, planes, count, wanted);

  // No velocity meets every plane: move towards the average of the pushes out of the violated
  // ones.
  btVector3 v = wanted;
  for (int pass = 0; pass < kFallbackPasses; ++pass) {
    btVector3 push(0, 0, 0);
    int violated = 0;
    for (int i = 0; i < count; ++i) {
      const btScalar missing = planes[i].minimumSpeed - planes[i].normal.dot(v);
      if (missing > 0) {
        push += planes[i].normal * missing;
        ++violated;
      }
    }
    if (violated == 0) break;
    v += push / btScalar(violated);
  }
  return Limited(v, planes, count, wanted);
}

}  // namespace qv
