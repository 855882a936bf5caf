// Model physics against a recording physics layer: what it asks of the bodies and joints when it
// makes them, switches states, activates and deactivates, reads the pose back, pulls bodies to the
// pose, and saves and restores.
#include "engine/model/physics/ModelPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/model/file/ModelFile.h"
#include "tests/model/physics/ModelPhysicsTestSupport.h"

namespace qv::test {
namespace {

using ModelPhysicsBodies = ModelPhysicsFixture;

TEST_F(ModelPhysicsBodies, BodiesSitOnTheirBindsByTheInstanceWithTheFileRecordsAndSharedGroups) {
  BoolVarScope addNow(UpdateCharacterRigidBodyVar(), false);
  const RigidTransform placement = Turn(1.5707964f, {0, 1, 0}, {100, 0, 0});
  CModelInstance& instance = Ragdoll(placement);
  ASSERT_TRUE(instance.Physics().HasBodies());
  ASSERT_EQ(layer_.bodies.size(), 3u);

  // Bind of mid (0, 10, 0), offset (0, 5, 0): turned 90 degrees about +y the body stands at
  // (100, 15, 0); end's offset (1, 0, 0) becomes (0, 0, -1).
  struct Expected {
    Vec3 position;
    uint32_t group;
    bool kinematic;
  };
  const Expected expected[] = {{{100, 0, 0}, 1, false}, {{100, 15, 0}, 1, true}, {{100, 20, -1}, 2, true}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RecordedBody& body = layer_.Body(i);
    ExpectNear(body.desc.position, expected[i].position);
    EXPECT_EQ(body.desc.systemGroup, expected[i].group);
    EXPECT_EQ(body.kinematic, expected[i].kinematic);
    EXPECT_EQ(body.desc.index, static_cast<int16_t>(i));
    EXPECT_EQ(body.desc.owner, &instance);
    EXPECT_FLOAT_EQ(body.desc.mass, 3.0f);
    EXPECT_FLOAT_EQ(body.desc.friction, 0.7f);
    EXPECT_TRUE(body.keyframed);
    EXPECT_FALSE(body.addNow);
  }
  ExpectSameTurn(layer_.Body(2).desc.rotation, Quaternion::Multiply(placement.rotation, Turn(1.5707964f, {0, 0, 1}).rotation));
  EXPECT_EQ(layer_.groupsHanded, 2u) << "slot 130 takes slot 2's group";
}

TEST_F(ModelPhysicsBodies, TheCreateRecordGivesLayerAndCollisionAndTheVariableAddsNow) {
  struct Case {
    uint8_t type;
    uint32_t engineFlags;
    bool addNow;
    uint32_t layer;
    uint8_t collides;
  };
  const Case cases[] = {
      {32, 0, false, 5, 0},
      {7, kEngineFlagCollides, true, 7, 1},
      {40, kEngineFlagCollides, false, 8, 1},  // no layer above 31 exists
  };
  CModelFile* file = Load("ragdoll.mdl", RagdollModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    BoolVarScope addNow(UpdateCharacterRigidBodyVar(), c.addNow);
    ObjectCreateParams params;
    params.type = c.type;
    params.engineFlags = c.engineFlags;
    CModelInstance& instance = instances_.emplace_back();
    instance.Init(nullptr, params);
    instance.SetModelFile(file, &params);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(layer_.Body(i).desc.layer, c.layer);
      EXPECT_EQ(layer_.Body(i).desc.collides, c.collides);
      EXPECT_EQ(layer_.Body(i).addNow, c.addNow);
    }
  }
}

TEST_F(ModelPhysicsBodies, ABodyThatCannotBeMadeLeavesNoBodies) {
  layer_.failCreateAt = 2;
  CModelInstance& instance = Ragdoll();
  EXPECT_FALSE(instance.Physics().HasBodies());
  EXPECT_TRUE(layer_.bodies.empty());
  EXPECT_EQ(instance.GetPhysicsBody(0), nullptr);
  EXPECT_FALSE(instance.Physics().Activate(true));
}

TEST_F(ModelPhysicsBodies, KinematicFlagsClearEverywhereWhenFollowing) {
  CModelInstance& instance = Ragdoll();
  ASSERT_TRUE(instance.Physics().SetKinematicFlags(true));
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(layer_.Body(i).kinematic) << i;
  ASSERT_TRUE(instance.Physics().SetKinematicFlags(false));
  EXPECT_FALSE(layer_.Body(0).kinematic);
  EXPECT_TRUE(layer_.Body(1).kinematic);
  instance.Physics().DestroyBodies();
  EXPECT_FALSE(instance.Physics().SetKinematicFlags(true));
}

using ModelPhysicsStates = ModelPhysicsFixture;

TEST_F(ModelPhysicsStates, ActiveStatesChooseDynamicBodiesAndTheSameStateChangesNothing) {
  CModelInstance& instance = Ragdoll();
  CModelPhysics& physics = instance.Physics();
  ASSERT_TRUE(physics.Activate(false));
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(layer_.Body(i).keyframed) << "state -1: all dynamic";

  ASSERT_TRUE(physics.SetPhysicsState(1));
  EXPECT_TRUE(layer_.Body(0).keyframed);
  EXPECT_FALSE(layer_.Body(1).keyframed);
  EXPECT_FALSE(layer_.Body(2).keyframed);

  std::vector<int> sets;
  for (size_t i = 0; i < 3; ++i) sets.push_back(layer_.Body(i).keyframedSets);
  EXPECT_TRUE(physics.SetPhysicsState(1));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(layer_.Body(i).keyframedSets, sets[i]) << "same state again";

  for (int32_t bad : {-2, 2, 1000}) {
    EXPECT_FALSE(physics.SetPhysicsState(bad)) << bad;
    EXPECT_EQ(physics.GetPhysicsState(), 1);
  }
  ASSERT_TRUE(physics.SetPhysicsState(kNoPhysicsState));
  EXPECT_FALSE(layer_.Body(0).keyframed);
}

TEST_F(ModelPhysicsStates, ActivationAddsBodiesAndJointsAndDeactivationFollowsTheVariable) {
  struct Case {
    bool server;
    bool stayInWorld;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.stayInWorld);
    BoolVarScope var(UpdateCharacterRigidBodyVar(), c.stayInWorld);
    CModelInstance& instance = Ragdoll();
    CModelPhysics& physics = instance.Physics();
    const size_t firstJoint = layer_.joints.size();
    ASSERT_TRUE(physics.Activate(c.server));
    ASSERT_TRUE(physics.Activate(c.server)) << "active already";
    ASSERT_EQ(layer_.joints.size(), firstJoint + 2) << "made once";
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(layer_.Body(i).inWorld);
      EXPECT_EQ(layer_.Body(i).prepared, c.server ? 1 : 0);
    }
    for (size_t j = firstJoint; j < layer_.joints.size(); ++j) EXPECT_TRUE(layer_.joints[j].inWorld);
    EXPECT_EQ(layer_.joints[firstJoint].a, instance.GetPhysicsBody(0));
    EXPECT_EQ(layer_.joints[firstJoint].b, instance.GetPhysicsBody(1));

