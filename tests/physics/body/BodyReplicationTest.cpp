/*
 * Checks the bit format of body updates and what a receiving body does with them. Most tests write
 * an update from a source body for a chosen change mask, read it into another body, and compare
 * values or the bits written back. Others build messages by hand or cut them short, to pin down
 * what is refused, what is clamped and what stays untouched. A partial read keeps values the
 * message leaves out, while a full read resets them to defaults.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "tests/physics/body/BodyTestSupport.h"

namespace qv {
namespace {

using test::BitsOf;
using test::BoxShape;
using test::DescOf;
using test::MakeBody;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(RigidBodyReplication, EmptyAndTransformOnlyUpdateSizes) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  auto body = MakeBody(DescOf(simulation, shape.get(), {10, 20, 30}));
  // An update opens its property block with one flag and its transform with another, so an empty
  // one is 2 bits. The transform adds seven 32-bit floats: 2 + 224 = 226. Any property adds six
  // presence flags, then its value: 5 bits for the layer, 16 for the group, 1 each for collision
  // and in-world, 32 for friction, 8 for restitution. Mask 0x7E is all properties without the
  // transform, 71 bits.
  const struct {
    uint32_t mask;
    uint32_t bits;
  } cases[] = {{0, 2}, {kBodyChangeTransform, 226}, {kBodyChangeLayer, 2 + 6 + 5}, {0x7E, 2 + 6 + 5 + 16 + 1 + 1 + 32 + 8}};
  for (const auto& c : cases) {
    CMessageWriter writer;
    body->WriteUpdate(c.mask, writer);
    EXPECT_EQ(writer.GetBitCount(), c.bits) << c.mask;
  }
  CMessageWriter writer;
  body->WriteUpdate(0, writer);
  uint32_t count;
  EXPECT_EQ(BitsOf(writer, count), (std::vector<uint32_t>{0, 0}));
}

// Each mask bit alone, and all together: the receiver takes the value, and writes back exactly
// the bits it read.
TEST(RigidBodyReplication, EveryMaskBitRoundTrips) {
  test::OwnerLinks links;
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  const uint32_t masks[] = {kBodyChangeTransform, kBodyChangeLayer,    kBodyChangeGroup,       kBodyChangeInWorld,
                            kBodyChangeCollision, kBodyChangeFriction, kBodyChangeRestitution, 0x7F};
  for (uint32_t mask : masks) {
    // The source differs from the receiver in every replicated value, so a field that was skipped
    // would show. 17 needs all five layer bits and 0xBEEF all sixteen group bits, and staying out
    // of the world makes the in-world bit carry false.
    RigidBodyDesc desc = DescOf(simulation, shape.get(), {120, -30, 45});
    desc.rotation = {0, 0.6f, 0, 0.8f};
    desc.collides = 1;
    desc.layer = 17;
    desc.systemGroup = 0xBEEF;
    desc.friction = 0.9f;
    desc.restitution = 0.8f;
    auto source = MakeBody(desc, /*addToWorld=*/false);
    // Declared before the receiver so that it outlives the body pointing at it; it counts one
    // teleport when the update carries a transform and none otherwise.
    test::TeleportCountingOwner owner;
    RigidBodyDesc plain = DescOf(simulation, shape.get());
    plain.owner = &owner;
    plain.index = 3;
    auto receiver = MakeBody(plain);

    CMessageWriter writer;
    source->WriteUpdate(mask, writer);
    CMessageReader reader(writer);
    ASSERT_TRUE(receiver->ReadUpdate(reader)) << mask;
    // The reader must use up exactly what was written, otherwise whatever follows in the same
    // message would be read out of step.
    EXPECT_EQ(reader.GetBitsLeft(), 0u);

    uint32_t layer, group;
    receiver->GetFilter(layer, group);
    if (mask & kBodyChangeLayer) {
      EXPECT_EQ(layer, 17u);
    }
    if (mask & kBodyChangeGroup) {
      EXPECT_EQ(group, 0xBEEFu);
    }
    if (mask & kBodyChangeCollision) {
      EXPECT_TRUE(receiver->IsCollisionEnabled());
    }
    if (mask & kBodyChangeInWorld) {
      EXPECT_FALSE(receiver->IsInWorld());
    }
    if (mask & kBodyChangeFriction) {
      EXPECT_EQ(receiver->GetFriction(), 0.9f);
    }
    if (mask & kBodyChangeRestitution) {
      // Restitution travels in steps of 1/255: 0.8 * 255 = 204, so the receiver holds 204/255 and
      // writes 204 again in the echo below.
      EXPECT_EQ(receiver->GetRestitution(), 204.0f / 255.0f);
    }
    if (mask & kBodyChangeTransform) {
      RigidTransform a, b;
      source->GetTransform(a);
      receiver->GetTransform(b);
      EXPECT_NEAR(b.position.x, a.position.x, 1e-3f);
      EXPECT_NEAR(b.position.y, a.position.y, 1e-3f);
      EXPECT_NEAR(b.rotation.y, a.rotation.y, 1e-5f);
      EXPECT_EQ(owner.teleports, 1);
    } else {
      EXPECT_EQ(owner.teleports, 0);
    }

    // Properties echo bit for bit (the transform passes through Bullet's basis, so it is
    // compared above within float rounding instead).
    const uint32_t echoMask = mask & ~kBodyChangeTransform;
    CMessageWriter original, echo;
    source->WriteUpdate(echoMask, original);
    receiver->WriteUpdate(echoMask, echo);
    uint32_t n1, n2;
    EXPECT_EQ(BitsOf(original, n1), BitsOf(echo, n2)) << mask;
  }
}

