// Model physics tests' world: the model-instance fixture (animation engine, loaders, model cache)
// with a recording physics layer installed for model physics. The recording layer hands out pooled
// bodies that were never created (their own operations do nothing) and keeps, per body, what model
// physics asked of it; joints are tokens.
//
// The ragdoll model: bones root (origin), mid (bind (0, 10, 0) on root), end (bind (0, 10, 0) on
// mid) and tip (bind (5, 0, 0) on end, no body); bodies on root, mid and end (offsets below), one
// ball-and-socket joint root-mid and one ragdoll joint mid-end; states "Limp" (every body enabled,
// follow 0) and "Held" (root keyframed, the others enabled, follow 0.995 / 0.5 / 0.005).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/core/console/ConsoleVars.h"
#include "engine/model/physics/ModelPhysics.h"
#include "engine/model/physics/ModelPhysicsLayer.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/model/instance/ModelInstanceTestSupport.h"

namespace qv::test {

struct RecordedBody {
  RigidBodyDesc desc;
  bool addNow = false;
  RigidTransform transform;
  Vec3 linear, angular, localCentre;
  bool keyframed = false;
  bool kinematic = true;
  bool inWorld = false;
  int prepared = 0;
  int flushed = 0;
  int teleports = 0;
  std::vector<std::pair<RigidTransform, float>> keyframeTargets;
  int velocitySets = 0;
  int keyframedSets = 0;
};

struct RecordedJoint {
  ConstraintParams params;
  CPhysicsRigidBody* a = nullptr;
  CPhysicsRigidBody* b = nullptr;
  bool inWorld = false;
  bool released = false;
};

class RecordingLayer final : public IModelPhysicsLayer {
 public:
  CPhysicsSimulation* GetSimulation(CEngineObject&) override { return world; }
  uint32_t NewSystemGroup(CPhysicsSimulation&) override { return ++groupsHanded; }

  CPhysicsRigidBody* CreateBody(const RigidBodyDesc& desc, bool addNow) override {
    if (failCreateAt == created++) return nullptr;
    CPhysicsRigidBody* body = NewRigidBody();
    RecordedBody& r = bodies[body];
    r = RecordedBody{};
    r.desc = desc;
    r.addNow = addNow;
    r.inWorld = addNow;
    r.keyframed = desc.keyframed != 0;
    r.transform = RigidTransform(desc.position, desc.rotation);
    if (desc.index == 0) lastStart = order.size();
    order.push_back(body);
    return body;
  }
  void ReleaseBody(CPhysicsRigidBody& body) override {
    bodies.erase(&body);
    body.Release();
  }

  RigidTransform GetTransform(const CPhysicsRigidBody& body) override { return At(body).transform; }
  void SetTransform(CPhysicsRigidBody& body, const RigidTransform& t) override {
    At(body).transform = t;
    ++At(body).teleports;
  }
  void SetKeyframeTarget(CPhysicsRigidBody& body, const RigidTransform& t, float inverseSeconds) override {
    At(body).keyframeTargets.emplace_back(t, inverseSeconds);
  }
  void SetKeyframed(CPhysicsRigidBody& body, bool keyframed) override {
    At(body).keyframed = keyframed;
    ++At(body).keyframedSets;
  }
  void SetKinematicFlag(CPhysicsRigidBody& body, bool kinematic) override { At(body).kinematic = kinematic; }
  void AddToWorld(CPhysicsRigidBody& body) override { At(body).inWorld = true; }
  void RemoveFromWorld(CPhysicsRigidBody& body) override { At(body).inWorld = false; }
  bool IsInWorld(const CPhysicsRigidBody& body) override { return At(body).inWorld; }
  void PrepareUpdate(CPhysicsRigidBody& body) override { ++At(body).prepared; }
  void FlushServerEvent(CPhysicsRigidBody& body) override { ++At(body).flushed; }