    physics.Deactivate();
    EXPECT_FALSE(physics.IsActive());
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(layer_.Body(i).keyframed);
      EXPECT_EQ(layer_.Body(i).inWorld, c.stayInWorld);
      EXPECT_EQ(layer_.Body(i).flushed, 1);
    }
    for (size_t j = firstJoint; j < layer_.joints.size(); ++j) EXPECT_FALSE(layer_.joints[j].inWorld);

    // Joints are made once and join again on the next activation.
    ASSERT_TRUE(physics.Activate(c.server));
    EXPECT_EQ(layer_.joints.size(), firstJoint + 2);
    EXPECT_TRUE(layer_.joints[firstJoint].inWorld);
    instance.DetachModelFile();
  }
}

TEST_F(ModelPhysicsStates, ARagdollJointsLowerLimitIsLoweredToItsUpperOne) {
  CModelInstance& instance = Ragdoll();
  ASSERT_TRUE(instance.Physics().Activate(false));
  ASSERT_EQ(layer_.joints.size(), 2u);
  const ConstraintParams& joint = layer_.joints[1].params;
  EXPECT_EQ(joint.kind, ConstraintKind::kRagdoll);
  EXPECT_FLOAT_EQ(joint.coneLow, 0.1f);
  EXPECT_FLOAT_EQ(joint.coneHigh, 0.1f);
  EXPECT_FLOAT_EQ(joint.planeLow, -0.2f);
  EXPECT_FLOAT_EQ(joint.twistLow, -0.4f);
  EXPECT_FLOAT_EQ(joint.twistHigh, 0.6f);
  // The file's own data keeps what it read.
  EXPECT_FLOAT_EQ(instance.GetModelFile()->Constraints()[1].data->Params().coneLow, 0.3f);
}

