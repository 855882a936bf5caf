// Poses, teleports, keyframing and velocities.
#include <cmath>

#include <LinearMath/btTransformUtil.h>

#include "engine/physics/body/BodyLimits.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/CollisionFilterInfo.h"

namespace qv {
namespace {

// Teleports and keyframe targets this close to the current pose (kit units, quaternion
// components) change nothing.
constexpr float kDeadBand = 1e-4f;

// The limit is inclusive and applies to one component at a time. For positions it is in kit units,
// so 1e-4 equals 0.01 engine units.
bool Near(float a, float b) { return std::fabs(a - b) <= kDeadBand; }

}  // namespace

// Turns an engine pose of the body's origin into Bullet's centre-of-mass frame. The offset is
// multiplied on the right so that it turns with the body: a centre at z = 1 under a 90 degree turn
// about x ends up at y = -1 from the origin.
btTransform CPhysicsRigidBody::OriginToKit(const RigidTransform& transform) const {
  return ToKitTransform(transform) * btTransform(btQuaternion::getIdentity(), centerOfMass_);
}

// The inverse of the shift in OriginToKit. It dereferences body_, so callers check for null first.
btTransform CPhysicsRigidBody::KitOrigin() const {
  return body_->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -centerOfMass_);
}

void CPhysicsRigidBody::SetCenterOfMass(const Vec3& center) {
  if (!body_) return;
  // Must be read before centerOfMass_ changes, since KitOrigin subtracts the current offset. It is
  // what keeps the body visually in place.
  const btTransform origin = KitOrigin();
  const bool inWorld = IsInWorld();
  // The body is out of the world while its shape and frame are swapped, and goes back only if it
  // was in it.
  if (inWorld) simulation_->RemoveEntity(*body_);
  // The shape under any previous shift: Bullet's frame is the centre of mass, so the shape moves by
  // its negation.
  btCollisionShape* shape = comWrapper_ ? comWrapper_->getChildShape(0) : body_->getCollisionShape();
  std::unique_ptr<btCompoundShape> wrapper;
  centerOfMass_ = BoundCenterOfMass(ToKitUnits(center));
  // A zero offset needs no wrapper, so the body then uses its bare shape directly.
  if (!centerOfMass_.isZero()) {
    wrapper = std::make_unique<btCompoundShape>(false, 1);
    wrapper->addChildShape(btTransform(btQuaternion::getIdentity(), -centerOfMass_), shape);
    shape = wrapper.get();
  }
  // The body must point at the new shape before comWrapper_ is replaced, because that assignment
  // destroys the old wrapper. The compound does not own its child, so the inner shape survives.
  body_->setCollisionShape(shape);
  comWrapper_ = std::move(wrapper);
  SetKitOrigin(origin * btTransform(btQuaternion::getIdentity(), centerOfMass_));
  if (inWorld) simulation_->AddEntity(*body_);
}

// Expects the centre-of-mass frame, not the origin's pose; callers apply centerOfMass_ beforehand.
void CPhysicsRigidBody::SetKitOrigin(const btTransform& centerFrame) {
  // Sets the interpolation pose too, so Bullet reads no velocity into a teleport of a kinematic body.
  body_->setCenterOfMassTransform(centerFrame);
  // Ends a running keyframe move, which would otherwise overwrite this pose on the next
  // AdvanceKeyframe.
  keyframeMoving_ = false;
}

bool CPhysicsRigidBody::IsAt(const RigidTransform& transform) const {
  const btTransform now = KitOrigin();
  const btVector3 position = ToKitUnits(transform.position);
  for (int i = 0; i < 3; ++i)
    if (!Near(now.getOrigin()[i], position[i])) return false;
  // Bullet keeps a basis: the quaternion read back may be the other of the two that stand for
  // the rotation.
  const btQuaternion r = now.getRotation();
  const Quaternion& q = transform.rotation;
  // All four signs must agree or all four must flip; a mixture is a different rotation.
  const bool same = Near(r.x(), q.x) && Near(r.y(), q.y) && Near(r.z(), q.z) && Near(r.w(), q.w);
  const bool opposite = Near(r.x(), -q.x) && Near(r.y(), -q.y) && Near(r.z(), -q.z) && Near(r.w(), -q.w);
  return same || opposite;
}

