// The constraint stream, little-endian, floats 32-bit:
//   u32 type; pivot A, pivot B (Vec3, engine units, x 0.01); then per type
//   0 ball and socket: nothing
//   1 stiff spring:    f32 rest length (kit units, taken as it is)
//   2 hinge:           axis A, axis B
//   3 limited hinge:   axis A, axis B, perpendicular A, perpendicular B; f32 maximum friction,
//                      f32 minimum angle, f32 maximum angle
//   4 ragdoll:         plane axis A, plane axis B, twist axis A, twist axis B; f32 c1, c2, p1, p2,
//                      t1, t2, maximum friction: cone -c1..c2, plane -p1..p2, twist -t1..t2,
//                      friction at least 0.001
//   5 wheel:           axle, suspension axis, steering axis; f32 suspension minimum and maximum
//                      (x 0.01, kept in their order), f32 strength, f32 damping (kept as they are)
//   6 prismatic:       axis A, axis B, perpendicular A, perpendicular B; f32 minimum and maximum
//                      travel (x 0.01), f32 maximum friction
// The record comes from model files and the game module: every float must be finite, every axis
// non-zero (a zero axis would make the joint frame NaN) and the pivots and the rest length within
// the layer's coordinate bound, the joints' reach (IsWithinReach); axes are normalised. Model files
// keep the type and the pivots beside other fields of their own and hand them in; the kind's
// fields that follow are read by the same code as a whole record's.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/system/PhysicsUnits.h"

namespace qv {

namespace {

class CRecordReader {
 public:
  explicit CRecordReader(IStreamIn& stream) : stream_(stream) {}

  bool Ok() const { return ok_; }

  uint32_t U32() {
    uint8_t b[4] = {};
    if (ok_ && stream_.Read(b, 4) != 0) ok_ = false;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  }

  float F32() {
    const uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, 4);
    if (!std::isfinite(value)) ok_ = false;
    return ok_ ? value : 0.0f;
  }

  Vec3 Vector() {
    const float x = F32(), y = F32(), z = F32();
    return Vec3{x, y, z};
  }

  btVector3 Axis() {
    const float x = F32(), y = F32(), z = F32();
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    // Below this a direction cannot be normalised to a usable frame axis.
    if (!(length > 1e-6) || !std::isfinite(length)) {
      ok_ = false;
      return btVector3(1, 0, 0);
    }
    return btVector3(float(x / length), float(y / length), float(z / length));
  }

 private:
  IStreamIn& stream_;
  bool ok_ = true;
};

// The kind's own fields, after the type and the pivots.
void ReadKindFields(CRecordReader& r, ConstraintParams& p) {
  switch (p.kind) {
    case ConstraintKind::kBallAndSocket:
      break;
    case ConstraintKind::kStiffSpring:
      p.restLength = r.F32();
      break;
    case ConstraintKind::kHinge:
      p.axisA = r.Axis();
      p.axisB = r.Axis();
      break;
    case ConstraintKind::kLimitedHinge:
      p.axisA = r.Axis();
      p.axisB = r.Axis();
      p.perpendicularA = r.Axis();
      p.perpendicularB = r.Axis();
      p.maxFriction = r.F32();
      p.minimum = r.F32();
      p.maximum = r.F32();
      break;
    case ConstraintKind::kRagdoll:
      p.perpendicularA = r.Axis();
      p.perpendicularB = r.Axis();
      p.axisA = r.Axis();
      p.axisB = r.Axis();
      p.coneLow = -r.F32();
      p.coneHigh = r.F32();
      p.planeLow = -r.F32();
      p.planeHigh = r.F32();
      p.twistLow = -r.F32();
      p.twistHigh = r.F32();
      p.maxFriction = std::max(0.001f, r.F32());
      break;
    case ConstraintKind::kWheel:
      p.axisA = r.Axis();
      p.axisB = r.Axis();
      p.perpendicularA = r.Axis();
      p.minimum = r.F32() * kKitUnitsPerEngineUnit;
      p.maximum = r.F32() * kKitUnitsPerEngineUnit;
      p.strength = r.F32();
      p.damping = r.F32();
      break;
    case ConstraintKind::kPrismatic:
      p.axisA = r.Axis();
      p.axisB = r.Axis();
      p.perpendicularA = r.Axis();
      p.perpendicularB = r.Axis();
      p.minimum = r.F32() * kKitUnitsPerEngineUnit;
      p.maximum = r.F32() * kKitUnitsPerEngineUnit;
      p.maxFriction = r.F32();
      break;
  }
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool ReadConstraintParams(IStreamIn& stream, ConstraintParams& out) {
  CRecordReader r(stream);
  const uint32_t type = r.U32();
  if (!r.Ok() || type >= kConstraintKindCount) return false;
  const Vec3 pivotA = r.Vector();
  const Vec3 pivotB = r.Vector();
  if (!r.Ok()) return false;
  return ReadConstraintParams(stream, type, pivotA, pivotB, out);
}

bool ReadConstraintParams(IStreamIn& stream, uint32_t type, const Vec3& pivotA, const Vec3& pivotB,
                          ConstraintParams& out) {
  if (type >= kConstraintKindCount || !IsFinite(pivotA) || !IsFinite(pivotB)) return false;
  CRecordReader r(stream);
  ConstraintParams p;
  p.kind = static_cast<ConstraintKind>(type);
  p.pivotA = ToKitUnits(pivotA);
  p.pivotB = ToKitUnits(pivotB);
  ReadKindFields(r, p);
  if (!r.Ok() || !IsWithinReach(p)) return false;
  out = p;
  return true;
}

CPhysicsConstraintData* ReadConstraintData(IStreamIn& stream) {
  ConstraintParams p;
  if (!ReadConstraintParams(stream, p)) return nullptr;
  return new CPhysicsConstraintData(p);
}

CPhysicsConstraintData* ReadConstraintData(IStreamIn& stream, uint32_t type, const Vec3& pivotA,
                                           const Vec3& pivotB) {
  ConstraintParams p;
  if (!ReadConstraintParams(stream, type, pivotA, pivotB, p)) return nullptr;
  return new CPhysicsConstraintData(p);
}

}  // namespace qv