TEST(RigidBodyReplication, RestitutionTravelsAsEightBits) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  auto source = MakeBody(DescOf(simulation, shape.get()));
  auto receiver = MakeBody(DescOf(simulation, shape.get()));
  // Starts away from the source's default 0.4, so the final value can only have come from the
  // message: 0.4 * 255 = 102.
  receiver->SetRestitution(0.9f);
  CMessageWriter writer;
  source->WriteUpdate(kBodyChangeRestitution, writer);
  CMessageReader reader(writer);
  ASSERT_TRUE(receiver->ReadUpdate(reader));
  EXPECT_EQ(receiver->GetRestitution(), 102.0f / 255.0f);
}

TEST(RigidBodyReplication, FullUpdateGivesAbsentValuesTheirDefaults) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  auto source = MakeBody(DescOf(simulation, shape.get()));
  RigidBodyDesc desc = DescOf(simulation, shape.get());
  desc.layer = 9;
  desc.systemGroup = 4;
  desc.friction = 2;
  desc.restitution = 0.1f;
  auto receiver = MakeBody(desc);
  CMessageWriter writer;
  // Mask 0 writes just the two zero flags, so every value checked below comes from the defaults of
  // the full read.
  source->WriteUpdate(0, writer);
  CMessageReader reader(writer);
  ASSERT_TRUE(receiver->ReadFullUpdate(reader));
  uint32_t layer, group;
  receiver->GetFilter(layer, group);
  // The default on the wire is layer 0, not the 1 that a new description starts with, and
  // collision defaults to on.
  EXPECT_EQ(layer, 0u);
  EXPECT_EQ(group, 0u);
  EXPECT_TRUE(receiver->IsCollisionEnabled());
  EXPECT_FLOAT_EQ(receiver->GetFriction(), 0.5f);
  EXPECT_FLOAT_EQ(receiver->GetRestitution(), 0.4f);
  EXPECT_TRUE(receiver->IsInWorld());
}

TEST(RigidBodyReplication, PrepareUpdatePostsTheNonDefaultStateAndDestroyHandsTheHandleBack) {
  test::RecordingServer server;
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  RigidBodyDesc desc = DescOf(simulation, shape.get());
  desc.friction = 0.8f;
  auto body = MakeBody(desc, false);
  body->SetReplicateTransform(true);
  ASSERT_TRUE(body->PrepareUpdate());
  EXPECT_EQ(body->GetReplicationHandle(), 7);
  ASSERT_EQ(server.posted.size(), 1u);
  // The mask holds what differs from the full-update defaults: layer 1 instead of 0, out of the
  // world, collision off, friction 0.8 instead of 0.5, plus the transform because its replication
  // was switched on. Group and restitution match their defaults and stay out.
  EXPECT_EQ(server.posted[0].second,
            kBodyChangeTransform | kBodyChangeLayer | kBodyChangeInWorld | kBodyChangeCollision | kBodyChangeFriction);
  body->Destroy();
  // Destroy passes handle 7 back to the server and resets the body's own to -1.
  EXPECT_EQ(server.activated, std::vector<int32_t>{7});
  EXPECT_EQ(body->GetReplicationHandle(), -1);
}

// Writes an update by hand: properties as given, then a transform of seven raw floats.
void WriteRaw(CMessageWriter& w, const float (&transform)[7], float friction, bool withFriction) {
  w.WriteBits(withFriction ? 1 : 0, 1);
  if (withFriction) {
    w.WriteBits(0, 4);  // layer, group, collision, in world absent
    w.WriteBits(1, 1);
    uint32_t bits;
    // Copies the bit pattern instead of converting the value, so NaN and infinity reach the reader
    // unchanged.
    std::memcpy(&bits, &friction, 4);
    w.WriteBits(bits, 32);
    // Restitution is absent; this is the last of the six presence flags.
    w.WriteBits(0, 1);
  }
  w.WriteBits(1, 1);
  for (float v : transform) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    w.WriteBits(bits, 32);
  }
}

