// The body's save record, little-endian, field by field:
//   u8 in world; [64 bytes only with the transform: the body origin's pose in kit units as four
//   columns of four floats (three rotation columns, then the translation; each fourth float 0)];
//   3 floats linear velocity (kit units); 3 floats angular velocity; float friction; float
//   restitution; u8 motion type; u8 collision enabled; u8 layer; u32 kit filter info.
// Saves are outside input when read back: Load reads the whole record before it changes
// anything, and refuses non-finite floats (and any beyond 1e9), a rotation that is not one,
// friction and restitution outside the ranges every body holds (BodyLimits.h), a motion type
// outside 2..5, flags outside 0/1 and a layer outside 0..31.
#include <cmath>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/physics/body/BodyLimits.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/world/CollisionFilterInfo.h"

namespace qv {
namespace {

constexpr float kBasisTolerance = 1e-3f;
// No pose, speed or material of a real world comes near this (kit units); larger finite values
// overflow once scaled to engine units or multiplied in a step.
constexpr float kMaxRecordMagnitude = 1e9f;

struct SaveRecord {
  uint8_t inWorld = 0;
  float columns[4][4] = {};
  float linear[3] = {};
  float angular[3] = {};
  float friction = 0;
  float restitution = 0;
  uint8_t motionType = 0;
  uint8_t collision = 0;
  uint8_t layer = 0;
  uint32_t filterInfo = 0;
};

class RecordWriter {
 public:
  explicit RecordWriter(IStreamOut& stream) : stream_(stream) {}
  void U8(uint8_t v) { ok_ = ok_ && stream_.Write(&v, 1) == 0; }
  void U32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    ok_ = ok_ && stream_.Write(b, 4) == 0;
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  bool Ok() const { return ok_; }

 private:
  IStreamOut& stream_;
  bool ok_ = true;
};

class RecordReader {
 public:
  explicit RecordReader(IStreamIn& stream) : stream_(stream) {}
  uint8_t U8() {
    uint8_t v = 0;
    ok_ = ok_ && stream_.Read(&v, 1) == 0;
    return v;
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    ok_ = ok_ && stream_.Read(b, 4) == 0;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  // Non-finite and absurdly large values fail the record.
  float F32() {
    const uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    if (!(std::fabs(v) <= kMaxRecordMagnitude)) ok_ = false;
    return v;
  }
  bool Ok() const { return ok_; }

 private:
  IStreamIn& stream_;
  bool ok_ = true;
};

bool IsRotation(const float (&c)[4][4]) {
  const btVector3 x(c[0][0], c[0][1], c[0][2]), y(c[1][0], c[1][1], c[1][2]), z(c[2][0], c[2][1], c[2][2]);
  auto near = [](float a, float b) { return std::fabs(a - b) <= kBasisTolerance; };
  return near(x.length2(), 1) && near(y.length2(), 1) && near(z.length2(), 1) && near(x.dot(y), 0) &&
         near(y.dot(z), 0) && near(z.dot(x), 0) && near(x.cross(y).dot(z), 1);
}

// The whole record, checked.
bool ReadRecord(IStreamIn& stream, bool withTransform, SaveRecord& r) {
  RecordReader in(stream);
  r.inWorld = in.U8();
  if (withTransform)
    for (auto& column : r.columns)
      for (float& value : column) value = in.F32();
  for (float& v : r.linear) v = in.F32();
  for (float& v : r.angular) v = in.F32();
  r.friction = in.F32();
  r.restitution = in.F32();
  r.motionType = in.U8();
  r.collision = in.U8();
  r.layer = in.U8();
  r.filterInfo = in.U32();
  return in.Ok() && r.inWorld <= 1 && r.collision <= 1 && r.layer <= 31 && r.motionType >= kMotionSphereInertia &&
         r.motionType <= kMotionFixed && IsFrictionInRange(r.friction) && IsRestitutionInRange(r.restitution) &&
         (!withTransform || IsRotation(r.columns));
}

}  // namespace

bool CPhysicsRigidBody::CheckSaved(IStreamIn& stream, bool withTransform) {
  SaveRecord r;
  return ReadRecord(stream, withTransform, r);
}

bool CPhysicsRigidBody::Save(IStreamOut& stream, bool withTransform) const {
  if (body_ == nullptr) return false;
  RecordWriter out(stream);
  out.U8(IsInWorld() ? 1 : 0);
  if (withTransform) {
    const btTransform origin = KitOrigin();
    const btMatrix3x3& basis = origin.getBasis();
    for (int column = 0; column < 3; ++column) {
      const btVector3 axis = basis.getColumn(column);
      out.F32(axis.x());
      out.F32(axis.y());
      out.F32(axis.z());
      out.F32(0.0f);
    }
    out.F32(origin.getOrigin().x());
    out.F32(origin.getOrigin().y());
    out.F32(origin.getOrigin().z());
    out.F32(0.0f);
  }
  const btVector3& linear = body_->getLinearVelocity();
  const btVector3& angular = body_->getAngularVelocity();
  for (int i = 0; i < 3; ++i) out.F32(linear[i]);
  for (int i = 0; i < 3; ++i) out.F32(angular[i]);
  out.F32(GetFriction());
  out.F32(GetRestitution());
  out.U8(motionType_);
  out.U8(IsCollisionEnabled() ? 1 : 0);
  out.U8(layer_);
  out.U32(GetKitFilterInfo(*body_));
  return out.Ok();
}

bool CPhysicsRigidBody::Load(IStreamIn& stream, bool withTransform) {
  if (body_ == nullptr) return false;
  SaveRecord r;
  if (!ReadRecord(stream, withTransform, r)) return false;

  if (r.inWorld == 0 && IsInWorld()) RemoveFromWorld();
  if (r.motionType != motionType_) SetMotionType(r.motionType);
  if (withTransform) {
    btMatrix3x3 basis(r.columns[0][0], r.columns[1][0], r.columns[2][0], r.columns[0][1], r.columns[1][1],
                      r.columns[2][1], r.columns[0][2], r.columns[1][2], r.columns[2][2]);
    const btTransform origin(basis, btVector3(r.columns[3][0], r.columns[3][1], r.columns[3][2]));
    SetKitOrigin(origin * btTransform(btQuaternion::getIdentity(), centerOfMass_));
  }
  Activate();
  body_->setLinearVelocity(btVector3(r.linear[0], r.linear[1], r.linear[2]));
  body_->setAngularVelocity(btVector3(r.angular[0], r.angular[1], r.angular[2]));
  body_->setFriction(r.friction);
  body_->setRestitution(r.restitution);
  flags_ = r.collision ? (flags_ | kBodyCollisionEnabled) : (flags_ & ~kBodyCollisionEnabled);
  flags_ = r.motionType >= kMotionKeyframed ? (flags_ | kBodyKeyframed) : (flags_ & ~kBodyKeyframed);
  layer_ = r.layer;
  SetFilterInfo(r.filterInfo);
  return true;
}

}  // namespace qv
