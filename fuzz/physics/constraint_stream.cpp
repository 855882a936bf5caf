// The constraint stream reader over arbitrary bytes. Beyond never crashing or reading out of
// bounds: a record is read exactly when its type is 0..6 and the stream held the whole record; a
// read record has finite fields, unit axes, and pivots and a rest length within the coordinate
// bound of the layer's readers; and a read record instances into a Bullet joint
// between two bodies without crashing (refused only for lack of usable axes, which a read record
// never lacks); and the rest of a record after its type and pivots reads the same on its own.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/stream/Stream.h"
#include "engine/physics/constraint/Constraints.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
bool Unit(const btVector3& v) { return std::fabs(v.length() - 1) < 1e-4f; }
bool InBound(float v) { return std::fabs(v) <= qv::kMaxKitCoordinate; }
bool InBound(const btVector3& v) { return InBound(v.x()) && InBound(v.y()) && InBound(v.z()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(size > 0 ? data : nullptr, static_cast<uint32_t>(size)));
  qv::CPhysicsConstraintData* read = qv::ReadConstraintData(*stream);
  Check(stream->Tell() <= stream->Size());
  uint32_t type = 0;
  if (size >= 4) std::memcpy(&type, data, 4);
  if (read == nullptr) return 0;
  Check(type < qv::kConstraintKindCount);
  Check(read->RefCount() == 1);
  const qv::ConstraintParams& p = read->Params();
  Check(static_cast<uint32_t>(p.kind) == type);
  Check(Finite(p.pivotA) && Finite(p.pivotB));
  Check(InBound(p.pivotA) && InBound(p.pivotB) && InBound(p.restLength));
  for (float f : {p.restLength, p.minimum, p.maximum, p.maxFriction, p.strength, p.damping, p.coneLow, p.coneHigh,
                  p.planeLow, p.planeHigh, p.twistLow, p.twistHigh})
    Check(std::isfinite(f));
  if (type >= 2) Check(Unit(p.axisA) && Unit(p.axisB));
  if (type == 3 || type == 4 || type == 5 || type == 6) Check(Unit(p.perpendicularA));

  // A reader that took the type and the pivots itself (as model files do) reads the rest of the
  // record into the same joint.
  constexpr size_t kTypeAndPivots = 4 + 6 * 4;
  float pivots[6];
  std::memcpy(pivots, data + 4, sizeof pivots);
  qv::StreamInPtr rest(qv::CreateMemoryStreamIn(size > kTypeAndPivots ? data + kTypeAndPivots : nullptr,
                                                static_cast<uint32_t>(size - kTypeAndPivots)));
  qv::ConstraintParams q;
  Check(qv::ReadConstraintParams(*rest, type, qv::Vec3{pivots[0], pivots[1], pivots[2]},
                                 qv::Vec3{pivots[3], pivots[4], pivots[5]}, q));
  Check(q.kind == p.kind && q.pivotA == p.pivotA && q.pivotB == p.pivotB && q.axisA == p.axisA &&
        q.axisB == p.axisB && q.perpendicularA == p.perpendicularA && q.perpendicularB == p.perpendicularB);
  Check(q.restLength == p.restLength && q.minimum == p.minimum && q.maximum == p.maximum &&
        q.maxFriction == p.maxFriction && q.strength == p.strength && q.damping == p.damping &&
        q.coneLow == p.coneLow && q.coneHigh == p.coneHigh && q.planeLow == p.planeLow &&
        q.planeHigh == p.planeHigh && q.twistLow == p.twistLow && q.twistHigh == p.twistHigh);
  Check(rest->Tell() == stream->Tell() - kTypeAndPivots);

  btSphereShape sphere(1);
  btRigidBody a(1, nullptr, &sphere);
  btRigidBody b(1, nullptr, &sphere);
  std::unique_ptr<btTypedConstraint> joint = qv::MakeKitConstraint(p, a, b);
  Check(joint != nullptr);
  read->Release();
  return 0;
}
