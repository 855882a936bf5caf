/*
 * Saves rigid bodies to memory and loads the bytes into other bodies to pin down the save record:
 * its size, its layout and which values a load accepts. Whether a load worked is judged mostly by
 * saving the target again and comparing bytes, so state outside the record goes unnoticed unless a
 * getter is checked too. The offsets used to spoil records are written by hand and must follow any
 * change to the record's layout.
 */
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "tests/physics/body/BodyTestSupport.h"

namespace qv {
namespace {

using test::BoxShape;
using test::DescOf;
using test::LoadFrom;
using test::MakeBody;
using test::SaveOf;

// In order: in-world byte, transform, linear and angular velocity, friction, restitution, motion
// type, collision byte, layer and filter info. That makes 104 bytes, or 40 without the 64-byte
// transform.
constexpr size_t kRecordWithTransform = 1 + 64 + 12 + 12 + 4 + 4 + 1 + 1 + 1 + 4;

test::BodyPtr SavedBody(CPhysicsSimulation& simulation, CPhysicsShape* shape) {
  RigidBodyDesc desc = DescOf(simulation, shape, {120, 45, -80});
  // Already of unit length: 0.01 + 0.49 + 0.01 + 0.49 = 1.
  desc.rotation = {0.1f, 0.7f, 0.1f, 0.7f};
  desc.collides = 1;
  desc.layer = 12;
  desc.systemGroup = 33;
  desc.friction = 0.8f;
  desc.restitution = 0.25f;
  auto body = MakeBody(desc);
  body->SetLinearVelocity({10, -20, 30});
  body->SetAngularVelocity({0.5f, 0.25f, -1});
  return body;
}

TEST(RigidBodySave, RecordsReloadByteForByte) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  // Both record forms must round-trip, and the flag given to the load must match the one given to
  // the save.
  for (bool withTransform : {false, true}) {
    auto saved = SavedBody(simulation, shape.get());
    const std::vector<uint8_t> bytes = SaveOf(*saved, withTransform);
    EXPECT_EQ(bytes.size(), withTransform ? kRecordWithTransform : kRecordWithTransform - 64);
    // The transform is four columns of four floats after the first byte; the unused fourth float
    // of each must be written as 0, the translation's included.
    if (withTransform)
      for (int column = 0; column < 4; ++column) {
        float fourth;
        std::memcpy(&fourth, &bytes[1 + column * 16 + 12], 4);
        EXPECT_EQ(fourth, 0.0f);
      }

    RigidBodyDesc other = DescOf(simulation, shape.get());
    // The target starts out keyframed, so the motion type checked below can only come from the
    // record.
    other.keyframed = 1;
    auto loaded = MakeBody(other);
    ASSERT_TRUE(LoadFrom(*loaded, bytes, withTransform));
    EXPECT_EQ(SaveOf(*loaded, withTransform), bytes) << withTransform;
    EXPECT_EQ(loaded->GetMotionType(), kMotionBoxInertia);
    EXPECT_FALSE(loaded->IsKeyframed());
    EXPECT_TRUE(loaded->IsCollisionEnabled());
  }
}

// Save records come from files: a cut record or a refused value leaves the body as it was.
TEST(RigidBodySave, HostileRecordsChangeNothing) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  auto source = SavedBody(simulation, shape.get());
  const std::vector<uint8_t> good = SaveOf(*source, true);
  // 1 + 64 + 24 + 8 = 97, so the collision byte is at 98, the layer at 99 and the filter info at
  // 100 to 103.
  const size_t tail = 1 + 64 + 24 + 8;  // motion type offset
  // Copies bytes because the floats sit at odd offsets such as 65, where a float pointer would be
  // misaligned.
  auto setFloat = [](std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // Each case spoils one thing. Translation x and y are at 49 and 53, linear velocity x at 65,
  // friction at 89 and restitution at 93. The two "too large" values are finite floats as stored,
  // so checking the stored number for infinity or NaN would not refuse them.
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"cut in the filter info", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"in world 2", [](std::vector<uint8_t>& b) { b[0] = 2; }},
      {"motion type 1", [&](std::vector<uint8_t>& b) { b[tail] = 1; }},
      {"motion type 6", [&](std::vector<uint8_t>& b) { b[tail] = 6; }},
      {"collision byte 2", [&](std::vector<uint8_t>& b) { b[tail + 1] = 2; }},
      {"layer 32", [&](std::vector<uint8_t>& b) { b[tail + 2] = 32; }},
      {"NaN velocity", [&](std::vector<uint8_t>& b) { setFloat(b, 65, std::numeric_limits<float>::quiet_NaN()); }},
      {"infinite translation", [&](std::vector<uint8_t>& b) { setFloat(b, 49, std::numeric_limits<float>::infinity()); }},
      {"velocity too large for engine units", [&](std::vector<uint8_t>& b) { setFloat(b, 65, 6.4e36f); }},
      {"translation too large for engine units", [&](std::vector<uint8_t>& b) { setFloat(b, 53, -1e37f); }},
      {"infinite friction", [&](std::vector<uint8_t>& b) { setFloat(b, 89, std::numeric_limits<float>::infinity()); }},
      // Material no setter or update would give a body: friction 0..1000, restitution 0..1.
      {"negative friction", [&](std::vector<uint8_t>& b) { setFloat(b, 89, -1000); }},
      {"friction above 1000", [&](std::vector<uint8_t>& b) { setFloat(b, 89, 1001); }},
      {"restitution 1e6", [&](std::vector<uint8_t>& b) { setFloat(b, 93, 1e6f); }},
      {"restitution just above 1", [&](std::vector<uint8_t>& b) { setFloat(b, 93, 1.001f); }},
      {"negative restitution", [&](std::vector<uint8_t>& b) { setFloat(b, 93, -0.5f); }},
      {"scaled basis", [&](std::vector<uint8_t>& b) {
         // Bytes 1 to 48 hold the three basis columns; the translation from 49 on stays valid, so
         // only the basis can cause the refusal.
         for (size_t i = 1; i < 49; i += 4) {
           float v;
           std::memcpy(&v, &b[i], 4);
           setFloat(b, i, v * 2);
         }
       }},
      {"zero basis", [&](std::vector<uint8_t>& b) {
         for (size_t i = 1; i < 49; i += 4) setFloat(b, i, 0);
       }},
  };
  for (const Case& c : cases) {
    // A fresh body at a position unlike the record's, so a load that fails after applying part of
    // it shows up in the comparison.
    auto body = MakeBody(DescOf(simulation, shape.get(), {7, 8, 9}));
    const std::vector<uint8_t> before = SaveOf(*body, true);
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    EXPECT_FALSE(LoadFrom(*body, bytes, true)) << c.name;
    EXPECT_EQ(SaveOf(*body, true), before) << c.name;
  }
}

