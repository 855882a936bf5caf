#include "game/Contraptions.h"

#include <cmath>

#include "engine/app/gamemodule/SegmentQuery.h"
#include "game/GameServerWorld.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kColour = 0xffffffffu;
// Layer 0 meets the arena's world models (layer 1) and the tumblers.
constexpr uint32_t kLayer = 0;
constexpr float kFriction = 0.5f;
constexpr float kRestitution = 0.1f;

// The chain hangs in the arena's north-west quarter, clear of the tumblers and the pillars, its
// lowest link well above the ground: kLinks links of kLinkLength, hinged about the z axis.
const qv::Vec3 kChainAnchor{-700.0f, 520.0f, 600.0f};
constexpr float kLinkHalfLength = 20.0f;
constexpr float kLinkMass = 4.0f;
// The top joint swings at most this far either way (radians).
constexpr float kTopSwing = 1.0f;
// The push that sets the chain swinging, on its lowest link (units per second).
const qv::Vec3 kChainPush{250.0f, 0.0f, 0.0f};

// The breakable joint in the south-east quarter: a load hanging from the world body, and a heavy
// weight above it that falls onto it. The threshold is far above what the hanging load needs in
// a substep and far below what the weight's blow asks of the joint.
const qv::Vec3 kLoadAnchor{650.0f, 420.0f, -600.0f};
constexpr float kLoadHalfSize = 20.0f;
constexpr float kLoadMass = 10.0f;
constexpr float kWeightHalfSize = 16.0f;
constexpr float kWeightMass = 60.0f;
constexpr float kWeightDrop = 180.0f;  // from the load's top to the weight's bottom
constexpr float kBreakThreshold = 12.0f;

// A joint whose pivots are further apart than this has let go.
constexpr float kHoldTolerance = 4.0f;

qv::TInterfaceHolder<qv::IEnginePhysics> g_physics(qv::kEnginePhysicsServerName);

void Say(const char* text) { qv::GetConsoleRepository().Print(kColour, 0, "Game: %s\n", text); }

// The placement applied to a point of the body's own frame.
qv::Vec3 ToWorld(const qv::RigidTransform& t, const qv::Vec3& p) {
  const qv::Quaternion& q = t.rotation;
  // v + 2w(u x v) + 2u x (u x v), with u the rotation's vector part.
  const qv::Vec3 c{q.y * p.z - q.z * p.y, q.z * p.x - q.x * p.z, q.x * p.y - q.y * p.x};
  const qv::Vec3 cc{q.y * c.z - q.z * c.y, q.z * c.x - q.x * c.z, q.x * c.y - q.y * c.x};
  return qv::Vec3{p.x + 2.0f * (q.w * c.x + cc.x) + t.position.x, p.y + 2.0f * (q.w * c.y + cc.y) + t.position.y,
                  p.z + 2.0f * (q.w * c.z + cc.z) + t.position.z};
}

// A world point in the frame of the placement (its inverse applied).
qv::Vec3 ToLocal(const qv::RigidTransform& t, const qv::Vec3& p) {
  const qv::Quaternion inverse{-t.rotation.x, -t.rotation.y, -t.rotation.z, t.rotation.w};
  return ToWorld(qv::RigidTransform(qv::Vec3{}, inverse),
                 qv::Vec3{p.x - t.position.x, p.y - t.position.y, p.z - t.position.z});
}

}  // namespace

qv::IPhysicsRigidBody* CContraptions::GroundBody(qv::IEnginePhysics& physics, const qv::Vec3& point) {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return nullptr;
  qv::SegmentQuery query;
  query.start = point;
  query.end = qv::Vec3{point.x, point.y - 2000.0f, point.z};
  qv::SegmentHit hit;
  if (!engine->IntersectSegment(&query, &hit)) return nullptr;
  qv::IPhysicsRigidBody* body = nullptr;
  physics.GetWorldModelBody(&body, hit.object);
  if (body != nullptr) bodies_.push_back(body);
  return body;
}

