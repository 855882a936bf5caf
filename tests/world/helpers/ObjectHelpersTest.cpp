/*
 * Exercises the helper functions that act on engine objects: the world box test, flag words,
 * moving and rotating, attachment transforms, activation, extents and transform streaming. Real
 * objects are initialised with a recording owner, so a test can compare an object's new state with
 * the change masks that reached the owner. Movement tests add a recording mover and an object that
 * logs its physics calls, which shows who was told what for one helper call. Init has to come
 * before the helper, because the changes are reported through the owner it sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/world/support/NullSideServices.h"

namespace qv {
namespace {

// Records the change masks the objects report.
class RecordingOwner final : public test::NullSideServices {
 public:
  // Masks are kept in call order and the object is dropped, so the list proves how many changes
  // were reported but not which object reported them.
  void NotifyObjectChanged(CEngineObject*, uint32_t changeFlags) override { masks.push_back(changeFlags); }

  std::vector<uint32_t> masks;
};

// An object whose physics placement calls are visible.
class PhysicsObject final : public CEngineObject {
 public:
  // Both overrides log into one list as text, so a single comparison covers which call was made,
  // how often and with what time.
  void SnapPhysicsPlacement() override { calls.push_back("snap"); }
  void DrivePhysicsPlacement(uint32_t ms) override { calls.push_back("drive " + std::to_string(ms)); }
  std::vector<std::string> calls;
};

// Notices and begun moves are recorded apart because a move can begin without a notice being sent.
class RecordingMover final : public IObjectMover {
 public:
  void Notify(CEngineObject*, uint32_t changeMask) override { notices.push_back(changeMask); }
  void BeginMove(const ObjectMoveContext& context) override {
    ++begun;
    lastObject = context.object;
  }
  // This value comes back as the argument of DrivePhysicsPlacement, which is why the expectations
  // read "drive 40".
  uint32_t GetMoveTime() override { return 40; }
  std::vector<uint32_t> notices;
  int begun = 0;
  CEngineObject* lastObject = nullptr;
};

// The box reaches 500000 on x and z and 300000 on y, faces included. Floats of that size are
// 0.03125 apart, so 500000.5 is a distinct value and not rounded back onto the face. Comparisons
// with NaN are false, so the check has to prove a point inside rather than prove it outside.
TEST(ObjectHelpers, WorldBoxFacesAreInsideAndJustBeyondIsOutside) {
  struct Case {
    Vec3 point;
    bool outside;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, false},       {{500000.0f, 0.0f, 0.0f}, false},
      {{-500000.0f, 0.0f, 0.0f}, false}, {{500000.5f, 0.0f, 0.0f}, true},
      {{-500000.5f, 0.0f, 0.0f}, true},  {{0.0f, 300000.0f, 0.0f}, false},
      {{0.0f, -300000.5f, 0.0f}, true},  {{0.0f, 0.0f, 500000.0f}, false},
      {{0.0f, 0.0f, 500000.5f}, true},   {{500000.0f, 300000.0f, -500000.0f}, false},  // a corner
      {{0.0f, 400000.0f, 0.0f}, true},                                                 // y is the short axis
      {{NAN, 0.0f, 0.0f}, true},  // a corrupt position is never inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOutsideWorldBounds(c.point), c.outside) << c.point.x << " " << c.point.y << " " << c.point.z;
  }
}

TEST(ObjectHelpers, FlagSetsReadAndWriteTheirWordOnly) {
  RecordingOwner owner;
  CEngineObject object;
  object.Init(&owner, ObjectCreateParams{});

  SetObjectFlags(&object, kFlagSetEngine, 0x3);
  SetObjectFlags(&object, kFlagSetUser, 0x50);
  EXPECT_EQ(GetObjectFlags(&object, kFlagSetEngine), 0x3u);
  EXPECT_EQ(GetObjectFlags(&object, kFlagSetUser), 0x50u);
  // Both writes report the same mask, so the owner learns that flags changed but not which word.
  EXPECT_EQ(owner.masks, (std::vector<uint32_t>{kChangeFlags, kChangeFlags}));

  // Set 2 is no flag word: it reads 0 and writing it changes and reports nothing.
  owner.masks.clear();
  SetObjectFlags(&object, 2, 0xFFFFFFFFu);
  EXPECT_EQ(GetObjectFlags(&object, 2), 0u);
  EXPECT_EQ(object.GetEngineFlags(), 0x3u);
  EXPECT_EQ(object.GetUserFlags(), 0x50u);
  EXPECT_TRUE(owner.masks.empty());

  // Starting from 7 distinguishes an output left alone from one that was written as 0.
  uint32_t out = 7;
  EXPECT_EQ(GetObjectFlagsChecked(nullptr, &out), 60);
  EXPECT_EQ(out, 7u);
  // The checked reader delivers the engine word: 0x3 here, not the user word 0x50.
  EXPECT_EQ(GetObjectFlagsChecked(&object, &out), 0);
  EXPECT_EQ(out, 0x3u);
  EXPECT_EQ(GetObjectFlags(nullptr, kFlagSetEngine), 0u);
}

// kMoveNotify adds the position notice to the mover and kMoveSnap swaps the drive call for a snap.
// The second notice, kChangeNoInterpolation, needs both flags; a snap alone sends the mover
// nothing.
TEST(ObjectHelpers, MoveObjectFlagTable) {
  struct Case {
    uint32_t flags;
    std::vector<uint32_t> notices;
    const char* physics;
  };
  const Case cases[] = {
      {0, {}, "drive 40"},
      {kMoveNotify, {kChangePosition}, "drive 40"},
      {kMoveSnap, {}, "snap"},
      {kMoveNotify | kMoveSnap, {kChangePosition, kChangeNoInterpolation}, "snap"},
  };
  for (const Case& c : cases) {
    RecordingOwner owner;
    PhysicsObject object;
    // Init itself reports nothing, otherwise the exact comparison of the masks below would find an
    // extra entry.
    object.Init(&owner, ObjectCreateParams{});
    RecordingMover mover;
    MoveObject({&mover, &object}, Vec3{1.0f, 2.0f, 3.0f}, c.flags);
    EXPECT_EQ(object.GetPosition().x, 1.0f) << c.flags;
    EXPECT_EQ(object.GetBounds().max.z, 3.0f) << c.flags;  // the position setter kept the bounds
    // The owner hears of the move once whatever the flags are; kMoveNotify governs the mover's
    // notices alone.
    EXPECT_EQ(owner.masks, std::vector<uint32_t>{kChangePosition}) << c.flags;
    EXPECT_EQ(mover.begun, 1) << c.flags;
    EXPECT_EQ(mover.lastObject, &object);
    EXPECT_EQ(mover.notices, c.notices) << c.flags;
    EXPECT_EQ(object.calls, std::vector<std::string>{c.physics}) << c.flags;
  }
}

TEST(ObjectHelpers, StaticObjectsAreNeitherMovedNorRotated) {
  RecordingOwner owner;
  PhysicsObject object;
  object.Init(&owner, ObjectCreateParams{});
  // The state is added after Init and is the sole difference from the moving tests, so the silence
  // below is due to it.
  object.AddState(kObjectStateStatic);
  RecordingMover mover;
  MoveObject({&mover, &object}, Vec3{5.0f, 0.0f, 0.0f}, kMoveNotify | kMoveSnap);
  // This is a half turn about y, whose w is 0, so a w that still reads 1 shows the rotation was
  // not stored.
  RotateObject({&mover, &object}, Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
  EXPECT_EQ(object.GetPosition().x, 0.0f);
  EXPECT_EQ(object.GetRotation().w, 1.0f);
  EXPECT_TRUE(owner.masks.empty());
  EXPECT_TRUE(mover.notices.empty());
  EXPECT_EQ(mover.begun, 0);
  EXPECT_TRUE(object.calls.empty());
}

// Rotation takes no flags: it begins a move and drives the placement over 40, but sends the mover
// no notice.
TEST(ObjectHelpers, RotateObjectDrivesThePlacement) {
  RecordingOwner owner;
  PhysicsObject object;
  object.Init(&owner, ObjectCreateParams{});
  RecordingMover mover;
  RotateObject({&mover, &object}, Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
  EXPECT_EQ(object.GetRotation().y, 1.0f);
  EXPECT_EQ(owner.masks, std::vector<uint32_t>{kChangeRotation});
  EXPECT_EQ(mover.begun, 1);
  EXPECT_TRUE(mover.notices.empty());
  EXPECT_EQ(object.calls, std::vector<std::string>{"drive 40"});
}

// Resolves attachments to the two objects it was given (or answers 73).
class FixedResolver final : public IAttachmentObjectResolver {
 public:
  int32_t GetAttachmentObjects(const ObjectAttachment*, CEngineObject** parent,
                               CEngineObject** child) override {
    // Clearing either pointer makes the resolver fail, and the outputs are then left untouched.
    if (parentObject == nullptr || childObject == nullptr) return 73;
    *parent = parentObject;
    *child = childObject;
    return 0;
  }
  CEngineObject* parentObject = nullptr;
  CEngineObject* childObject = nullptr;
};

void ExpectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Worked through for the world space cases: the offset (1, 0, 0) is scaled by 2 to (2, 0, 0),
// turned to (0, 0, -2) and added to the parent's (10, 0, 0), giving (10, 0, -2).
TEST(ObjectHelpers, AttachmentTransformComposesTheParentPlacementWithTheOffset) {
  RecordingOwner owner;
  // A quarter turn about y: x goes to -z.
  const float h = std::sqrt(0.5f);
  ObjectCreateParams params;
  params.position = Vec3{10.0f, 0.0f, 0.0f};
  // A rotation by 90 degrees stores the sine and cosine of 45 degrees, both the square root of
  // 0.5.
  params.rotation = Quaternion{0.0f, h, 0.0f, h};
  params.scale = 2.0f;
  CModelInstance parent;
  parent.Init(&owner, params);
  CEngineObject plainParent;
  plainParent.Init(&owner, params);
  CEngineObject child;
  child.Init(&owner, ObjectCreateParams{});

  ObjectAttachment attachment;
  attachment.offset = RigidTransform(Vec3{1.0f, 0.0f, 0.0f}, Quaternion{});
  FixedResolver resolver;
  resolver.childObject = &child;

  struct Case {
    CEngineObject* parent;
    uint32_t value;
    bool worldSpace;
    Vec3 position;
    float scale;
  };
  const Case cases[] = {
      // Value -1 on a model instance: the instance's own placement.
      {&parent, 0xFFFFFFFFu, true, {10.0f, 0.0f, -2.0f}, 2.0f},
      // A plain parent: its placement, whatever the value.
      {&plainParent, 3, true, {10.0f, 0.0f, -2.0f}, 2.0f},
      // Model space: the origin with the parent's scale.
      {&plainParent, 0xFFFFFFFFu, false, {2.0f, 0.0f, 0.0f}, 2.0f},
      // A value that names no node of the instance: world placement, or identity in model space.
      {&parent, 5, true, {10.0f, 0.0f, -2.0f}, 2.0f},
      {&parent, 5, false, {1.0f, 0.0f, 0.0f}, 1.0f},
  };
  for (const Case& c : cases) {
    resolver.parentObject = c.parent;
    attachment.value = c.value;
    // A fresh output for each case keeps a result from the previous one from passing by accident.
    ScaledTransform out;
    ASSERT_EQ(GetAttachmentTransform(resolver, &attachment, &out, c.worldSpace), 0);
    ExpectNear(out.position, c.position);
    EXPECT_FLOAT_EQ(out.scale, c.scale);
  }

  ScaledTransform out;
  // A missing attachment is answered with 60 by the helper itself, while the resolver's own 73
  // below is passed through unchanged.
  EXPECT_EQ(GetAttachmentTransform(resolver, nullptr, &out, true), 60);
  resolver.childObject = nullptr;
  EXPECT_EQ(GetAttachmentTransform(resolver, &attachment, &out, true), 73);
}

TEST(ObjectHelpers, SetObjectActiveMovesWithinTheWorldListOnlyOnChange) {
  RecordingOwner owner;
  CWorld world(1, &owner, 2);
  CEngineObject a, b, c;
  for (CEngineObject* o : {&a, &b, &c}) {
    o->Init(&owner, ObjectCreateParams{});
    world.AddObject(o);
  }
  auto order = [&] {
    std::vector<CEngineObject*> out;
    for (CEngineObject* o = world.NextObject(nullptr); o != nullptr; o = world.NextObject(o))
      out.push_back(o);
    return out;
  };
  const std::vector<CEngineObject*> before = order();

  SetObjectActive(&a, true);  // already active: nothing moves
  EXPECT_EQ(order(), before);
  // The version has to differ after a reorder, so that comparing it reveals a changed list.
  const uint32_t version = world.GetListVersion();
  SetObjectActive(&a, false);
  EXPECT_TRUE(a.HasState(kObjectStateInactive));
  EXPECT_EQ(order().back(), &a);
  EXPECT_NE(world.GetListVersion(), version);
  SetObjectActive(&a, true);
  EXPECT_FALSE(a.HasState(kObjectStateInactive));
  EXPECT_EQ(order().front(), &a);
  // The objects are declared after the world and so are destroyed before it; unlinking them first
  // keeps the list from pointing at dead objects.
  for (CEngineObject* o : {&a, &b, &c}) world.RemoveObject(o);
}

TEST(ObjectHelpers, ExtentsGoThroughTheObject) {
  RecordingOwner owner;
  CEngineObject object;
  object.Init(&owner, ObjectCreateParams{});
  EXPECT_TRUE(SetObjectExtents(&object, Vec3{0.0f, 0.0f, 0.0f}));
  // Zero extents still give a radius of 0.1, so the object does not shrink to a point.
  EXPECT_FLOAT_EQ(object.GetBoundingRadius(), 0.1f);
  EXPECT_EQ(owner.masks, std::vector<uint32_t>{kChangeExtents});
}

TEST(ObjectHelpers, RigidTransformStreamsPositionThenRotation) {
  // Seven floats of four bytes: three for the position, then four for the rotation.
  uint8_t buffer[28] = {};
  RigidTransform written(Vec3{1.0f, -2.0f, 3.5f}, Quaternion{0.0f, 0.6f, 0.0f, 0.8f});
  StreamOutPtr out(CreateMemoryOutStream(buffer, sizeof(buffer)));
  ASSERT_TRUE(out);
  EXPECT_EQ(TransferRigidTransform(*out, written), 0);
  out.reset();
  float first = 0.0f;
  std::memcpy(&first, buffer, sizeof(first));
  EXPECT_EQ(first, 1.0f);

  RigidTransform read;
  StreamInPtr in(CreateMemoryStreamIn(buffer, sizeof(buffer)));
  ASSERT_TRUE(in);
  EXPECT_EQ(TransferRigidTransform(*in, read), 0);
  // The same bits go out and come back, so exact comparison is right even for 0.6, which has no
  // exact float form.
  EXPECT_EQ(read.position.z, 3.5f);
  EXPECT_EQ(read.rotation.y, 0.6f);
  EXPECT_EQ(read.rotation.w, 0.8f);
  // A stream that ends early reports the failure.
  StreamInPtr shortIn(CreateMemoryStreamIn(buffer, 20));
  // Twenty bytes hold the 12 of the position and two of the four rotation floats, so the failure
  // strikes halfway through the rotation. The contents of read are not to be relied on after that.
  EXPECT_NE(TransferRigidTransform(*shortIn, read), 0);
}

}  // namespace
}  // namespace qv
