// A model ragdoll in a real simulation: three bodies joined in a chain, dropped onto the ground.
// The instance follows the body of bone 0, every bone follows its body (and a bone without one its
// parent), the joints hold the chain together, the engine physics interface hands out the model's
// bodies, and a saved state restores the bodies where they were.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/model/file/ModelFile.h"
#include "engine/physics/shapes/ShapeFactory.h"
#include "tests/model/physics/ModelPhysicsTestSupport.h"
#include "tests/physics/enginephysics/EnginePhysicsTestSupport.h"
#include "tests/world/support/NullSideServices.h"

namespace qv::test {
namespace {

constexpr float kRadius = 12.0f;
constexpr float kLink = 40.0f;
constexpr float kDropHeight = 150.0f;

class SimulationSide final : public NullSideServices {
 public:
  CPhysicsSimulation* GetPhysicsSimulation() override { return simulation; }
  CPhysicsSimulation* simulation = nullptr;
};

// Bones root, mid, end along +x, 40 apart, and tip 20 beyond end without a body; a sphere on each of
// the first three, joined by ball-and-socket joints half way between them.
tools::ModelFileDesc ChainRagdoll() {
  tools::ModelFileDesc desc;
  desc.animation.skeleton.bones = {tools::Bone("root", -1), tools::Bone("mid", 0, RigidTransform({kLink, 0, 0}, {})),
                                   tools::Bone("end", 1, RigidTransform({2 * kLink, 0, 0}, {})),
                                   tools::Bone("tip", 2, RigidTransform({2 * kLink + 20, 0, 0}, {}))};
  tools::AnimationClipDesc base;
  base.name = "base";
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(4);
  desc.animation.clips = {base};
  for (int bone = 0; bone < 3; ++bone) {
    tools::ModelBodyDesc body;
    body.bone = bone;
    body.shape = tools::SphereShapeBytes(kRadius, 5.0f);
    body.mass = 5.0f;
    body.friction = 0.8f;
    desc.bodies.push_back(body);
  }
  for (int bone = 0; bone < 2; ++bone) {
    tools::ModelConstraintDesc joint;
    joint.type = 0;
    joint.boneA = bone;
    joint.boneB = bone + 1;
    joint.pivotA = {kLink / 2, 0, 0};
    joint.pivotB = {-kLink / 2, 0, 0};
    desc.constraints.push_back(joint);
  }
  desc.states = {{"Limp", {{true, 0, 0}, {true, 0, 0}, {true, 0, 0}}}};
  return desc;
}

// Bodies watch their owners through object links, which a running server attaches.
int32_t AttachLink(CEngineObject* object, CObjectLink* link) {
  object->AddLink(link);
  return 0;
}

class ModelRagdoll : public ModelInstanceFixture {
 protected:
  void SetUp() override {
    ModelInstanceFixture::SetUp();
    SetObjectLinkAttacher(kSideServer, &AttachLink);
    side_.simulation = &simulation_;
    // The ground: a fixed box whose top is at height 0.
    const std::vector<uint8_t> bytes = tools::BoxShapeBytes({2000, 50, 2000}, 0.0f);
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ground_shape_ = CreateShapeFromStream(*in);
    ASSERT_NE(ground_shape_, nullptr);
    RigidBodyDesc desc;
    desc.shape = ground_shape_;
    desc.position = {0, -50, 0};
    desc.collides = 1;
    desc.fixed = 1;
    desc.layer = 2;
    desc.simulation = &simulation_;
    ground_ = NewRigidBody();
    ASSERT_TRUE(ground_->Create(desc, true));
  }
  void TearDown() override {
    ModelInstanceFixture::TearDown();
    ground_->Release();
    ground_shape_->Release();
    SetObjectLinkAttacher(kSideServer, nullptr);
  }

  CModelInstance& Drop() { return Place(Load("chain.mdl", ChainRagdoll())); }