qv::IPhysicsRigidBody* CContraptions::AddBody(qv::IEnginePhysics& physics, qv::IPhysicsShape* shape,
                                              const qv::Vec3& position, uint32_t systemGroup) {
  qv::IPhysicsRigidBody* body = nullptr;
  physics.CreateRigidBody(&body, shape, qv::RigidTransform(position, qv::Quaternion{}), false, kLayer, systemGroup,
                          kFriction, kRestitution, nullptr);
  if (body != nullptr) bodies_.push_back(body);
  return body;
}

bool CContraptions::Keep(qv::IPhysicsConstraint* constraint) {
  if (constraint == nullptr) return false;
  constraints_.push_back(constraint);
  return true;
}

bool CContraptions::MakeChain(qv::IEnginePhysics& physics) {
  qv::IPhysicsShape* link = nullptr;
  physics.CreateBoxShape(&link, qv::Vec3{6.0f, kLinkHalfLength, 6.0f}, kLinkMass, 0.0f, 0.0f);
  if (link == nullptr) return false;
  shapes_.push_back(link);
  // One system group for the chain: its links overlap at their hinges and must not collide.
  uint32_t group = 0;
  if (physics.GetNewSystemGroup(&group) != qv::kPhysicsOk) return false;

  const qv::Vec3 axis{0.0f, 0.0f, 1.0f};
  const qv::Vec3 top{0.0f, kLinkHalfLength, 0.0f};
  const qv::Vec3 bottom{0.0f, -kLinkHalfLength, 0.0f};
  qv::IPhysicsRigidBody* ground = GroundBody(physics, kChainAnchor);
  if (ground == nullptr) return false;
  qv::RigidTransform groundPlacement;
  ground->GetTransform(groundPlacement);
  qv::IPhysicsRigidBody* above = ground;
  for (uint32_t i = 0; i < kLinks; ++i) {
    const qv::Vec3 centre{kChainAnchor.x, kChainAnchor.y - kLinkHalfLength * static_cast<float>(2 * i + 1),
                          kChainAnchor.z};
    qv::IPhysicsRigidBody* body = AddBody(physics, link, centre, group);
    if (body == nullptr) return false;
    Joint joint{above, body, above == ground ? ToLocal(groundPlacement, kChainAnchor) : bottom, top};
    qv::IPhysicsConstraintData* data = nullptr;
    if (above == ground) {
      // The top joint: its swing is limited, with a little friction, against the hanging line.
      const qv::Vec3 across{1.0f, 0.0f, 0.0f};
      physics.CreateLimitedHingeConstraint(&data, joint.pivotA, joint.pivotB, axis, axis, across, across,
                                           -kTopSwing, kTopSwing, 0.5f);
    } else {
      physics.CreateHingeConstraint(&data, joint.pivotA, joint.pivotB, axis, axis);
    }
    if (data == nullptr) return false;
    qv::IPhysicsConstraint* constraint = nullptr;
    physics.AddConstraint(&constraint, above, body, data);
    data->Release();  // the joint holds its own reference
    if (!Keep(constraint)) return false;
    chain_.push_back(joint);
    above = body;
  }
  above->SetLinearVelocity(kChainPush);
  return true;
}

