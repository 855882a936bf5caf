// The rigid-body update readers over arbitrary bits (what a client receives from the network).
// Beyond never crashing: the reader never runs past its end; ReadUpdate, ReadFullUpdate and the
// discarding reader agree on whether the update was whole and where it ends; and the bodies keep
// a finite pose with a unit rotation, a finite non-negative friction and a restitution in 0..1.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/net/message/Message.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/shapes/Shapes.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

// A unit box, as its shape stream: type 2, mass, material, radius, half extents.
qv::CPhysicsShape* BoxShape() {
  const float fields[] = {1, 0, 0, 50, 50, 50};
  uint8_t bytes[4 + sizeof fields] = {2, 0, 0, 0};
  std::memcpy(bytes + 4, fields, sizeof fields);
  qv::StreamInPtr in(qv::CreateMemoryStreamIn(bytes, sizeof bytes));
  return qv::CreateShapeFromStream(*in);
}

void CheckSane(const qv::CPhysicsRigidBody& body) {
  qv::RigidTransform t;
  body.GetTransform(t);
  Check(std::isfinite(t.position.x) && std::isfinite(t.position.y) && std::isfinite(t.position.z));
  const float length2 = t.rotation.x * t.rotation.x + t.rotation.y * t.rotation.y + t.rotation.z * t.rotation.z +
                        t.rotation.w * t.rotation.w;
  Check(std::fabs(length2 - 1.0f) < 1e-3f);
  Check(std::isfinite(body.GetFriction()) && body.GetFriction() >= 0.0f);
  Check(body.GetRestitution() >= 0.0f && body.GetRestitution() <= 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static qv::CPhysicsSimulation simulation;
  static qv::ShapeRef shape(BoxShape());

  qv::CMessageReader discard, partial, full;
  discard.InitFromBytes(data, static_cast<uint32_t>(size));
  partial.InitFromBytes(data, static_cast<uint32_t>(size));
  full.InitFromBytes(data, static_cast<uint32_t>(size));
  const bool whole = qv::ReadPhysicsBodyUpdate(discard);
  Check(discard.GetPosition() <= discard.GetLength());

  qv::RigidBodyDesc desc;
  desc.simulation = &simulation;
  desc.shape = shape.get();
  qv::CPhysicsRigidBody* a = qv::NewRigidBody();
  qv::CPhysicsRigidBody* b = qv::NewRigidBody();
  Check(a->Create(desc, true) && b->Create(desc, true));
  const bool readA = a->ReadUpdate(partial);
  const bool readB = b->ReadFullUpdate(full);
  Check(partial.GetPosition() == discard.GetPosition() && full.GetPosition() == discard.GetPosition());
  Check(readA == readB);
  if (!whole) Check(!readA);
  CheckSane(*a);
  CheckSane(*b);
  a->Release();
  b->Release();
  return 0;
}
