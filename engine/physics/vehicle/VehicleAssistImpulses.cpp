// The handling assists of the step turned into Bullet impulses on the chassis: the assists before
// the wheels, the boost, and the tyre grip.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/vehicle/ChassisAttitude.h"
#include "engine/physics/vehicle/HandlingFormulas.h"
#include "engine/physics/vehicle/PhysicsVehicle.h"
#include "engine/physics/vehicle/TyreGrip.h"

namespace qv {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// Rounding can push a unit vector's component just past 1, where asin and acos return NaN.
float SafeAsin(float x) { return std::asin(std::clamp(x, -1.0f, 1.0f)); }
float SafeAcos(float x) { return std::acos(std::clamp(x, -1.0f, 1.0f)); }

// a × b normalised, or zero when they are parallel.
btVector3 CrossNormalised(const btVector3& a, const btVector3& b) {
  const btVector3 c = a.cross(b);
  const float length = c.length();
  return length > 1e-6f ? c / length : btVector3(0, 0, 0);
}

}  // namespace

// Runs the assists that come before the wheels. The linear velocity is read once at the top, so
// the later assists still see the speed from before the launch impulses.
void CPhysicsVehicle::RunAssists(float dt) {
  btRigidBody& body = Body();
  const float mass = Mass();
  const btVector3 v = body.getLinearVelocity();
  const btVector3 side = SideAxis(), up = UpAxis(), forward = ForwardAxis();
  const float speed = v.length();
  const int count = WheelCount();
  // The wheels are prepared and cast after the assists, so the touching flags, contact normals and
  // hard points used here are still those of the previous substep.
  const int touching = WheelsTouching();
  const btVector3 position = ChassisPosition();

  UpdateHandbrake(handling_, inputs_.handbrake, dt);

  const float spin = UpdateSpinAssist(handling_, inputs_, {v.dot(forward), speed, up.y()}, desc_.spinSpeedLimitMph, dt);
  bool hasNonSteering = false;
  // Sums of the hard points of non-steering and steering wheels; the launch divides them by their
  // counts to get one point for each group, and skips a group that has no wheels.
  btVector3 rear(0, 0, 0), front(0, 0, 0);
  int rearCount = 0, frontCount = 0;
  for (size_t i = 0; i < wheels_.size(); ++i) {
    if (wheelDescs_[i].steers != 0) {
      front += wheels_[i].hardPoint;
      ++frontCount;
      continue;
    }
    hasNonSteering = true;
    rear += wheels_[i].hardPoint;
    ++rearCount;
    wheels_[i].spinAngle += spin;
  }

  const VehicleLaunchDesc& launch = desc_.launch;
  const LaunchResult charge =
      UpdateLaunch(handling_, launch, inputs_, speed, touching == count, hasNonSteering, mass, dt);
  if (charge.charging) {
    for (size_t i = 0; i < wheels_.size(); ++i)
      if (wheelDescs_[i].steers == 0) wheels_[i].spinAngle += charge.spinAdvance;
    // Shoves the car sideways at the middle of the non-steering wheels, lowered by wobbleHeight,
    // so the tail swings rather than the whole car sliding.
    if (rearCount > 0)
      ImpulseAt(side * (charge.wobble * mass * dt), rear / static_cast<float>(rearCount) - up * launch.wobbleHeight);
    // Holds the steering end by pushing against its own velocity. With holdFactor 1 and dt 1/60,
    // the impulse is a quarter of mass times that velocity.
    if (charge.holdFactor > 0.0f && frontCount > 0) {
      const btVector3 at = front / static_cast<float>(frontCount);
      ImpulseAt(VelocityAt(at) * (-15.0f * charge.holdFactor * mass * dt), at);
    }
  } else if (charge.pushImpulse != 0.0f) {
    // pushImpulse is applied as it stands, without dt, unlike the per-second strengths above.
    ImpulseAt(forward * charge.pushImpulse, position - up * launch.height);
  }

  std::vector<ChassisContactSample> samples;
  samples.reserve(contacts_.size());
  for (const ChassisContactRecord& c : contacts_)
    samples.push_back({FromKitVector(c.normal), c.otherMass});
  // Read only now, because the launch impulses act away from the centre and may already have
  // changed the spin.
  btVector3 spinRate = body.getAngularVelocity();
  const float yaw = UpdateWallYawAssist(handling_, inputs_, v.dot(forward), samples.data(), samples.size(), mass,
                                        spinRate.y(), SpeedRatioOf(true), dt);
  // A NaN compares unequal to everything, so the finite test is what keeps it out of the body.
  if (yaw != spinRate.y() && std::isfinite(yaw)) {
    spinRate.setY(yaw);
    body.setAngularVelocity(spinRate);
  }

  float groundRoll = 0.0f, groundPitch = 0.0f, levelSum = 0.0f;
  bool wall = false;
  for (const VehicleWheelState& w : wheels_) {
    if (!w.touching) continue;
    const btVector3& n = w.contactNormal;
    // u runs sideways in the contact plane and along runs forward in it, so their y parts tell how
    // the ground slopes across and along the car. Where forward is parallel to the normal, both
    // are zero and the wheel adds no slope.
    const btVector3 u = CrossNormalised(n, forward);
    const btVector3 along = CrossNormalised(u, n);
    groundRoll += std::sin(u.y());
    groundPitch += std::sin(along.y());
    levelSum += SafeAsin(u.y());
    // True when |n.y| is below 0.1, a surface more than about 84 degrees from level; one such
    // wheel is enough.
    if (n.y() * n.y() < 0.010000001f) wall = true;
  }
  // In the air both sums are still 0, and the guard avoids dividing by zero.
  if (touching > 0) {
    groundRoll /= static_cast<float>(touching);
    groundPitch /= static_cast<float>(touching);
  }

  const VehicleRollPitchDesc& control = desc_.rollPitch;
  if (control.enabled != 0) {
    const float rollError =
        UpdateRollError(handling_, groundRoll, touching > 0, speed, control.leanAngle * kDegreesToRadians,
                        std::sin(side.y()));
    // Roll control keeps a quarter of its strength in the air.
    AngularImpulse(forward * (dt * (touching > 0 ? 1.0f : 0.25f) * control.rollGain * rollError * mass));
    if (touching == 0) AngularImpulse(up * (-inputs_.steerX * dt * control.airSteeringGain * mass));
    // A chassis contact whose normal points upward counts as support, so a car lying on its body
    // still gets the pitch restore even with no wheel touching. Only a car with neither kind of
    // support is left to the driver's pitch input alone.
    const bool standing = std::any_of(contacts_.begin(), contacts_.end(),
                                      [](const ChassisContactRecord& c) { return c.normal.y() > 0.1f; });
    const float restore = touching == 0 && !standing ? 0.0f : PitchRestore(std::sin(forward.y()), groundPitch);
    AngularImpulse(side * (control.pitchGain * -dt * (inputs_.pitch + restore) * mass));
  }

  // With no wheel touching, levelSum is 0, so the turn about the forward axis works toward a level
  // side axis.
  const float level = UpdateAirLevelling(handling_, touching > 0, wall, dt);
  if (level > 0.0f) {
    const float meanLevel = levelSum / static_cast<float>(count);
    AngularImpulse(forward * ((meanLevel - SafeAsin(side.y())) * dt * level * 50.0f * mass));
  }

  FindMassChangedBodies(dt);
}

