// Server-side change notices and the body update's bit layout (each value least significant bit
// first):
//   1 bit properties present (mask bits 1-6), then, when set, six items each a presence bit and
//   the value: layer 5 bits, system group 16, collision enabled 1, in world 1, friction 32-bit
//   float, restitution x 255 as 8 bits;
//   1 bit transform present (mask bit 0), then 224 bits: position x, y, z, rotation x, y, z, w.
// Updates come from the network on clients: a cut update applies nothing, a transform with
// non-finite values, a position beyond 1e11 or a rotation far from unit length is refused, a near-unit rotation is
// normalised, and friction is held to the body's range (BodyLimits.h) as the setter holds it.
#include <cmath>
#include <cstring>

#include "engine/net/message/Message.h"
#include "engine/physics/body/RigidBody.h"

namespace qv {
namespace {

IBodyReplicationServer* g_server = nullptr;

constexpr uint32_t kPropertyMask = 0x7E;
// Engine units; beyond any world, and large enough to overflow Bullet's bounding-box arithmetic.
constexpr float kMaxPosition = 1e11f;
// A replicated rotation whose squared length lies outside this range is not a rotation.
constexpr float kMinQuaternionLength2 = 0.81f;
constexpr float kMaxQuaternionLength2 = 1.21f;

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// One update as read, before anything is applied.
struct BodyUpdate {
  bool hasLayer = false, hasGroup = false, hasCollision = false, hasInWorld = false, hasFriction = false,
       hasRestitution = false, hasTransform = false;
  uint32_t layer = 0, group = 0, restitution = 0;
  bool collision = false, inWorld = false;
  float friction = 0;
  float transform[7] = {};
};

class BitSource {
 public:
  explicit BitSource(CMessageReader& reader) : reader_(reader) {}
  uint32_t Read(uint32_t n) {
    if (reader_.GetBitsLeft() < n) {
      cut = true;
      reader_.Seek(reader_.GetLength());
      return 0;
    }
    return reader_.ReadBits(n);
  }
  bool cut = false;

 private:
  CMessageReader& reader_;
};

// False when the update was cut short.
bool ParseUpdate(CMessageReader& reader, BodyUpdate& u) {
  BitSource in(reader);
  if (in.Read(1) != 0) {
    if ((u.hasLayer = in.Read(1) != 0)) u.layer = in.Read(5);
    if ((u.hasGroup = in.Read(1) != 0)) u.group = in.Read(16);
    if ((u.hasCollision = in.Read(1) != 0)) u.collision = in.Read(1) != 0;
    if ((u.hasInWorld = in.Read(1) != 0)) u.inWorld = in.Read(1) != 0;
    if ((u.hasFriction = in.Read(1) != 0)) u.friction = BitsFloat(in.Read(32));
    if ((u.hasRestitution = in.Read(1) != 0)) u.restitution = in.Read(8);
  }
  if ((u.hasTransform = in.Read(1) != 0))
    for (float& value : u.transform) value = BitsFloat(in.Read(32));
  return !in.cut;
}

// The transform of an update, made safe; false when it must be refused.
bool SafeTransform(const float (&v)[7], RigidTransform& out) {
  for (float value : v)
    if (!std::isfinite(value)) return false;
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(v[i]) <= kMaxPosition)) return false;
  const float length2 = v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6];
  if (!(length2 >= kMinQuaternionLength2 && length2 <= kMaxQuaternionLength2)) return false;
  const float scale = 1.0f / std::sqrt(length2);
  out.Set(Vec3{v[0], v[1], v[2]}, Quaternion{v[3] * scale, v[4] * scale, v[5] * scale, v[6] * scale});
  return true;
}

}  // namespace

void SetBodyReplicationServer(IBodyReplicationServer* server) { g_server = server; }
IBodyReplicationServer* GetBodyReplicationServer() { return g_server; }

void CPhysicsRigidBody::NotifyServer(uint32_t mask) {
  if (g_server == nullptr || replicationHandle_ == -1) return;
  if ((flags_ & kBodyReplicateTransform) == 0) mask &= ~kBodyChangeTransform;
  if (mask != 0) g_server->SetObjectChangeFlags(replicationHandle_, mask);
}