void CPhysicsRigidBody::GetTransform(RigidTransform& out) const {
  if (body_ == nullptr) {
    out = RigidTransform();
    return;
  }
  const btTransform origin = KitOrigin();
  const btQuaternion r = origin.getRotation();
  out.Set(FromKitUnits(origin.getOrigin()), Quaternion{r.x(), r.y(), r.z(), r.w()});
}

// Gives the centre in world space, while GetLocalCenterOfMass gives its offset from the body's
// origin in the body's own axes.
void CPhysicsRigidBody::GetCenterOfMass(Vec3& out) const {
  out = body_ ? FromKitUnits(body_->getCenterOfMassPosition()) : Vec3();
}

Vec3 CPhysicsRigidBody::GetLocalCenterOfMass() const { return FromKitUnits(centerOfMass_); }

// Built from the stored diagonal, so it works without a Bullet body; off-diagonal terms and the
// fourth column are zero.
void CPhysicsRigidBody::GetInertia(Matrix3x4& out) const {
  out = Matrix3x4();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = i == j ? dynamicInertia_[i] * kInertiaFromKit : 0.0f;
}

void CPhysicsRigidBody::GetInverseInertia(Matrix3x4& out) const {
  const btVector3 inverse = body_ ? body_->getInvInertiaDiagLocal() : btVector3(0, 0, 0);
  out = Matrix3x4();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = i == j ? inverse[i] * kInverseInertiaFromKit : 0.0f;
}

// A move within the dead band returns early and so sends no notice to the server.
void CPhysicsRigidBody::SetTransform(const RigidTransform& transform) {
  if (body_ == nullptr || IsAt(transform) || motionType_ == kMotionFixed) return;
  SetKitOrigin(OriginToKit(transform));
  NotifyServer(kBodyChangeTransform);
}

void CPhysicsRigidBody::SetTransformAndNotify(const RigidTransform& transform) {
  SetTransform(transform);
  // The owner is called even if SetTransform left the pose alone. An index_ of -1 suppresses the
  // call.
  if (index_ != -1)
    if (CEngineObject* owner = GetOwner()) owner->OnBodyTeleported(this);
}

void CPhysicsRigidBody::MoveTo(const RigidTransform& transform, float seconds) {
  // Zero time means a teleport and also avoids dividing by zero below. A time of 0.5 becomes an
  // inverse of 2.
  if (seconds == 0.0f) {
    SetTransformAndNotify(transform);
  } else {
    SetKeyframeTarget(transform, 1.0f / seconds);
  }
}

void CPhysicsRigidBody::SetKeyframeTarget(const RigidTransform& target, float inverseSeconds) {
  // Stored before the early returns, so IsAtKeyframeTarget compares with the latest request even
  // if the body cannot move.
  keyframeTarget_ = target;
  if (body_ == nullptr || motionType_ == kMotionFixed) return;
  if (IsAt(target)) {
    StopKeyframe();
    return;
  }
  const btTransform goal = OriginToKit(target);
  if (IsInWorld() && std::isfinite(inverseSeconds) && inverseSeconds > 0.0f) {
    const float seconds = 1.0f / inverseSeconds;
    btVector3 linear, angular;
    // Finds the constant velocities that reach the goal in the given time: 2 kit units in 0.5
    // seconds gives 4 per second. Both poses are centre-of-mass frames, as Bullet's velocities
    // require.
    btTransformUtil::calculateVelocity(body_->getWorldTransform(), goal, seconds, linear, angular);
    Activate();
    body_->setLinearVelocity(linear);
    body_->setAngularVelocity(angular);
    // Only keyframed bodies have their pose driven by AdvanceKeyframe; other types travel on the
    // velocities just set.
    if (motionType_ == kMotionKeyframed) {
      keyframeStart_ = body_->getWorldTransform();
      keyframeEnd_ = goal;
      keyframeDuration_ = seconds;
      keyframeElapsed_ = 0.0f;
      keyframeMoving_ = true;
    }
  } else {
    // Out of the world, or with an unusable time, the body jumps to the goal at once. The target
    // is still marked pending.
    SetKitOrigin(goal);
  }
  flags_ |= kBodyKeyframeTargetPending;
}