// Whatever material a body was given, when it was made or later, its own save loads back, and
// what loads is the material the body holds: friction 0..1000, restitution 0..1.
TEST(RigidBodySave, ABodysOwnSaveLoadsBackWhateverMaterialItWasGiven) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    // One given value serves as both friction and restitution, which have different upper limits:
    // 7 stays 7 as friction but becomes 1 as restitution. NaN becomes 0 for both.
    float given, friction, restitution;
  };
  const Case cases[] = {
      {-1000, 0, 0}, {-0.0f, 0, 0}, {nan, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 1},
      {7, 7, 1},     {1000, 1000, 1}, {1e6f, 1000, 1}, {inf, 1000, 1},
  };
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  for (const Case& c : cases) {
    for (bool bySetter : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.given << (bySetter ? " by the setters" : " at creation"));
      RigidBodyDesc desc = DescOf(simulation, shape.get());
      if (!bySetter) {
        desc.friction = c.given;
        desc.restitution = c.given;
      }
      auto body = MakeBody(desc);
      if (bySetter) {
        body->SetFriction(c.given);
        body->SetRestitution(c.given);
      }
      EXPECT_EQ(body->GetFriction(), c.friction);
      EXPECT_EQ(body->GetRestitution(), c.restitution);
      // Made without the given material, so what the getters return below has to come from the
      // record.
      auto loaded = MakeBody(DescOf(simulation, shape.get()));
      EXPECT_TRUE(LoadFrom(*loaded, SaveOf(*body, true), true));
      EXPECT_EQ(loaded->GetFriction(), c.friction);
      EXPECT_EQ(loaded->GetRestitution(), c.restitution);
    }
  }
}

}  // namespace
}  // namespace qv