void CPhysicsRigidBody::FlushServerEvent() {
  if (g_server == nullptr || replicationHandle_ == -1) return;
  g_server->ActivateStateHandle(replicationHandle_);
  replicationHandle_ = -1;
}

bool CPhysicsRigidBody::PrepareUpdate() {
  FlushServerEvent();
  if (body_ == nullptr || g_server == nullptr) return false;
  uint32_t mask = 0;
  if (flags_ & kBodyReplicateTransform) mask |= kBodyChangeTransform;
  if (layer_ != 0) mask |= kBodyChangeLayer;
  if (FilterInfoGroup(GetKitFilterInfoOfBody()) != 0) mask |= kBodyChangeGroup;
  if (!IsInWorld()) mask |= kBodyChangeInWorld;
  if (!IsCollisionEnabled()) mask |= kBodyChangeCollision;
  if (std::fabs(GetFriction() - kBodyDefaultFriction) > 0.01f) mask |= kBodyChangeFriction;
  if (std::fabs(GetRestitution() - kBodyDefaultRestitution) > 0.01f) mask |= kBodyChangeRestitution;
  replicationHandle_ = g_server->AllocStateHandle(this);
  NotifyServer(mask);
  return true;
}

void CPhysicsRigidBody::WriteUpdate(uint32_t mask, CMessageWriter& writer) const {
  const bool properties = (mask & kPropertyMask) != 0;
  writer.WriteBits(properties ? 1 : 0, 1);
  if (properties) {
    uint32_t layer, group;
    GetFilter(layer, group);
    auto item = [&](uint32_t bit, uint32_t value, uint32_t bits) {
      const bool present = (mask & bit) != 0;
      writer.WriteBits(present ? 1 : 0, 1);
      if (present) writer.WriteBits(value, bits);
    };
    item(kBodyChangeLayer, layer & 31u, 5);
    item(kBodyChangeGroup, group & 0xFFFFu, 16);
    item(kBodyChangeCollision, IsCollisionEnabled() ? 1 : 0, 1);
    item(kBodyChangeInWorld, IsInWorld() ? 1 : 0, 1);
    item(kBodyChangeFriction, FloatBits(GetFriction()), 32);
    item(kBodyChangeRestitution, static_cast<uint32_t>(static_cast<int32_t>(GetRestitution() * 255.0f)) & 0xFFu, 8);
  }
  const bool transform = (mask & kBodyChangeTransform) != 0;
  writer.WriteBits(transform ? 1 : 0, 1);
  if (transform) {
    RigidTransform t;
    GetTransform(t);
    const float values[7] = {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w};
    for (float value : values) writer.WriteBits(FloatBits(value), 32);
  }
}

bool CPhysicsRigidBody::ReadUpdateWith(CMessageReader& reader, bool full) {
  BodyUpdate u;
  if (!ParseUpdate(reader, u)) return false;
  if (u.hasLayer) {
    SetLayer(u.layer);
  } else if (full) {
    SetLayer(0);
  }
  if (u.hasGroup) {
    SetSystemGroup(u.group);
  } else if (full) {
    SetSystemGroup(0);
  }
  if (u.hasCollision) {
    SetCollisionEnabled(u.collision);
  } else if (full) {
    SetCollisionEnabled(true);
  }
  if (u.hasInWorld && !u.inWorld) RemoveFromWorld();
  if (u.hasFriction) {
    SetFriction(u.friction);  // held to the body's range by the setter
  } else if (full) {
    SetFriction(kBodyDefaultFriction);
  }
  if (u.hasRestitution) {
    SetRestitution(static_cast<float>(u.restitution) / 255.0f);
  } else if (full) {
    SetRestitution(kBodyDefaultRestitution);
  }
  if (!u.hasTransform) return true;
  RigidTransform transform;
  if (!SafeTransform(u.transform, transform)) return false;
  SetTransformAndNotify(transform);
  return true;
}

bool CPhysicsRigidBody::ReadUpdate(CMessageReader& reader) { return ReadUpdateWith(reader, false); }
bool CPhysicsRigidBody::ReadFullUpdate(CMessageReader& reader) { return ReadUpdateWith(reader, true); }

bool ReadPhysicsBodyUpdate(CMessageReader& reader) {
  BodyUpdate ignored;
  return ParseUpdate(reader, ignored);
}

}  // namespace qv