void CPhysicsRigidBody::AdvanceKeyframe(float substepSeconds) {
  if (!keyframeMoving_ || body_ == nullptr) return;
  keyframeElapsed_ += substepSeconds;
  // Starting from the end pose makes the last substep land exactly on the goal, with no overshoot
  // when the elapsed time passes the duration.
  btTransform pose = keyframeEnd_;
  if (keyframeElapsed_ < keyframeDuration_) {
    // With a duration of 0.5 and 0.125 elapsed, f is 0.25: a quarter of the way in both position
    // and rotation.
    const float f = keyframeElapsed_ / keyframeDuration_;
    pose.setOrigin(keyframeStart_.getOrigin().lerp(keyframeEnd_.getOrigin(), f));
    pose.setRotation(keyframeStart_.getRotation().slerp(keyframeEnd_.getRotation(), f));
  } else {
    keyframeMoving_ = false;
  }
  // Only the pose: Bullet derives the velocity from the move since the last substep.
  body_->setWorldTransform(pose);
}

bool CPhysicsRigidBody::IsAtKeyframeTarget() const { return body_ != nullptr && IsAt(keyframeTarget_); }

void CPhysicsRigidBody::StopKeyframe() {
  // The pending flag and the move are cleared before the null check, so this state is reset even
  // without a Bullet body.
  flags_ &= ~kBodyKeyframeTargetPending;
  keyframeMoving_ = false;
  if (body_ == nullptr) return;
  const btVector3 zero(0, 0, 0);
  Activate();
  body_->setLinearVelocity(zero);
  Activate();
  body_->setAngularVelocity(zero);
  // Bullet derives a kinematic body's velocity from the gap between these two poses; closing it
  // keeps the last move from bringing the velocity back.
  if (body_->isKinematicObject()) body_->setInterpolationWorldTransform(body_->getWorldTransform());
}

void CPhysicsRigidBody::SetKeyframed(bool keyframed) {
  if (IsKeyframed() == keyframed || motionType_ == kMotionFixed || body_ == nullptr) return;
  if (keyframed) {
    SetMotionType(kMotionKeyframed);
  } else {
    // Leaving keyframed mode picks the motion type from the shape; a missing shape counts as a
    // box.
    SetMotionType(shape_ && shape_->GetType() == kShapeSphere ? kMotionSphereInertia : kMotionBoxInertia);
    Activate();
  }
  flags_ = keyframed ? (flags_ | kBodyKeyframed) : (flags_ & ~kBodyKeyframed);
  SetFilterInfo(CurrentFilterInfo());
}

void CPhysicsRigidBody::SetLinearVelocity(const Vec3& velocity) {
  if (body_ == nullptr) return;
  // Bullet does not move sleeping bodies, so the body is woken before it gets a velocity. The
  // other setters and impulses here do the same.
  Activate();
  body_->setLinearVelocity(ToKitUnits(velocity));
}

void CPhysicsRigidBody::GetLinearVelocity(Vec3& out) const {
  out = body_ ? FromKitUnits(body_->getLinearVelocity()) : Vec3();
}

void CPhysicsRigidBody::SetAngularVelocity(const Vec3& velocity) {
  if (body_ == nullptr) return;
  Activate();
  // Angular values pass through ToKitVector, not ToKitUnits, because they carry no length scale.
  body_->setAngularVelocity(ToKitVector(velocity));
}

void CPhysicsRigidBody::GetAngularVelocity(Vec3& out) const {
  out = body_ ? FromKitVector(body_->getAngularVelocity()) : Vec3();
}

void CPhysicsRigidBody::ApplyAngularImpulse(const Vec3& impulse) {
  if (body_ == nullptr) return;
  Activate();
  body_->applyTorqueImpulse(ToKitVector(impulse));
}

void CPhysicsRigidBody::ApplyImpulseAtPoint(const Vec3& impulse, const Vec3& point) {
  if (body_ == nullptr) return;
  Activate();
  // Bullet wants the offset from the centre of mass, not a world point. A point at x = 300 is 3 in
  // kit units; with the centre at 2 the lever arm is 1.
  body_->applyImpulse(ToKitUnits(impulse), ToKitUnits(point) - body_->getCenterOfMassPosition());
}

}  // namespace qv
