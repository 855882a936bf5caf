/*
 * Makes sample bytes by driving a real rigid body and recording what it writes. ScratchBody sets
 * up a simulation, a box shape and a moving body; the two seed functions then call WriteUpdate
 * with different masks, or Save in different states, and copy out the result. Updates share one
 * body because only the mask changes, while each save record gets its own.
 */
#include "tools/physics/body/BodySeeds.h"

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/net/message/Message.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/shapes/Shapes.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::tools {
namespace {

// Release runs in the destructor body, before the members are destroyed, so the body is let go
// while its shape and simulation still exist. Keep simulation declared first: members are
// destroyed in reverse order.
struct ScratchBody {
  CPhysicsSimulation simulation;
  ShapeRef shape;
  CPhysicsRigidBody* body = NewRigidBody();

  ScratchBody() {
    ShapeStreamWriter w;
    w.Box(2, 0, 0, {40, 30, 20});
    // The stream is given a pointer into the writer's buffer, so w is declared first and outlives
    // it.
    StreamInPtr in(CreateMemoryStreamIn(w.Data().data(), static_cast<uint32_t>(w.Data().size())));
    shape = ShapeRef(CreateShapeFromStream(*in));
    RigidBodyDesc desc;
    desc.simulation = &simulation;
    desc.shape = shape.get();
    desc.position = {125, -40, 310};
    // The squares add up to 1 (0.01 + 0.09 + 0.04 + 0.86), as a rotation quaternion needs.
    desc.rotation = {0.1f, 0.3f, -0.2f, 0.927362f};
    desc.collides = 1;
    desc.layer = 13;
    desc.systemGroup = 0x1234;
    desc.friction = 0.85f;
    desc.restitution = 0.6f;
    body->Create(desc, true);
    body->SetLinearVelocity({30, -5, 12});
    body->SetAngularVelocity({0.2f, -1.5f, 0.7f});
  }
  ~ScratchBody() { body->Release(); }
};

// Rounds up to whole bytes: 13 bits take 2 bytes and 0 bits give an empty vector, for which the
// read is skipped.
std::vector<uint8_t> BytesOf(CMessageWriter& writer) {
  const uint32_t bits = writer.GetBitCount();
  std::vector<uint8_t> bytes((bits + 7) / 8);
  CMessageReader reader(writer);
  if (bits != 0) reader.ReadData(bytes.data(), bits);
  return bytes;
}

}  // namespace

std::vector<BodySeed> RigidBodyUpdateSeeds() {
  ScratchBody scratch;
  const struct {
    const char* name;
    uint32_t mask;
  } masks[] = {{"empty", 0},       {"transform", 0x01}, {"layer", 0x02},      {"group", 0x04},
               {"in_world", 0x08}, {"collision", 0x10}, {"friction", 0x20},   {"restitution", 0x40},
               {"properties", 0x7E}, {"everything", 0x7F}};
  std::vector<BodySeed> seeds;
  for (const auto& m : masks) {
    CMessageWriter writer;
    scratch.body->WriteUpdate(m.mask, writer);
    seeds.push_back({m.name, BytesOf(writer)});
  }
  return seeds;
}

std::vector<BodySeed> RigidBodySaveSeeds() {
  std::vector<BodySeed> seeds;
  // Bit 0 of variant asks for the transform and bit 1 for the changed state, so 0 to 3 cover the
  // four combinations.
  for (int variant = 0; variant < 4; ++variant) {
    ScratchBody scratch;
    const bool withTransform = (variant & 1) != 0;
    if (variant & 2) {
      scratch.body->SetKeyframed(true);
      scratch.body->RemoveFromWorld();
      scratch.body->SetCollisionEnabled(false);
    }
    std::vector<uint8_t> buffer(256);
    StreamOutPtr out(CreateMemoryOutStream(buffer.data(), buffer.size()));
    scratch.body->Save(*out, withTransform);
    // Trimmed to the written length before the flag byte goes in front, since Tell() does not
    // count that byte.
    buffer.resize(out->Tell());
    buffer.insert(buffer.begin(), withTransform ? 1 : 0);
    seeds.push_back({std::string(variant & 2 ? "keyframed_out_of_world" : "dynamic") +
                         (withTransform ? "_with_transform" : ""),
                     buffer});
  }
  return seeds;
}

}  // namespace qv::tools