bool CContraptions::MakeBreakable(qv::IEnginePhysics& physics) {
  qv::IPhysicsShape* loadShape = nullptr;
  qv::IPhysicsShape* weightShape = nullptr;
  physics.CreateBoxShape(&loadShape, qv::Vec3{kLoadHalfSize, kLoadHalfSize, kLoadHalfSize}, kLoadMass, 0.0f, 0.0f);
  if (loadShape != nullptr) shapes_.push_back(loadShape);
  physics.CreateBoxShape(&weightShape, qv::Vec3{kWeightHalfSize, kWeightHalfSize, kWeightHalfSize}, kWeightMass,
                         0.0f, 0.0f);
  if (weightShape != nullptr) shapes_.push_back(weightShape);
  if (loadShape == nullptr || weightShape == nullptr) return false;

  const qv::Vec3 loadCentre{kLoadAnchor.x, kLoadAnchor.y - kLoadHalfSize, kLoadAnchor.z};
  qv::IPhysicsRigidBody* ground = GroundBody(physics, kLoadAnchor);
  qv::IPhysicsRigidBody* load = ground != nullptr ? AddBody(physics, loadShape, loadCentre, 0) : nullptr;
  if (load == nullptr) return false;
  qv::RigidTransform groundPlacement;
  ground->GetTransform(groundPlacement);
  qv::IPhysicsConstraintData* data = nullptr;
  physics.CreateBallAndSocketConstraint(&data, ToLocal(groundPlacement, kLoadAnchor),
                                        qv::Vec3{0.0f, kLoadHalfSize, 0.0f});
  if (data == nullptr) return false;
  physics.CreateBreakableConstraint(&breakable_, data, kBreakThreshold);
  data->Release();  // the breakable holds its own reference
  if (breakable_ == nullptr) return false;
  breakable_->SetCallback(&CContraptions::OnBreak, reinterpret_cast<uintptr_t>(this));
  qv::IPhysicsConstraint* constraint = nullptr;
  physics.AddBreakableConstraint(&constraint, ground, load, breakable_);
  if (!Keep(constraint)) return false;

  // The weight starts right above the load (its top at the anchor), so it lands squarely.
  const qv::Vec3 weightCentre{kLoadAnchor.x, kLoadAnchor.y + kWeightDrop + kWeightHalfSize, kLoadAnchor.z};
  return AddBody(physics, weightShape, weightCentre, 0) != nullptr;
}

bool CContraptions::Start() {
  Stop();
  qv::IEnginePhysics* physics = g_physics ? g_physics.GetInterface() : nullptr;
  if (physics == nullptr || physics->GetSimulation() == nullptr) {
    Say("the contraptions have no physics simulation");
    return false;
  }
  if (!MakeChain(*physics)) {
    Say("the hinged chain could not be made");
    Stop();
    return false;
  }
  if (!MakeBreakable(*physics)) {
    Say("the breakable joint could not be made");
    Stop();
    return false;
  }
  started_ = true;
  qv::GetConsoleRepository().Print(kColour, 0,
                                   "Game: a chain of %u hinged links and a load on a breakable joint hung from "
                                   "the arena's ground body\n",
                                   kLinks);
  return true;
}

void CContraptions::Stop() {
  // Joints first: each holds references to its bodies.
  for (qv::IPhysicsConstraint* constraint : constraints_) constraint->Release();
  constraints_.clear();
  if (breakable_ != nullptr) breakable_->Release();
  breakable_ = nullptr;
  for (qv::IPhysicsRigidBody* body : bodies_) body->Release();
  bodies_.clear();
  for (qv::IPhysicsShape* shape : shapes_) shape->Release();
  shapes_.clear();
  chain_.clear();
  breakCallbacks_ = 0;
  started_ = false;
}

bool CContraptions::Holds(const Joint& joint) {
  qv::RigidTransform b;
  joint.bodyB->GetTransform(b);
  qv::RigidTransform placementA;
  joint.bodyA->GetTransform(placementA);
  const qv::Vec3 a = ToWorld(placementA, joint.pivotA);
  const qv::Vec3 pb = ToWorld(b, joint.pivotB);
  const qv::Vec3 d{a.x - pb.x, a.y - pb.y, a.z - pb.z};
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= kHoldTolerance;
}

ContraptionStats CContraptions::Stats() const {
  ContraptionStats stats;
  stats.started = started_;
  stats.links = static_cast<uint32_t>(chain_.size());
  for (const Joint& joint : chain_) {
    if (Holds(joint)) ++stats.linksHolding;
  }
  stats.jointBroken = breakable_ != nullptr && breakable_->IsBroken();
  stats.breakCallbacks = breakCallbacks_;
  return stats;
}

void CContraptions::OnBreak(qv::IPhysicsBreakableConstraint* const*, uintptr_t self) {
  ++reinterpret_cast<CContraptions*>(self)->breakCallbacks_;
}

}  // namespace game