using ModelPhysicsPose = ModelPhysicsFixture;

// Bodies on root and end only: mid and tip take their animated offsets from their parents' poses.
TEST_F(ModelPhysicsPose, BonesWithoutBodiesKeepTheirAnimatedOffsetToTheirParent) {
  tools::ModelFileDesc desc = RagdollModel();
  desc.bodies.erase(desc.bodies.begin() + 1);  // mid without body
  desc.constraints.clear();
  for (auto& state : desc.states) state.entries.erase(state.entries.begin() + 1);
  CModelInstance& instance = Ragdoll(RigidTransform({0, 0, 50}, {}), desc);
  CModelPhysics& physics = instance.Physics();
  ASSERT_EQ(layer_.bodies.size(), 2u);

  layer_.Body(0).transform = Turn(1.5707964f, {0, 0, 1}, {10, 0, 0});  // offset identity
  layer_.Body(1).transform = Turn(3.1415927f, {0, 0, 1}, {3, 4, 0});
  physics.MarkPoseDirty();
  ASSERT_TRUE(physics.UpdatePose(Nodes(instance), Trackers(instance),
                                 RigidTransform({0, 0, 50}, {})));
  const RigidTransform* pose = physics.Pose();
  // root: the body itself.
  ExpectNear(pose[0].position, {10, 0, 0});
  // mid: 10 up from root in root's frame, turned 90 about z: (10, 0, 0) + (-10, 0, 0).
  ExpectNear(pose[1].position, {0, 0, 0});
  ExpectSameTurn(pose[1].rotation, Turn(1.5707964f, {0, 0, 1}).rotation);
  // end: its body (3, 4, 0) turned 180 about z composed with the inverse offset ((0, 1, 0), turned
  // -90 about z): (3, 4, 0) + R180 (0, 1, 0) = (3, 3, 0), turned 90 about z.
  ExpectNear(pose[2].position, {3, 3, 0});
  ExpectSameTurn(pose[2].rotation, Turn(1.5707964f, {0, 0, 1}).rotation);
  // tip: (5, 0, 0) from end in end's frame, end turned 90 about z: (3, 3, 0) + (0, 5, 0).
  ExpectNear(pose[3].position, {3, 8, 0});
  EXPECT_FALSE(physics.IsPoseDirty());
}

TEST_F(ModelPhysicsPose, TeleportAndDrivePlaceBodiesOnTheAnimatedPose) {
  CModelInstance& instance = Ragdoll();
  CModelPhysics& physics = instance.Physics();
  auto& nodes = Nodes(instance);
  const RigidTransform placement({0, 100, 0}, {});
  ASSERT_TRUE(physics.TeleportBodiesToPose(placement, nodes, Trackers(instance)));
  ExpectNear(layer_.Body(1).transform.position, {0, 115, 0});
  ExpectNear(layer_.Body(2).transform.position, {1, 120, 0});

  EXPECT_FALSE(physics.DriveBodiesToPose(0, placement, nodes, Trackers(instance)));
  ASSERT_TRUE(physics.DriveBodiesToPose(50, RigidTransform({0, 200, 0}, {}), nodes, Trackers(instance)));
  ASSERT_EQ(layer_.Body(1).keyframeTargets.size(), 1u);
  ExpectNear(layer_.Body(1).keyframeTargets[0].first.position, {0, 215, 0});
  EXPECT_FLOAT_EQ(layer_.Body(1).keyframeTargets[0].second, 20.0f);

  ASSERT_TRUE(physics.TeleportRootBody(RigidTransform({7, 0, 0}, {})));
  ExpectNear(layer_.Body(0).transform.position, {7, 0, 0});
  EXPECT_EQ(layer_.Body(1).teleports, 1) << "the root body only";
  ASSERT_TRUE(physics.DriveRootBody(100, RigidTransform({8, 0, 0}, {})));
  ASSERT_EQ(layer_.Body(0).keyframeTargets.size(), 2u);
  EXPECT_FLOAT_EQ(layer_.Body(0).keyframeTargets[1].second, 10.0f);
}

