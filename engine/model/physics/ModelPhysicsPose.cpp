// Model physics and the pose: the physics pose read back from the bodies, and the bodies moved,
// driven or pulled to the animated pose.
#include <algorithm>
#include <cmath>

#include "engine/animation/skeleton/Skeleton.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/nodecache/ModelNodeCache.h"
#include "engine/model/physics/ModelPhysics.h"
#include "engine/model/physics/ModelPhysicsLayer.h"

namespace qv {

namespace {

// The parent blend moves a target only from this weight; below this angle (radians) a body is not
// turned.
constexpr float kMinParentBlend = 0.01f;
constexpr float kMinTurnAngle = 0.001f;
// Quaternions this close (1 - dot) are interpolated linearly.
constexpr float kLinearInterpolationGap = 0.0001f;

RigidTransform Inverse(RigidTransform t) {
  t.Invert();
  return t;
}

Vec3 Scale(const Vec3& v, float s) { return s * v; }

// From a (t = 0) to b (t = 1): positions linearly, rotations along the shorter arc, spherically
// unless they nearly agree.
RigidTransform Interpolate(const RigidTransform& a, const RigidTransform& b, float t) {
  RigidTransform out;
  out.position = a.position + Scale(b.position - a.position, t);
  Quaternion q = b.rotation;
  float dot = a.rotation.x * q.x + a.rotation.y * q.y + a.rotation.z * q.z + a.rotation.w * q.w;
  if (dot < 0.0f) {
    q = {-q.x, -q.y, -q.z, -q.w};
    dot = -dot;
  }
  float wa = 1.0f - t;
  float wb = t;
  if (1.0f - dot > kLinearInterpolationGap) {
    const float angle = std::acos(std::fmin(dot, 1.0f));
    const float sine = std::sin(angle);
    wa = std::sin((1.0f - t) * angle) / sine;
    wb = std::sin(t * angle) / sine;
  }
  const Quaternion& p = a.rotation;
  out.rotation = {wa * p.x + wb * q.x, wa * p.y + wb * q.y, wa * p.z + wb * q.z, wa * p.w + wb * q.w};
  return out;
}

// The angular velocity that turns `current` onto `target` in one second: the axis of
// target x conjugate(current) (taken the short way) times its angle, nothing below kMinTurnAngle.
Vec3 TurnVelocity(const Quaternion& target, const Quaternion& current) {
  const Quaternion d = Quaternion::Multiply(target, current.Conjugate());
  const float w = std::fmin(std::fabs(d.w), 1.0f);
  const float angle = 2.0f * std::acos(w);
  const float sine = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (angle < kMinTurnAngle || sine <= 0.0f) return Vec3{};
  // w < 0 is the same rotation the long way round: the short way turns about the opposite axis.
  const float s = (d.w < 0.0f ? -angle : angle) / sine;
  return Vec3{d.x * s, d.y * s, d.z * s};
}

}  // namespace

bool CModelPhysics::EvaluateBodyBones(CModelNodeCache& nodes, const AnimationTrackerList& trackers) {
  for (uint32_t i = 0; i < bodyCount_; ++i) nodes.RequestWithAncestors(file_->Bodies()[i].bone);
  return nodes.Evaluate(trackers);
}

bool CModelPhysics::UpdatePose(CModelNodeCache& nodes, const AnimationTrackerList& trackers,
                               const RigidTransform& instanceTransform) {
  if (file_ == nullptr || pose_ == nullptr || file_->GetSkeleton() == nullptr) return false;
  nodes.RequestAll();
  if (!nodes.Evaluate(trackers)) return false;
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  const BoneRecord* bones = file_->GetSkeleton()->Bones();
  const RigidTransform* node = nodes.Transforms();
  uint32_t count = std::min(boneCount_, nodes.BoneCount());
  count = std::min(count, file_->GetSkeleton()->BoneCount());
  // Walked from bone 0 in bone order: a bone's children always follow it in the numbering, so
  // each parent's pose is known before its children's.
  for (uint32_t bone = 0; bone < count; ++bone) {
    const uint8_t parent = bones[bone].parent;
    const bool hasParent = bone != 0 && parent < bone;
    if (CPhysicsRigidBody* body = BodyOfBone(bone)) {
      const ModelPhysicsBody& record = file_->Bodies()[file_->GetPhysicsBodyIndex(bone)];
      pose_[bone] = RigidTransform::Compose(layer.GetTransform(*body), record.inverseOffset);
    } else if (!hasParent) {
      pose_[bone] = RigidTransform::Compose(instanceTransform, node[bone]);
    } else {
      // The animated offset between parent and child stays as animated.
      pose_[bone] = RigidTransform::Compose(RigidTransform::Compose(pose_[parent], Inverse(node[parent])), node[bone]);
    }
  }
  poseDirty_ = 0;
  return true;
}

RigidTransform CModelPhysics::RootBodyPlacement() const {
  const ModelPhysicsBody& record = file_->Bodies()[file_->GetPhysicsBodyIndex(0)];
  const Skeleton* skeleton = file_->GetSkeleton();
  const RigidTransform bind = skeleton != nullptr ? Inverse(skeleton->Bones()[0].inverseBind) : RigidTransform();
  return RigidTransform::Compose(bind, record.offset);
}

bool CModelPhysics::TeleportRootBody(const RigidTransform& instanceTransform) {
  CPhysicsRigidBody* body = BodyOfBone(0);
  if (body == nullptr) return false;
  GetModelPhysicsLayer().SetTransform(*body, RigidTransform::Compose(instanceTransform, RootBodyPlacement()));
  return true;
}

bool CModelPhysics::DriveRootBody(uint32_t milliseconds, const RigidTransform& instanceTransform) {
  CPhysicsRigidBody* body = BodyOfBone(0);
  if (body == nullptr || milliseconds == 0) return false;
  GetModelPhysicsLayer().SetKeyframeTarget(*body, RigidTransform::Compose(instanceTransform, RootBodyPlacement()),
                                           1000.0f / static_cast<float>(milliseconds));
  return true;
}

bool CModelPhysics::InstanceFromRootBody(const RigidTransform& bodyWorld, RigidTransform& instanceTransform) const {
  if (file_ == nullptr || file_->GetPhysicsBodyIndex(0) == kModelNoBody) return false;
  instanceTransform = RigidTransform::Compose(bodyWorld, Inverse(RootBodyPlacement()));
  return true;
}

bool CModelPhysics::TeleportBodiesToPose(const RigidTransform& instanceTransform, CModelNodeCache& nodes,
                                         const AnimationTrackerList& trackers) {
  if (!HasBodies() || !EvaluateBodyBones(nodes, trackers)) return false;
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  for (uint32_t i = 0; i < bodyCount_; ++i) {
    const ModelPhysicsBody& record = file_->Bodies()[i];
    const RigidTransform animated = RigidTransform::Compose(instanceTransform, nodes.Transforms()[record.bone]);
    layer.SetTransform(*bodies_[i], RigidTransform::Compose(animated, record.offset));
  }
  return true;
}

bool CModelPhysics::DriveBodiesToPose(uint32_t milliseconds, const RigidTransform& instanceTransform,
                                      CModelNodeCache& nodes, const AnimationTrackerList& trackers) {
  if (milliseconds == 0 || !HasBodies() || !EvaluateBodyBones(nodes, trackers)) return false;
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  const float inverseSeconds = 1000.0f / static_cast<float>(milliseconds);
  for (uint32_t i = 0; i < bodyCount_; ++i) {
    const ModelPhysicsBody& record = file_->Bodies()[i];
    const RigidTransform animated = RigidTransform::Compose(instanceTransform, nodes.Transforms()[record.bone]);
    layer.SetKeyframeTarget(*bodies_[i], RigidTransform::Compose(animated, record.offset), inverseSeconds);
  }
  return true;
}

bool CModelPhysics::BlendBodiesToPose(uint32_t milliseconds, const RigidTransform& instanceTransform,
                                      CModelNodeCache& nodes, const AnimationTrackerList& trackers) {
  if (followScale_ < kMinFollowStrength) return true;
  if (state_ == kNoPhysicsState || file_ == nullptr) return false;
  // A frame of no time has no velocity that reaches anything.
  if (milliseconds == 0 || !HasBodies()) return false;
  const float inverseSeconds = 1000.0f / static_cast<float>(milliseconds);
  if (!EvaluateBodyBones(nodes, trackers)) return false;

  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  const ModelPhysicsStateEntry* entries = file_->PhysicsStates()[state_].entries;
  const RigidTransform* node = nodes.Transforms();
  for (uint32_t i = 0; i < bodyCount_; ++i) {
    const ModelPhysicsStateEntry& entry = entries[i];
    const float strength = entry.followStrength * followScale_;
    if (!(strength >= kMinFollowStrength)) continue;
    const ModelPhysicsBody& record = file_->Bodies()[i];
    CPhysicsRigidBody& body = *bodies_[i];

    RigidTransform target = RigidTransform::Compose(instanceTransform, node[record.bone]);
    if (entry.parentBlend >= kMinParentBlend && record.parentBody != kModelNoBody) {
      const ModelPhysicsBody& parent = file_->Bodies()[record.parentBody];
      const RigidTransform parentWorld =
          RigidTransform::Compose(layer.GetTransform(*bodies_[record.parentBody]), parent.inverseOffset);
      const RigidTransform relative =
          RigidTransform::Compose(RigidTransform::Compose(parentWorld, Inverse(node[parent.bone])), node[record.bone]);
      // The file's blend is any finite value; past 1 the target would run on beyond the parent's
      // side (and the rotation weights would leave the unit sphere).
      target = Interpolate(target, relative, std::fmin(entry.parentBlend, 1.0f));
    }
    target = RigidTransform::Compose(target, record.offset);

    if (strength >= kKeyframeStrength) {
      layer.SetKeyframeTarget(body, target, inverseSeconds);
      continue;
    }
    const RigidTransform current = layer.GetTransform(body);
    const Vec3 centre = target.position + target.rotation.RotateVector(layer.GetLocalCenterOfMass(body));
    const Vec3 linearWanted = Scale(centre - layer.GetCenterOfMass(body), inverseSeconds);
    const Vec3 angularWanted = Scale(TurnVelocity(target.rotation, current.rotation), inverseSeconds);
    const Vec3 linear = layer.GetLinearVelocity(body);
    const Vec3 angular = layer.GetAngularVelocity(body);
    layer.SetVelocities(body, linear + Scale(linearWanted - linear, strength),
                        angular + Scale(angularWanted - angular, strength));
  }
  return true;
}

}  // namespace qv
