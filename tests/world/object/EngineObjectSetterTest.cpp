/*
 * Drives the setters of CEngineObject against a recording owner and checks both halves of each
 * call: the value stored and the change masks the owner hears. SetterCases builds a table of
 * single calls, and SetterTable runs each row on a new object placed by Init and sized by
 * ApplyExtents. Both steps are silent, so the recorded list holds only what the call under test
 * caused. The other tests cover fresh defaults, objects with no owner, the physics-driven rule and
 * the call passed on to a game instance.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/world/object/ObjectTestFakes.h"

namespace qv {
namespace {

// Exact comparison without a tolerance, so even a rounding step between setter and getter fails
// the test.
bool SameVec(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Compares components, not orientations: q and -q turn a vector the same way but count as
// different here.
bool SameQuat(const Quaternion& a, const Quaternion& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TEST(EngineObjectTest, ConstructionGivesTheDocumentedDefaults) {
  CEngineObject object(kObjectKindWorldModel);
  EXPECT_EQ(object.GetKind(), kObjectKindWorldModel);
  EXPECT_EQ(object.GetColor32(), 0xFFFFFFFFu);
  EXPECT_EQ(object.objectId, 0xFFFF);
  EXPECT_EQ(object.saveIndex, 0xFFFF);
  EXPECT_EQ(object.resourceKeyIndex, 0xFFFF);
  EXPECT_EQ(object.resourceStringOffset, 0xFFFF);
  EXPECT_EQ(object.stateHandle, -1);
  EXPECT_EQ(object.GetState(), 0);
  EXPECT_EQ(object.updateCountdown, 0.0f);
  EXPECT_TRUE(SameQuat(object.GetRotation(), Quaternion{0, 0, 0, 1}));
  EXPECT_EQ(object.GetScale(), 1.0f);
  EXPECT_FALSE(object.IsInTree());
  EXPECT_FALSE(object.HasLinks());
  EXPECT_EQ(object.GetOwner(), nullptr);
  EXPECT_EQ(object.renderObject, nullptr);
  EXPECT_EQ(object.timer.Get(), nullptr);
}

TEST(EngineObjectTest, InitStoresTheRecordAndReportsNothing) {
  // Declared before the object and so destroyed after it, because the object keeps a pointer to
  // its owner.
  test::RecordingSide side;
  ObjectCreateParams params;
  params.engineFlags = kEngineFlagInTree1 | kEngineFlagVisible;
  params.position = {1, 2, 3};
  params.rotation = {0, 1, 0, 0};
  params.scale = 2.5f;
  params.resourceStringOffset = 12;
  CEngineObject object;
  object.Init(&side, params);
  EXPECT_EQ(object.GetOwner(), &side);
  EXPECT_EQ(object.GetEngineFlags(), params.engineFlags);
  EXPECT_TRUE(SameVec(object.GetPosition(), params.position));
  EXPECT_TRUE(SameQuat(object.GetRotation(), params.rotation));
  EXPECT_EQ(object.GetScale(), 2.5f);
  EXPECT_EQ(object.resourceStringOffset, 12);
  // No bounds are computed and the tree is not entered until a setter does it.
  EXPECT_TRUE(SameVec(object.GetBounds().min, Vec3{}));
  EXPECT_FALSE(object.IsInTree());
  EXPECT_TRUE(side.changes.empty());
}

// One setter call on an object at (10, 0, 10) with half extents (1, 2, 3): the masks the owner
// hears, and a check of what was stored.
struct SetterCase {
  std::string name;
  std::function<void(CEngineObject&)> apply;
  // One entry per report, in the order heard. An empty list means the call must be silent, and
  // bits joined in one entry mean a single report.
  std::vector<uint32_t> masks;
  std::function<bool(const CEngineObject&)> stored;
};

std::vector<SetterCase> SetterCases() {
  // Centre minus and plus half extents: (10, 0, 10) - (1, 2, 3) = (9, -2, 7) and (10, 0, 10) + (1,
  // 2, 3) = (11, 2, 13).
  const Aabb startBounds{{9, -2, 7}, {11, 2, 13}};
  // Captures the box by value because the lambdas that use it are returned in the table and
  // outlive this function.
  auto boundsUnchanged = [startBounds](const CEngineObject& o) {
    return SameVec(o.GetBounds().min, startBounds.min) && SameVec(o.GetBounds().max, startBounds.max);
  };
  // A quarter turn about y. Bounds that followed the rotation would swap the x and z half extents,
  // 1 and 3, so the unchanged box shows that rotation is left out of it.
  const Quaternion turned{0.0f, 0.70710677f, 0.0f, 0.70710677f};
  // Colour words hold alpha in the top byte, then red, green and blue, so RGBA (1, 2, 3, 4)
  // becomes 0x04010203. Among the colour rows only SetColor32 and SetColorA report, and only when
  // the value differs from the old one. SetUserFlag writes what GetUserValue returns, which is
  // separate from the word behind SetUserFlags.
  return {
      {"RGBA",
       [](CEngineObject& o) { o.SetColorRGBA(1, 2, 3, 4); },
       {},
       [](const CEngineObject& o) { return o.GetColor32() == 0x04010203u; }},
      {"RGB",
       [](CEngineObject& o) { o.SetColorRGB(1, 2, 3); },
       {},
       [](const CEngineObject& o) { return o.GetColor32() == 0xFF010203u; }},
      {"Color32Changed",
       [](CEngineObject& o) { o.SetColor32(0x11223344u); },
       {kChangeAppearance},
       [](const CEngineObject& o) { return o.GetColor32() == 0x11223344u; }},
      {"Color32Same",
       [](CEngineObject& o) { o.SetColor32(0xFFFFFFFFu); },
       {},
       [](const CEngineObject& o) { return o.GetColor32() == 0xFFFFFFFFu; }},
      {"Red",
       [](CEngineObject& o) { o.SetColorR(0x10); },
       {},
       [](const CEngineObject& o) { return o.GetColor32() == 0xFF10FFFFu; }},
      {"Green",
       [](CEngineObject& o) { o.SetColorG(0x10); },
       {},
       [](const CEngineObject& o) { return o.GetColor32() == 0xFFFF10FFu; }},
      {"Blue",
       [](CEngineObject& o) { o.SetColorB(0x10); },
       {},
       [](const CEngineObject& o) { return o.GetColor32() == 0xFFFFFF10u; }},
      {"AlphaChanged",
       [](CEngineObject& o) { o.SetColorA(0x80); },
       {kChangeAppearance},
       [](const CEngineObject& o) { return o.GetColor32() == 0x80FFFFFFu; }},
      {"AlphaSame",
       [](CEngineObject& o) { o.SetColorA(0xFF); },
       {},
       [](const CEngineObject& o) { return o.GetColor32() == 0xFFFFFFFFu; }},
      {"Position",
       [](CEngineObject& o) {
         o.SetPosition({100, 5, -50});
       },
       {kChangePosition},
       [](const CEngineObject& o) {
         // The box must follow the move at once: (100, 5, -50) minus and plus (1, 2, 3) gives (99,
         // 3, -53) and (101, 7, -47).
         return SameVec(o.GetPosition(), {100, 5, -50}) && SameVec(o.GetBounds().min, {99, 3, -53}) &&
                SameVec(o.GetBounds().max, {101, 7, -47});
       }},
      {"Rotation",
       [turned](CEngineObject& o) { o.SetRotation(turned); },
       {kChangeRotation},
       [=](const CEngineObject& o) { return SameQuat(o.GetRotation(), turned) && boundsUnchanged(o); }},
      {"RotationSilent",
       [turned](CEngineObject& o) { o.SetRotationSilent(turned); },
       {},
       [=](const CEngineObject& o) { return SameQuat(o.GetRotation(), turned) && boundsUnchanged(o); }},
      {"Scale",
       [](CEngineObject& o) { o.SetScale(4.0f); },
       {kChangeScale},
       [=](const CEngineObject& o) { return o.GetScale() == 4.0f && boundsUnchanged(o); }},
      {"RigidTransform",
       [turned](CEngineObject& o) {
         // Position and rotation change in one call, and the owner hears one report with both bits
         // rather than two reports.
         o.SetRigidTransform(RigidTransform({0, 0, 0}, turned));
       },
       {kChangePosition | kChangeRotation},
       [turned](const CEngineObject& o) {
         // At the origin the box is just the negative and positive half extents. It moves with the
         // position part and ignores the turn.
         return SameVec(o.GetPosition(), {}) && SameQuat(o.GetRotation(), turned) &&
                SameVec(o.GetBounds().min, {-1, -2, -3}) && SameVec(o.GetBounds().max, {1, 2, 3});
       }},
      {"ZeroExtents",
       [](CEngineObject& o) {
         o.SetExtents({0, 0, 0});
       },
       {kChangeExtents},
       [](const CEngineObject& o) {
         // The radius does not fall to zero with the extents: a length of 0 still gives 0.1, while
         // the box shrinks to the point (10, 0, 10).
         return o.GetBoundingRadius() == 0.1f && SameVec(o.GetBounds().min, {10, 0, 10}) &&
                SameVec(o.GetBounds().max, {10, 0, 10});
       }},
      {"Extents",
       [](CEngineObject& o) {
         o.SetExtents({3, 4, 0});
       },
       {kChangeExtents},
       [](const CEngineObject& o) {
         // The half extents (3, 4, 0) have length 5, and the added 0.1 gives 5.1. The box runs
         // from 10 - 3 = 7 to 10 + 3 = 13 in x and is flat in z.
         return o.GetBoundingRadius() == 5.1f && SameVec(o.GetBounds().min, {7, -4, 10}) &&
                SameVec(o.GetBounds().max, {13, 4, 10});
       }},
      {"UserFlagsChanged",
       [](CEngineObject& o) { o.SetUserFlags(5); },
       {kChangeFlags},
       [](const CEngineObject& o) { return o.GetUserFlags() == 5u; }},
      {"UserFlagsSame",
       [](CEngineObject& o) { o.SetUserFlags(0); },
       {},
       [](const CEngineObject& o) { return o.GetUserFlags() == 0u; }},
      {"UserValueChanged",
       [](CEngineObject& o) { o.SetUserFlag(7); },
       {kChangeUserValue},
       [](const CEngineObject& o) { return o.GetUserValue() == 7u; }},
      {"UserValueSame",
       [](CEngineObject& o) { o.SetUserFlag(0); },
       {},
       [](const CEngineObject& o) { return o.GetUserValue() == 0u; }},
  };
}

TEST(EngineObjectTest, SetterTable) {
  for (const SetterCase& c : SetterCases()) {
    SCOPED_TRACE(c.name);
    // A new owner and object for each row, so that no row sees the values or reports of the one
    // before.
    test::RecordingSide side;
    ObjectCreateParams params;
    params.position = {10, 0, 10};
    CEngineObject object;
    object.Init(&side, params);
    // ApplyExtents and not SetExtents, which would put a kChangeExtents report into the list
    // before the call under test.
    object.ApplyExtents({1, 2, 3});
    ASSERT_TRUE(side.changes.empty()) << "ApplyExtents reports nothing";
    c.apply(object);
    // Compares the whole list, so an extra, missing or split report fails as well as a wrong mask.
    EXPECT_EQ(side.Masks(), c.masks);
    for (const auto& change : side.changes) EXPECT_EQ(change.object, &object);
    EXPECT_TRUE(c.stored(object));
  }
}

// Without Init the owner stays null. Each setter called here would report a change if there were
// an owner, so each has to check for one first.
TEST(EngineObjectTest, WithoutAnOwnerSettersOnlyStore) {
  CEngineObject object;
  object.SetColor32(0x01020304u);
  object.SetPosition({1, 1, 1});
  object.SetExtents({1, 1, 1});
  object.SetFlags(kEngineFlagInTree1 | kEngineFlagRenderMode);
  EXPECT_EQ(object.GetColor32(), 0x01020304u);
  // The tree belongs to the owner, so the flag asking for it is stored but the object cannot
  // enter.
  EXPECT_FALSE(object.IsInTree());
}

// A server-made object needs the server physics flag and a client-made one the client flag;
// crossed pairs are not driven. The static row carries both physics flags, so its false can come
// only from the static bit. The last row has both makers but no physics flag.
TEST(EngineObjectTest, PhysicsDrivenNeedsTheFlagOfItsMakerAndNoStaticBit) {
  struct Case {
    uint32_t flags;
    uint16_t state;
    bool driven;
  } cases[] = {
      {kEngineFlagServerPhysics, kObjectStateServerMade, true},
      {kEngineFlagClientPhysics, kObjectStateClientMade, true},
      {kEngineFlagServerPhysics, kObjectStateClientMade, false},
      {kEngineFlagClientPhysics, kObjectStateServerMade, false},
      {kEngineFlagServerPhysics | kEngineFlagClientPhysics, kObjectStateServerMade | kObjectStateStatic,
       false},
      {0, kObjectStateServerMade | kObjectStateClientMade, false},
  };
  for (const Case& c : cases) {
    CEngineObject object;
    ObjectCreateParams params;
    params.engineFlags = c.flags;
    // A null owner is allowed: Init is used here only to store the flags.
    object.Init(nullptr, params);
    object.SetState(c.state);
    // The flags and state are printed in hex on failure to identify the row.
    EXPECT_EQ(object.IsPhysicsDriven(), c.driven) << std::hex << c.flags << " " << c.state;
  }
}

// Counts OnPhysicsMoved and ignores the other callbacks, so the counter has a single source.
class RecordingInstance final : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override { ++physicsMoved; }
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}
  int physicsMoved = 0;
};

TEST(EngineObjectTest, OnPhysicsMovedCallsTheGameInstanceWhenThereIsOne) {
  CEngineObject object;
  object.OnPhysicsMoved();  // no instance: nothing to call
  RecordingInstance instance;
  object.gameInstance = &instance;
  object.OnPhysicsMoved();
  EXPECT_EQ(instance.physicsMoved, 1);
}

}  // namespace
}  // namespace qv