void CPhysicsVehicle::RunBoost(float dt) {
  const btVector3 v = Body().getLinearVelocity();
  const btVector3 forward = ForwardAxis(), up = UpAxis();
  const float mass = Mass();
  BoostInputs in;
  in.speed = v.length();
  in.sideSpeed = std::fabs(v.dot(SideAxis()));
  in.speedRatio = SpeedRatioOf(false);
  // Only the negative half of status_.y counts as throttle: -0.6 gives 0.6, and 0.6 gives 0.
  in.throttle = std::max(-status_.y, 0.0f);
  in.allWheelsTouching = WheelsTouching() == WheelCount();
  in.topSpeedSet = desc_.topSpeedMph > 0.0f;
  const BoostResult boost = UpdateBoost(handling_, desc_.boost, inputs_.boost, in, mass, dt);
  const btVector3 position = ChassisPosition();
  if (boost.forwardImpulse != 0.0f) CentralImpulse(forward * boost.forwardImpulse);
  // The lifts act one forward-axis length behind and ahead of the chassis position, so they pitch
  // the car as well as push it along its up axis.
  if (boost.rearLift != 0.0f) ImpulseAt(up * boost.rearLift, position - forward);
  if (boost.frontLift != 0.0f) ImpulseAt(up * boost.frontLift, position + forward);
  if (boost.driftImpulse != 0.0f) CentralImpulse(forward * boost.driftImpulse);
  // v was read before the boost impulses, so the drag opposes the motion the car had on entry.
  if (boost.dragFactor != 0.0f) CentralImpulse(-v * boost.dragFactor);
}