  CModelInstance& Place(CModelFile* file) {
    CModelInstance& instance = instances_.emplace_back();
    ObjectCreateParams params;
    params.position = {0, kDropHeight, 0};
    // A little turn, so the chain does not land flat on all three bodies at once.
    params.rotation = Turn(0.3f, {0, 0, 1}).rotation;
    params.engineFlags = kEngineFlagCollides | kEngineFlagServerPhysics;
    instance.Init(&side_, params);
    instance.SetModelFile(file, &params);
    return instance;
  }

  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) simulation_.Step(1.0f / 60, 1.0f / 60, 1);
  }

  static RigidTransform BodyAt(const CModelInstance& instance, uint32_t index) {
    RigidTransform out;
    instance.GetPhysicsBody(index)->GetTransform(out);
    return out;
  }

  CPhysicsSimulation simulation_;
  SimulationSide side_;
  CPhysicsShape* ground_shape_ = nullptr;
  CPhysicsRigidBody* ground_ = nullptr;
};

TEST_F(ModelRagdoll, DroppedOnTheGroundTheInstanceAndItsBonesFollowTheBodies) {
  CModelInstance& instance = Drop();
  ASSERT_TRUE(instance.IsPhysicsDrivenModel());
  ASSERT_TRUE(instance.Physics().IsActive());
  Run(4.0f);

  const RigidTransform root = BodyAt(instance, 0);
  EXPECT_NEAR(root.position.y, kRadius, 2.0f) << "the root body rests on the ground";
  ExpectNear(instance.GetPosition(), root.position, 1e-3f);
  ExpectSameTurn(instance.GetRotation(), root.rotation, 1e-4f);

  for (uint32_t bone = 0; bone < 3; ++bone) {
    SCOPED_TRACE(bone);
    const RigidTransform body = BodyAt(instance, bone);
    EXPECT_NEAR(body.position.y, kRadius, 2.0f);
    ScaledTransform pose;
    ASSERT_TRUE(instance.GetBoneTransform(bone, pose, true));
    ExpectNear(pose.position, body.position, 1e-2f);
    ExpectSameTurn(pose.rotation, body.rotation, 1e-4f);
  }
  // The joints hold the chain: each joint's pivot seen from both of its bodies is one point.
  for (uint32_t i = 0; i < 2; ++i) {
    const Vec3 d = BodyAt(instance, i).TransformPoint({kLink / 2, 0, 0}) -
                   BodyAt(instance, i + 1).TransformPoint({-kLink / 2, 0, 0});
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f) << i;
  }
  // The tip keeps its place on end: 20 along end's own x.
  const RigidTransform end = BodyAt(instance, 2);
  ScaledTransform tip;
  ASSERT_TRUE(instance.GetBoneTransform(3, tip, true));
  ExpectNear(tip.position, end.TransformPoint({20, 0, 0}), 1e-2f);
}