  Vec3 GetLinearVelocity(const CPhysicsRigidBody& body) override { return At(body).linear; }
  Vec3 GetAngularVelocity(const CPhysicsRigidBody& body) override { return At(body).angular; }
  void SetVelocities(CPhysicsRigidBody& body, const Vec3& linear, const Vec3& angular) override {
    At(body).linear = linear;
    At(body).angular = angular;
    ++At(body).velocitySets;
  }
  // The centre of mass sits at the local centre in the body's frame.
  Vec3 GetCenterOfMass(const CPhysicsRigidBody& body) override {
    return At(body).transform.TransformPoint(At(body).localCentre);
  }
  Vec3 GetLocalCenterOfMass(const CPhysicsRigidBody& body) override { return At(body).localCentre; }

  // A record: a marker word, then the transform's 7 floats.
  static constexpr uint32_t kMarker = 0x59444F42;
  uint32_t SavedBodyBytes() override { return 32; }
  bool SaveBody(const CPhysicsRigidBody& body, IStreamOut& stream) override {
    uint8_t bytes[32];
    const RigidTransform& t = bodies.at(const_cast<CPhysicsRigidBody*>(&body)).transform;
    const uint32_t marker = kMarker;
    std::memcpy(bytes, &marker, 4);
    std::memcpy(bytes + 4, &t.position, 12);
    std::memcpy(bytes + 16, &t.rotation, 16);
    return stream.Write(bytes, sizeof bytes) == 0;
  }
  bool CheckSavedBody(IStreamIn& stream) override {
    uint8_t bytes[32];
    if (stream.Read(bytes, sizeof bytes) != 0) return false;
    uint32_t marker;
    std::memcpy(&marker, bytes, 4);
    return marker == kMarker;
  }
  bool LoadBody(CPhysicsRigidBody& body, IStreamIn& stream) override {
    uint8_t bytes[32];
    if (stream.Read(bytes, sizeof bytes) != 0) return false;
    std::memcpy(&At(body).transform.position, bytes + 4, 12);
    std::memcpy(&At(body).transform.rotation, bytes + 16, 16);
    ++loads;
    return true;
  }

  CPhysicsConstraint* MakeConstraint(CPhysicsSimulation&, CPhysicsRigidBody& a, CPhysicsRigidBody& b,
                                     CPhysicsConstraintData& data) override {
    RecordedJoint& joint = joints.emplace_back();
    joint.params = data.Params();
    joint.a = &a;
    joint.b = &b;
    // A token: model physics hands it back and never looks inside.
    return reinterpret_cast<CPhysicsConstraint*>(&joint);
  }
  void AddConstraint(CPhysicsConstraint& c) override { Joint(c).inWorld = true; }
  void RemoveConstraint(CPhysicsConstraint& c) override { Joint(c).inWorld = false; }
  void ReleaseConstraint(CPhysicsConstraint& c) override { Joint(c).released = true; }

  RecordedBody& At(const CPhysicsRigidBody& body) { return bodies.at(const_cast<CPhysicsRigidBody*>(&body)); }
  static RecordedJoint& Joint(CPhysicsConstraint& c) { return *reinterpret_cast<RecordedJoint*>(&c); }
  // Body i of the last instance made.
  RecordedBody& Body(size_t i) { return At(*order.at(lastStart + i)); }

  CPhysicsSimulation* world = nullptr;
  uint32_t groupsHanded = 0;
  int created = 0;
  int failCreateAt = -1;
  int loads = 0;
  std::map<CPhysicsRigidBody*, RecordedBody> bodies;  // the bodies not released
  std::vector<CPhysicsRigidBody*> order;
  size_t lastStart = 0;
  std::deque<RecordedJoint> joints;
};

inline RigidTransform Turn(float radians, const Vec3& axis, const Vec3& position = {}) {
  const float s = std::sin(radians * 0.5f);
  return RigidTransform(position, Quaternion{axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f)});
}