// The "Held" state: root 0.995 (keyframed exactly), mid 0.5 (velocities half way), end 0.005
// (left alone). Frame 100 ms: wanted velocities are 10 x the remaining distance and turn.
TEST_F(ModelPhysicsPose, SoftKeyframingFollowsEachBodysStrength) {
  CModelInstance& instance = Ragdoll();
  CModelPhysics& physics = instance.Physics();
  auto& nodes = Nodes(instance);
  ASSERT_TRUE(physics.Activate(false));
  ASSERT_TRUE(physics.SetPhysicsState(1));

  // mid's target is (0, 15, 0) unturned. The body stands 2 below, turned 0.2 rad about +x the other
  // way, moving (4, 0, 0) and spinning (0, 0, 2); its centre of mass sits (0, 0, 1) off its origin.
  RecordedBody& mid = layer_.Body(1);
  mid.transform = Turn(-0.2f, {1, 0, 0}, {0, 13, 0});
  mid.localCentre = {0, 0, 1};
  mid.linear = {4, 0, 0};
  mid.angular = {0, 0, 2};
  // centre wanted at (0, 15, 1); now at (0, 13, 0) + Rx(-0.2) (0, 0, 1) = (0, 13 + sin 0.2, cos 0.2).
  const Vec3 now{0, 13.0f + std::sin(0.2f), std::cos(0.2f)};
  const Vec3 linearWanted{0, 10 * (15 - now.y), 10 * (1 - now.z)};
  const Vec3 angularWanted{2.0f, 0, 0};  // 0.2 rad about +x in 0.1 s

  ASSERT_TRUE(physics.BlendBodiesToPose(100, RigidTransform(), nodes, Trackers(instance)));
  ASSERT_EQ(layer_.Body(0).keyframeTargets.size(), 1u);
  ExpectNear(layer_.Body(0).keyframeTargets[0].first.position, {0, 0, 0});
  EXPECT_FLOAT_EQ(layer_.Body(0).keyframeTargets[0].second, 10.0f);
  EXPECT_EQ(layer_.Body(0).velocitySets, 0);

  EXPECT_TRUE(mid.keyframeTargets.empty());
  ExpectNear(mid.linear, 0.5f * (Vec3{4, 0, 0} + linearWanted), 1e-3f);
  ExpectNear(mid.angular, 0.5f * (Vec3{0, 0, 2} + angularWanted), 1e-3f);

  EXPECT_EQ(layer_.Body(2).velocitySets, 0);
  EXPECT_TRUE(layer_.Body(2).keyframeTargets.empty());
}

TEST_F(ModelPhysicsPose, TheBlendStepAnswersForScaleStateAndFrameTime) {
  CModelInstance& instance = Ragdoll();
  CModelPhysics& physics = instance.Physics();
  auto& nodes = Nodes(instance);
  ASSERT_TRUE(physics.Activate(false));
  struct Case {
    const char* name;
    int32_t state;
    float scale;
    uint32_t ms;
    bool result;
  };
  const Case cases[] = {
      {"follow scale 0.009 disables the step", 1, 0.009f, 100, true},
      {"no state", kNoPhysicsState, 1.0f, 100, false},
      {"no frame time", 1, 1.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(physics.SetPhysicsState(c.state));
    physics.SetFollowScale(c.scale);
    EXPECT_EQ(physics.BlendBodiesToPose(c.ms, RigidTransform(), nodes, Trackers(instance)), c.result);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(layer_.Body(i).keyframeTargets.empty()) << i;
      EXPECT_EQ(layer_.Body(i).velocitySets, 0) << i;
    }
  }
}

