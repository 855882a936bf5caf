// Helpers of the rigid-body tests: shapes from the shape-stream writer, bodies made through
// Create, a recording stand-in for the engine server's replication hooks and an owner that counts
// teleport notices (attached through a stand-in for the side's AddObjectListener).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/net/message/Message.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/world/side/SideServices.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::test {

inline ShapeRef ShapeOf(const tools::ShapeStreamWriter& writer) {
  const std::vector<uint8_t>& bytes = writer.Data();
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return ShapeRef(CreateShapeFromStream(*stream));
}

// A box of the given half extents (engine units), mass 1, no convex radius.
inline ShapeRef BoxShape(const Vec3& half, float mass = 1.0f) {
  tools::ShapeStreamWriter w;
  w.Box(mass, 0, 0, half);
  return ShapeOf(w);
}

inline ShapeRef SphereShape(float radius, float mass = 1.0f) {
  tools::ShapeStreamWriter w;
  w.Sphere(radius, mass, 0);
  return ShapeOf(w);
}

struct BodyDeleter {
  void operator()(CPhysicsRigidBody* body) const {
    if (body != nullptr) body->Release();
  }
};
using BodyPtr = std::unique_ptr<CPhysicsRigidBody, BodyDeleter>;

inline RigidBodyDesc DescOf(CPhysicsSimulation& simulation, CPhysicsShape* shape, const Vec3& position = {}) {
  RigidBodyDesc desc;
  desc.simulation = &simulation;
  desc.shape = shape;
  desc.position = position;
  return desc;
}

inline BodyPtr MakeBody(const RigidBodyDesc& desc, bool addToWorld = true) {
  BodyPtr body(NewRigidBody());
  EXPECT_TRUE(body->Create(desc, addToWorld));
  return body;
}

// A fixed ground box at the origin (its top at y = 100) and a 100-unit dynamic box above it at `height`, both
// colliding on layer 2.
struct FloorAndBox {
  FloorAndBox(CPhysicsSimulation& simulation, float height)
      : floorShape(BoxShape({400, 100, 400}, 0.0f)), boxShape(BoxShape({50, 50, 50})) {
    RigidBodyDesc floorDesc = DescOf(simulation, floorShape.get());
    floorDesc.fixed = 1;
    floorDesc.collides = 1;
    floorDesc.layer = 2;
    floor = MakeBody(floorDesc);
    RigidBodyDesc boxDesc = DescOf(simulation, boxShape.get(), {0, height, 0});
    boxDesc.collides = 1;
    boxDesc.layer = 2;
    box = MakeBody(boxDesc);
  }
  ShapeRef floorShape;
  ShapeRef boxShape;
  BodyPtr floor;
  BodyPtr box;
};

class RecordingServer final : public IBodyReplicationServer {
 public:
  RecordingServer() { SetBodyReplicationServer(this); }
  ~RecordingServer() { SetBodyReplicationServer(nullptr); }
  int32_t AllocStateHandle(CPhysicsRigidBody*) override { return nextHandle++; }
  void SetObjectChangeFlags(int32_t handle, uint32_t mask) override { posted.push_back({handle, mask}); }
  void ActivateStateHandle(int32_t handle) override { activated.push_back(handle); }
  uint32_t PostedMask() const {
    uint32_t mask = 0;
    for (const auto& p : posted) mask |= p.second;
    return mask;
  }
  int32_t nextHandle = 7;
  std::vector<std::pair<int32_t, uint32_t>> posted;
  std::vector<int32_t> activated;
};

class TeleportCountingOwner final : public CEngineObject {
 public:
  void OnBodyTeleported(CPhysicsRigidBody* body) override {
    ++teleports;
    last = body;
  }
  int teleports = 0;
  CPhysicsRigidBody* last = nullptr;
};

// Stands for the server's AddObjectListener while it lives.
class OwnerLinks {
 public:
  OwnerLinks() { SetObjectLinkAttacher(kSideServer, &Attach); }
  ~OwnerLinks() { SetObjectLinkAttacher(kSideServer, nullptr); }

 private:
  static int32_t Attach(CEngineObject* object, CObjectLink* link) {
    object->AddLink(link);
    return 0;
  }
};

// The bits a writer holds, as a reader.
inline std::vector<uint32_t> BitsOf(CMessageWriter& writer, uint32_t& bitCount) {
  bitCount = writer.GetBitCount();
  CMessageReader reader(writer);
  std::vector<uint32_t> bits;
  for (uint32_t i = 0; i < bitCount; ++i) bits.push_back(reader.ReadBits(1));
  return bits;
}

// A save record into memory.
inline std::vector<uint8_t> SaveOf(const CPhysicsRigidBody& body, bool withTransform) {
  std::vector<uint8_t> buffer(256);
  StreamOutPtr out(CreateMemoryOutStream(buffer.data(), buffer.size()));
  EXPECT_TRUE(body.Save(*out, withTransform));
  buffer.resize(out->Tell());
  return buffer;
}

inline bool LoadFrom(CPhysicsRigidBody& body, const std::vector<uint8_t>& bytes, bool withTransform) {
  StreamInPtr in(CreateMemoryStreamIn(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())));
  return body.Load(*in, withTransform);
}

}  // namespace qv::test