inline tools::ModelFileDesc RagdollModel() {
  tools::ModelFileDesc desc;
  auto& skeleton = desc.animation.skeleton;
  skeleton.bones = {tools::Bone("root", -1), tools::Bone("mid", 0, RigidTransform({0, 10, 0}, {})),
                    tools::Bone("end", 1, RigidTransform({0, 20, 0}, {})),
                    tools::Bone("tip", 2, RigidTransform({5, 20, 0}, {}))};
  tools::AnimationClipDesc base;
  base.name = "base";
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(4);
  desc.animation.clips = {base};

  tools::ModelBodyDesc body;
  body.shape = tools::SphereShapeBytes(2.0f);
  body.bone = 0;
  body.groupSlot = 2;
  body.mass = 3.0f;
  body.friction = 0.7f;
  desc.bodies.push_back(body);
  body.bone = 1;
  body.groupSlot = 130;  // shares slot 2's group
  body.offset = RigidTransform({0, 5, 0}, {});
  desc.bodies.push_back(body);
  body.bone = 2;
  body.groupSlot = 3;
  body.offset = Turn(1.5707964f, {0, 0, 1}, {1, 0, 0});
  desc.bodies.push_back(body);

  tools::ModelConstraintDesc ball;
  ball.type = 0;
  ball.boneA = 0;
  ball.boneB = 1;
  ball.pivotB = {0, -10, 0};
  desc.constraints.push_back(ball);
  tools::ModelConstraintDesc ragdoll;
  ragdoll.type = 4;
  ragdoll.boneA = 1;
  ragdoll.boneB = 2;
  ragdoll.pivotB = {0, -10, 0};
  // plane axes, twist axes, then cone (-0.3 -> low 0.3 above high 0.1), plane 0.2, 0.2, twist 0.4, 0.6,
  // friction.
  ragdoll.fields = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, -0.3f, 0.1f, 0.2f, 0.2f, 0.4f, 0.6f, 0.5f};
  desc.constraints.push_back(ragdoll);

  desc.states = {{"Limp", {{true, 0.0f, 0.0f}, {true, 0.0f, 0.0f}, {true, 0.0f, 0.0f}}},
                 {"Held", {{false, 0.995f, 0.0f}, {true, 0.5f, 0.0f}, {true, 0.005f, 0.0f}}}};
  return desc;
}

// The instance's trackers as a pose evaluation takes them (the list lives in `storage`).
inline AnimationTrackerList TrackersOf(const CModelInstance& instance, std::vector<AnimationTracker*>& storage) {
  storage.clear();
  for (const AnimationTracker& tracker : instance.Trackers()) storage.push_back(const_cast<AnimationTracker*>(&tracker));
  return AnimationTrackerList{storage.data(), static_cast<uint32_t>(storage.size())};
}

// The model-instance world with the recording layer in place of the engine's physics.
class ModelPhysicsFixture : public ModelInstanceFixture {
 protected:
  void SetUp() override {
    ModelInstanceFixture::SetUp();
    layer_.world = &world_;
    previous_ = SetModelPhysicsLayer(&layer_);
  }
  void TearDown() override {
    ModelInstanceFixture::TearDown();
    EXPECT_TRUE(layer_.bodies.empty()) << "a body was never released";
    for (const RecordedJoint& joint : layer_.joints) EXPECT_TRUE(joint.released) << "a joint was never released";
    SetModelPhysicsLayer(previous_);
  }

  // An instance of the ragdoll placed at `placement`, bodies made.
  // An instance of the model loaded under the name (a name loaded before keeps its first model).
  CModelInstance& Ragdoll(const RigidTransform& placement = {}, const tools::ModelFileDesc& desc = RagdollModel(),
                          const std::string& name = "ragdoll.mdl") {
    CModelFile* file = Load(name, desc);
    CModelInstance& instance = instances_.emplace_back();
    ObjectCreateParams params;
    params.position = placement.position;
    params.rotation = placement.rotation;
    instance.Init(nullptr, params);
    instance.SetModelFile(file, &params);
    return instance;
  }

  // The instance's node cache and trackers, for calling model physics directly.
  CModelNodeCache& Nodes(CModelInstance& instance) { return const_cast<CModelNodeCache&>(instance.NodeCache()); }
  AnimationTrackerList Trackers(CModelInstance& instance) { return TrackersOf(instance, trackerStorage_); }

  std::vector<AnimationTracker*> trackerStorage_;
  CPhysicsSimulation world_;
  RecordingLayer layer_;
  IModelPhysicsLayer* previous_ = nullptr;
};

}  // namespace qv::test
