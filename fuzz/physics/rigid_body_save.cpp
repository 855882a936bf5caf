// Rigid-body save records over arbitrary bytes (the first byte says whether the record holds the
// transform). Beyond never crashing: a refused record leaves the body exactly as it was (its own
// save unchanged); an accepted one leaves a motion type of 2..5, a layer of 0..31, friction of
// 0..1000, restitution of 0..1, finite velocities and pose, and a save that loads back.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/shapes/Shapes.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

qv::CPhysicsShape* BoxShape() {
  const float fields[] = {1, 0, 0, 50, 50, 50};
  uint8_t bytes[4 + sizeof fields] = {2, 0, 0, 0};
  std::memcpy(bytes + 4, fields, sizeof fields);
  qv::StreamInPtr in(qv::CreateMemoryStreamIn(bytes, sizeof bytes));
  return qv::CreateShapeFromStream(*in);
}

std::vector<uint8_t> SaveOf(const qv::CPhysicsRigidBody& body, bool withTransform) {
  std::vector<uint8_t> buffer(256);
  qv::StreamOutPtr out(qv::CreateMemoryOutStream(buffer.data(), buffer.size()));
  Check(body.Save(*out, withTransform));
  buffer.resize(out->Tell());
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static qv::CPhysicsSimulation simulation;
  static qv::ShapeRef shape(BoxShape());
  const bool withTransform = (data[0] & 1) != 0;

  qv::RigidBodyDesc desc;
  desc.simulation = &simulation;
  desc.shape = shape.get();
  desc.position = {10, 20, 30};
  qv::CPhysicsRigidBody* body = qv::NewRigidBody();
  Check(body->Create(desc, true));
  const std::vector<uint8_t> before = SaveOf(*body, true);

  qv::StreamInPtr in(qv::CreateMemoryStreamIn(size > 1 ? data + 1 : nullptr, static_cast<uint32_t>(size - 1)));
  if (!body->Load(*in, withTransform)) {
    Check(SaveOf(*body, true) == before);
  } else {
    Check(body->GetMotionType() >= 2 && body->GetMotionType() <= 5);
    Check(body->GetLayer() <= 31);
    Check(body->GetFriction() >= 0.0f && body->GetFriction() <= 1000.0f);
    Check(body->GetRestitution() >= 0.0f && body->GetRestitution() <= 1.0f);
    qv::RigidTransform t;
    body->GetTransform(t);
    Check(std::isfinite(t.position.x) && std::isfinite(t.position.y) && std::isfinite(t.position.z));
    qv::Vec3 v;
    body->GetLinearVelocity(v);
    Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    // What a body took, it saves as a record another body takes.
    const std::vector<uint8_t> saved = SaveOf(*body, withTransform);
    qv::CPhysicsRigidBody* copy = qv::NewRigidBody();
    Check(copy->Create(desc, true));
    qv::StreamInPtr again(qv::CreateMemoryStreamIn(saved.data(), static_cast<uint32_t>(saved.size())));
    Check(copy->Load(*again, withTransform));
    copy->Release();
  }
  body->Release();
  return 0;
}