// A blend of 1 towards the parent: the target keeps the animated offset to the simulated parent
// body, so moving the parent body moves the target with it. A file's blend above 1 is taken as 1:
// the target never runs on past the parent's side (to three times the parent's move, say).
TEST_F(ModelPhysicsPose, ParentBlendTakesTheTargetFromTheSimulatedParent) {
  for (const float midBlend : {1.0f, 3.0f}) {
    SCOPED_TRACE(midBlend);
    tools::ModelFileDesc desc = RagdollModel();
    desc.states[1].entries[1] = {true, 0.995f, midBlend};
    desc.states[1].entries[2] = {true, 0.995f, 0.5f};
    CModelInstance& instance = Ragdoll(RigidTransform(), desc, "blend" + std::to_string(midBlend) + ".mdl");
    CModelPhysics& physics = instance.Physics();
    ASSERT_TRUE(physics.Activate(false));
    ASSERT_TRUE(physics.SetPhysicsState(1));
    layer_.Body(0).transform = RigidTransform({0, 0, 30}, {});
    // mid's bone at (0, 10, 0) turned 90 about z: its body (offset (0, 5, 0)) at (-5, 10, 0).
    layer_.Body(1).transform = Turn(1.5707964f, {0, 0, 1}, {-5, 10, 0});
    ASSERT_TRUE(physics.BlendBodiesToPose(100, RigidTransform(), Nodes(instance),
                                          Trackers(instance)));
    // mid: parent (root) moved 30 along z: bone at (0, 10, 30), body 5 above it.
    ExpectNear(layer_.Body(1).keyframeTargets.at(0).first.position, {0, 15, 30});
    // end: half way between the animated bone (0, 20, 0) and mid's bone plus (0, 10, 0) turned 90
    // about z, (-10, 10, 0): (-5, 15, 0) turned 45 about z; then the offset (1, 0, 0) turned 45.
    const RigidTransform& target = layer_.Body(2).keyframeTargets.at(0).first;
    ExpectNear(target.position, Vec3{-5 + kHalfSqrt2, 15 + kHalfSqrt2, 0});
    ExpectSameTurn(target.rotation, Turn(2.3561945f, {0, 0, 1}).rotation);
  }
}

using ModelPhysicsSaves = ModelPhysicsFixture;

std::vector<uint8_t> SaveOf(CModelPhysics& physics) {
  std::vector<uint8_t> bytes(4096);
  StreamOutPtr out(CreateMemoryOutStream(bytes.data(), bytes.size()));
  EXPECT_TRUE(physics.Save(*out));
  bytes.resize(out->Tell());
  return bytes;
}

bool Restore(CModelPhysics& physics, const std::vector<uint8_t>& bytes) {
  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return physics.Load(*in);
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

TEST_F(ModelPhysicsSaves, ARoundTripRestoresBodiesScaleAndStateAndABadRecordChangesNothing) {
  CModelInstance& instance = Ragdoll();
  CModelPhysics& physics = instance.Physics();
  layer_.Body(2).transform = Turn(0.5f, {0, 1, 0}, {1, 2, 3});
  physics.SetFollowScale(0.25f);
  ASSERT_TRUE(physics.SetPhysicsState(1));
  const std::vector<uint8_t> saved = SaveOf(physics);
  ASSERT_EQ(saved.size(), 3 * 32 + 8u);

  layer_.Body(2).transform = RigidTransform();
  physics.SetFollowScale(1.0f);
  ASSERT_TRUE(physics.SetPhysicsState(kNoPhysicsState));
  ASSERT_TRUE(Restore(physics, saved));
  ExpectNear(layer_.Body(2).transform.position, {1, 2, 3});
  EXPECT_FLOAT_EQ(physics.FollowScale(), 0.25f);
  EXPECT_EQ(physics.GetPhysicsState(), 1);

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint32_t infBits, nanBits;
  std::memcpy(&infBits, &inf, 4);
  std::memcpy(&nanBits, &nan, 4);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    size_t cut;  // bytes dropped from the end
  };
  const size_t tail = 3 * 32;
  const Case cases[] = {
      {"state above the table", tail + 4, 2, 0},      {"state below -1", tail + 4, 0xFFFFFFFEu, 0},
      {"infinite follow scale", tail, infBits, 0},    {"follow scale not a number", tail, nanBits, 0},
      {"a body record refused", 32, 0, 0},           {"cut short", 0, RecordingLayer::kMarker, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer_.Body(2).transform = RigidTransform({9, 9, 9}, {});
    const int loads = layer_.loads;
    std::vector<uint8_t> bad = saved;
    PutWord(bad, c.at, c.value);
    bad.resize(bad.size() - c.cut);
    EXPECT_FALSE(Restore(physics, bad));
    EXPECT_EQ(layer_.loads, loads) << "no body changed";
    ExpectNear(layer_.Body(2).transform.position, {9, 9, 9});
    EXPECT_FLOAT_EQ(physics.FollowScale(), 0.25f);
    EXPECT_EQ(physics.GetPhysicsState(), 1);
  }
  // -1 is a state index a save may hold.
  std::vector<uint8_t> none = saved;
  PutWord(none, tail + 4, 0xFFFFFFFFu);
  EXPECT_TRUE(Restore(physics, none));
  EXPECT_EQ(physics.GetPhysicsState(), kNoPhysicsState);
}

}  // namespace
}  // namespace qv::test