void CPhysicsVehicle::ApplyGrip(float dt) {
  btRigidBody& body = Body();
  const float mass = Mass();
  const btVector3 v = body.getLinearVelocity();
  const btVector3 up = UpAxis();
  const int count = WheelCount();
  const int touching = WheelsTouching();
  // While reversing, the throttle pedal is the one that slows the car, so it takes the brake's
  // role in the grip values.
  const float brakeInput = reversing_ ? inputs_.throttle : inputs_.brake;
  const bool backward = v.dot(ForwardAxis()) < 0.0f;
  // Driving backward swaps the two spin grips, so each one follows the leading or trailing end
  // rather than the steering wheels.
  const float steeringGrip = backward ? desc_.spinGripNonSteering : desc_.spinGripSteering;
  const float otherGrip = backward ? desc_.spinGripSteering : desc_.spinGripNonSteering;
  const float tilt = SafeAcos(up.y());
  const TiltFactors shaping = TiltShaping(tilt * kRadiansToDegrees);
  const GripBlends blends = MakeGripBlends(v.length(), brakeInput, handling_.launchWobbleTime, handling_.spinAmount);
  const float ratio = SpeedRatioOf(true);
  // Positive when upright and negative when upside down, where GripImpulse cuts its friction limit
  // to 0.
  const float gravityDown = -gravity_.dot(up);
  const btVector3 centre = body.getCenterOfMassPosition();
  // The fraction of the height between contact point and centre of mass that the point is raised:
  // strength 0.8 with a tilt at half the limit gives 0.4, and 1 would bring it level with the
  // centre.
  const float antiRoll =
      desc_.antiRollStrength * AntiRollLimitFactor(tilt, desc_.antiRollAngleLimit * kDegreesToRadians);

  // Takes in wheels off the ground too, since scale already carries the touching share: with two
  // of four down, each wheel's scale is halved. With none down the targets are 0, and the stored
  // grips move there through SmoothGrip.
  for (size_t i = 0; i < wheels_.size(); ++i) {
    const VehicleWheelDesc& d = wheelDescs_[i];
    VehicleWheelState& w = wheels_[i];
    const float scale =
        GripScale(touching, count, ratio, handling_.spinAmount, d.steers != 0 ? steeringGrip : otherGrip);
    w.lateralGrip = SmoothGrip(
        w.lateralGrip,
        GripTarget(d.lateralGrip, d.lateralGripOnInput, d.lateralGripOnHandbrake, brakeInput, handling_.handbrake,
                   up.y(), scale),
        dt);
    w.longitudinalGrip = SmoothGrip(w.longitudinalGrip,
                                    GripTarget(d.longitudinalGrip, d.longitudinalGripOnInput,
                                               d.longitudinalGripOnHandbrake, brakeInput, handling_.handbrake, up.y(),
                                               scale),
                                    dt);

    btVector3 point = w.hardPoint + w.direction * (w.radius + w.length);
    // Anti-roll lifts the point toward the centre of mass, so the grip tips the chassis less.
    if (desc_.antiRollStrength != 0.0f) point += up * (antiRoll * (centre - point).dot(up));

    const btVector3 lateral = w.axle;
    // Needs a suspension direction that is not zero, which ValidateVehicleDesc demands; if it were
    // parallel to the axle, the axis would be zero and this wheel would get no longitudinal
    // impulse.
    const btVector3 longitudinal = CrossNormalised(w.direction, w.axle);
    const float grips[2] = {w.lateralGrip, w.longitudinalGrip};
    const btVector3 axes[2] = {lateral, longitudinal};
    btVector3 impulse(0, 0, 0);
    // Both axes are measured before the wheel's impulse is applied, so neither sees the other's
    // effect.
    for (int a = 0; a < 2; ++a) {
      const float u = VelocityAt(point).dot(axes[a]);
      impulse += axes[a] * (GripImpulse(u, grips[a], mass, gravityDown, dt, count, blends) * dt);
    }
    // The shaping works on world axes, y being vertical, not on the tyre's own axes.
    impulse = btVector3(impulse.x() * shaping.horizontal, impulse.y() * shaping.vertical,
                        impulse.z() * shaping.horizontal);
    if (!impulse.fuzzyZero()) ImpulseAt(impulse, point);
  }
}

}  // namespace qv