// Updates from a peer never put non-finite values or a non-rotation into the world.
TEST(RigidBodyReplication, HostileUpdatesAreRefusedOrMadeSafe) {
  struct Case {
    const char* name;
    // Position x, y, z, then rotation x, y, z, w.
    float transform[7];
    float friction;
    bool accepted;
    float expectFriction;
  };
  // Friction is clamped to 0..1000, with NaN becoming 0, and never causes a refusal; a bad
  // transform does. Even then the friction sent, 0.7, replaces the default 0.5: the properties
  // take effect although the read returns false, and only the pose is kept.
  const Case cases[] = {
      {"NaN position", {kNaN, 0, 0, 0, 0, 0, 1}, 0.7f, false, 0.7f},
      {"infinite position", {0, kInf, 0, 0, 0, 0, 1}, 0.7f, false, 0.7f},
      {"NaN rotation", {0, 0, 0, 0, kNaN, 0, 1}, 0.7f, false, 0.7f},
      {"zero rotation", {0, 0, 0, 0, 0, 0, 0}, 0.7f, false, 0.7f},
      {"rotation of length 2", {0, 0, 0, 0, 0, 0, 2}, 0.7f, false, 0.7f},
      {"position beyond any world", {3e38f, 0, 0, 0, 0, 0, 1}, 0.7f, false, 0.7f},
      {"NaN friction", {5, 0, 0, 0, 0, 0, 1}, kNaN, true, 0.0f},
      {"infinite friction", {5, 0, 0, 0, 0, 0, 1}, kInf, true, 1000.0f},
      {"negative friction", {5, 0, 0, 0, 0, 0, 1}, -3, true, 0.0f},
      {"rotation of length 1.05 is normalised", {5, 0, 0, 0, 0, 0, 1.05f}, 0.7f, true, 0.7f},
  };
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  for (const Case& c : cases) {
    auto body = MakeBody(DescOf(simulation, shape.get(), {100, 100, 100}));
    CMessageWriter writer;
    WriteRaw(writer, c.transform, c.friction, true);
    CMessageReader reader(writer);
    EXPECT_EQ(body->ReadUpdate(reader), c.accepted) << c.name;
    EXPECT_EQ(body->GetFriction(), c.expectFriction) << c.name;
    RigidTransform t;
    body->GetTransform(t);
    const Vec3 expected = c.accepted ? Vec3{5, 0, 0} : Vec3{100, 100, 100};
    EXPECT_NEAR(t.position.x, expected.x, 1e-3f) << c.name;
    EXPECT_NEAR(t.position.y, expected.y, 1e-3f) << c.name;
    EXPECT_TRUE(std::isfinite(t.rotation.w)) << c.name;
    // Each accepted or kept rotation is the identity, so w squared must be 1. Without normalising,
    // the length 1.05 case would give 1.1025; squaring also lets either sign of w pass.
    EXPECT_NEAR(t.rotation.w * t.rotation.w, 1.0f, 1e-5f) << c.name;
  }
}

// A cut update applies nothing, whatever was before the cut, and the reader stops at its end.
TEST(RigidBodyReplication, CutUpdatesApplyNothing) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  RigidBodyDesc desc = DescOf(simulation, shape.get(), {1, 2, 3});
  desc.layer = 4;
  auto source = MakeBody(desc);
  source->SetFriction(0.75f);
  CMessageWriter full;
  source->WriteUpdate(0x7F, full);
  uint32_t count;
  const std::vector<uint32_t> bits = BitsOf(full, count);
  // Tries each proper prefix of the 295-bit message, from the empty one to one bit short. Many
  // cuts fall inside the transform, after the properties have arrived whole, so friction and layer
  // staying at 0.5 and 1 shows that nothing is applied until the entire update has been read.
  for (uint32_t cut = 0; cut < count; ++cut) {
    CMessageWriter writer;
    for (uint32_t i = 0; i < cut; ++i) writer.WriteBits(bits[i], 1);
    CMessageReader reader(writer);
    auto body = MakeBody(DescOf(simulation, shape.get(), {50, 50, 50}));
    EXPECT_FALSE(body->ReadUpdate(reader)) << cut;
    EXPECT_EQ(reader.GetBitsLeft(), 0u);
    EXPECT_EQ(body->GetFriction(), 0.5f) << cut;
    uint32_t layer, group;
    body->GetFilter(layer, group);
    EXPECT_EQ(layer, 1u) << cut;
    // The first reader is used up, so the version that reads without a body gets a fresh one; it
    // must refuse the same cuts.
    CMessageReader again(writer);
    EXPECT_FALSE(ReadPhysicsBodyUpdate(again)) << cut;
  }
  // The uncut message is accepted and consumed to its last bit, so the refusals above come from
  // the cut and not from the content.
  CMessageWriter whole;
  source->WriteUpdate(0x7F, whole);
  CMessageReader reader(whole);
  EXPECT_TRUE(ReadPhysicsBodyUpdate(reader));
  EXPECT_EQ(reader.GetBitsLeft(), 0u);
}

}  // namespace
}  // namespace qv