// A model whose root bone is not at the model's origin: bone 0's body sits on the instance placed
// by that bone's bind (and the body's offset), both when the instance places the body and when the
// body places the instance, so the instance does not jump by the bind when it becomes a ragdoll,
// nor its body when the instance is moved.
TEST_F(ModelRagdoll, ARootBoneOffTheOriginKeepsInstanceAndBodyApartByItsBind) {
  const RigidTransform rootBind = Turn(0.7f, {0, 1, 0}, {15, 30, -10});
  const RigidTransform offset = Turn(0.4f, {1, 0, 0}, {0, 5, 0});
  tools::ModelFileDesc desc;
  desc.animation.skeleton.bones = {tools::Bone("root", -1, rootBind),
                                   tools::Bone("top", 0, RigidTransform::Compose(rootBind, RigidTransform({0, 20, 0}, {})))};
  tools::AnimationClipDesc base;
  base.name = "base";
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(2);
  desc.animation.clips = {base};
  tools::ModelBodyDesc body;
  body.bone = 0;
  body.shape = tools::SphereShapeBytes(kRadius, 5.0f);
  body.mass = 5.0f;
  body.offset = offset;
  desc.bodies = {body};
  desc.states = {{"Limp", {{true, 0, 0}}}};
  CModelInstance& instance = Place(Load("offset.mdl", desc));
  ASSERT_TRUE(instance.IsPhysicsDrivenModel());
  const auto bodyFor = [&](const RigidTransform& placed) {
    return RigidTransform::Compose(RigidTransform::Compose(placed, rootBind), offset);
  };
  const auto expectBodyFor = [&](const RigidTransform& placed, float tolerance, const char* what) {
    SCOPED_TRACE(what);
    const RigidTransform expected = bodyFor(placed);
    const RigidTransform got = BodyAt(instance, 0);
    ExpectNear(got.position, expected.position, tolerance);
    ExpectSameTurn(got.rotation, expected.rotation, 1e-3f);
  };
  const RigidTransform created(instance.GetPosition(), instance.GetRotation());
  expectBodyFor(created, 1e-3f, "as made");

  // One step of the fall moves the body a fraction of a unit; the instance goes with it.
  simulation_.Step(1.0f / 60, 1.0f / 60, 1);
  ExpectNear(instance.GetPosition(), created.position, 1.0f);
  ExpectSameTurn(instance.GetRotation(), created.rotation, 1e-3f);
  expectBodyFor(RigidTransform(instance.GetPosition(), instance.GetRotation()), 1e-3f, "after a step");

  // The game moves the ragdoll: teleported, then keyframed over a frame.
  const RigidTransform moved = Turn(-0.5f, {0, 1, 0}, {100, kDropHeight, 40});
  instance.SetRigidTransform(moved);
  ASSERT_TRUE(instance.TeleportBodies());
  expectBodyFor(moved, 1e-3f, "teleported");
  const RigidTransform driven = Turn(-0.4f, {0, 1, 0}, {103, kDropHeight, 40});
  instance.SetRigidTransform(driven);
  ASSERT_TRUE(instance.DriveBodies(16));
  simulation_.Step(1.0f / 60, 1.0f / 60, 1);
  expectBodyFor(driven, 1.0f, "driven over a frame");
}

TEST_F(ModelRagdoll, TheEngineInterfaceHandsOutTheModelsBodies) {
  CModelInstance& instance = Drop();
  faces::TestSidePhysics physics;
  physics.simulation = &simulation_;
  uint32_t count = 0;
  ASSERT_EQ(physics.GetModelBodyCount(&instance, &count), kPhysicsOk);
  EXPECT_EQ(count, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    IPhysicsRigidBody* body = nullptr;
    physics.GetModelBody(&body, &instance, i);
    EXPECT_EQ(body, instance.GetPhysicsBody(i));
    if (body != nullptr) body->Release();
  }
  struct Case {
    const char* node;
    uint32_t body;  // 255: none
  };
  for (const Case& c : {Case{"mid", 1}, Case{"end", 2}, Case{"tip", 255}}) {
    IPhysicsRigidBody* body = nullptr;
    physics.GetModelBodyForNode(&body, &instance, Hash(c.node));
    EXPECT_EQ(body, c.body == 255 ? nullptr : instance.GetPhysicsBody(c.body)) << c.node;
    if (body != nullptr) body->Release();
  }
}

TEST_F(ModelRagdoll, ARestoredStatePutsTheBodiesBackWhereTheyWere) {
  CModelInstance& instance = Drop();
  Run(0.5f);  // in mid fall: the bodies move
  std::vector<uint8_t> bytes(8192);
  {
    StreamOutPtr out(CreateMemoryOutStream(bytes.data(), bytes.size()));
    instance.SaveState(out.get());
    ASSERT_FALSE(out->HasError());
    bytes.resize(out->Tell());
  }
  std::vector<RigidTransform> saved;
  Vec3 savedVelocity;
  for (uint32_t i = 0; i < 3; ++i) saved.push_back(BodyAt(instance, i));
  instance.GetPhysicsBody(1)->GetLinearVelocity(savedVelocity);

  Run(1.0f);
  ASSERT_GT(std::fabs(BodyAt(instance, 0).position.y - saved[0].position.y), 10.0f);

  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_TRUE(instance.LoadState(in.get()));
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RigidTransform now = BodyAt(instance, i);
    ExpectNear(now.position, saved[i].position, 1e-3f);
    ExpectSameTurn(now.rotation, saved[i].rotation, 1e-5f);
  }
  Vec3 velocity;
  instance.GetPhysicsBody(1)->GetLinearVelocity(velocity);
  ExpectNear(velocity, savedVelocity, 1e-2f);
}

}  // namespace
}  // namespace qv::test
