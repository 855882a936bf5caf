#include "game/PhysicsScene.h"

#include <cmath>
#include <cstdio>

#include "engine/world/object/ObjectCreateParams.h"
#include "game/GameServerWorld.h"
#include "game/ObjectReport.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kSceneColour = 0xffffffffu;
constexpr uint32_t kInQuadTree = 0x10;
constexpr uint32_t kEngineSet = 0;

// The arena's world-model bodies keep the default layer 1, which collides only with layers 0 and
// 7; the tumblers are on layer 0, so they meet the ground, the walls and one another.
constexpr uint32_t kSceneLayer = 0;
constexpr float kFriction = 0.6f;
constexpr float kRestitution = 0.2f;

// The tumblers start in a grid of kColumns, kSpacing apart, far enough for none to land on
// another, at heights that differ a little so they do not all land at once. From no higher than
// a metre none falls further in one substep at the server's physics rate than its own thickness,
// so none can pass through the ground between two substeps.
constexpr uint32_t kColumns = 6;
constexpr float kSpacing = 120.0f;
constexpr float kDropHeight = 60.0f;
constexpr float kHeightStep = 20.0f;

// A move smaller than this leaves the object where it is, so bodies settling by fractions of a
// unit do not keep the replication busy.
constexpr float kMoveDeadBandSquared = 0.01f;
constexpr float kTurnDeadBand = 0.0001f;

qv::TInterfaceHolder<qv::IEnginePhysics> g_physics(qv::kEnginePhysicsServerName);

const CPhysicsScene* g_scene = nullptr;

void Say(const char* text) { qv::GetConsoleRepository().Print(kSceneColour, 0, "Game: %s\n", text); }

bool SameTurn(const qv::Quaternion& a, const qv::Quaternion& b) {
  return std::abs(a.x - b.x) <= kTurnDeadBand && std::abs(a.y - b.y) <= kTurnDeadBand &&
         std::abs(a.z - b.z) <= kTurnDeadBand && std::abs(a.w - b.w) <= kTurnDeadBand;
}

qv::Quaternion AboutAxis(float x, float y, float z, float angle) {
  const float s = std::sin(angle * 0.5f);
  return qv::Quaternion{x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

// A tumbler's initial turn by its shape: boxes tilted so they land on an edge and tip over;
// capsules and dumbbells lying level, so they land on their sides and stay (a level drop gives
// them nothing to roll with); spheres as they are.
qv::Quaternion StartTurn(uint32_t index) {
  switch (index % 4) {
    case 0:
      return AboutAxis(0.6f, 0.0f, 0.8f, 0.3f + 0.1f * static_cast<float>(index % 3));
    case 2:
      return AboutAxis(0.0f, 0.0f, 1.0f, 1.5707964f);
    default:
      return qv::Quaternion{};
  }
}

}  // namespace

bool CPhysicsScene::MakeShapes(qv::IEnginePhysics& physics) {
  physics.CreateBoxShape(&shapes_[0], qv::Vec3{20.0f, 20.0f, 20.0f}, 10.0f, 0.0f, 0.0f);
  physics.CreateSphereShape(&shapes_[1], 18.0f, 8.0f, 0.0f);
  physics.CreateCapsuleShape(&shapes_[2], qv::Vec3{0.0f, -18.0f, 0.0f}, qv::Vec3{0.0f, 18.0f, 0.0f}, 12.0f,
                             6.0f, 0.0f);
  // The dumbbell: a bar with a ball placed at each end, as one list shape.
  qv::IPhysicsShape* bar = nullptr;
  qv::IPhysicsShape* ball = nullptr;
  qv::IPhysicsShape* parts[3] = {};
  physics.CreateBoxShape(&bar, qv::Vec3{24.0f, 6.0f, 6.0f}, 4.0f, 0.0f, 0.0f);
  physics.CreateSphereShape(&ball, 14.0f, 5.0f, 0.0f);
  parts[0] = bar;
  if (ball != nullptr) {
    physics.CreateTransformShape(&parts[1],
                                 qv::RigidTransform(qv::Vec3{-30.0f, 0.0f, 0.0f}, qv::Quaternion{}), ball);
    physics.CreateTransformShape(&parts[2], qv::RigidTransform(qv::Vec3{30.0f, 0.0f, 0.0f}, qv::Quaternion{}),
                                 ball);
  }
  if (parts[0] != nullptr && parts[1] != nullptr && parts[2] != nullptr)
    physics.CreateListShape(&shapes_[3], 3, parts);
  // The list holds its own references to its parts.
  for (qv::IPhysicsShape* part : parts) {
    if (part != nullptr) part->Release();
  }
  if (ball != nullptr) ball->Release();
  for (qv::IPhysicsShape* shape : shapes_) {
    if (shape == nullptr) return false;
  }
  return true;
}

bool CPhysicsScene::DropTumbler(qv::IEnginePhysics& physics, uint32_t index) {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return false;
  const uint32_t column = index % kColumns;
  const uint32_t row = index / kColumns;
  const float rows = static_cast<float>((kTumblers + kColumns - 1) / kColumns);
  const qv::Vec3 position{(static_cast<float>(column) - (kColumns - 1) * 0.5f) * kSpacing,
                          kDropHeight + kHeightStep * static_cast<float>(index % 3),
                          (static_cast<float>(row) - (rows - 1.0f) * 0.5f) * kSpacing};
  const qv::Quaternion rotation = StartTurn(index);

  qv::ObjectCreateParams params;
  params.objectClass = engine->FindClass("Tumbler");
  if (params.objectClass == nullptr) return false;
  params.position = position;
  params.rotation = rotation;
  std::snprintf(params.name, sizeof params.name, "tumbler_%u", index);
  qv::CEngineObject* object = engine->CreateGameObject(&params);
  if (object == nullptr) return false;
  engine->SetObjectFlags(object, kEngineSet, kInQuadTree, kInQuadTree);
  if (SampleObjectState* state = ServerObjectState(object)) {
    state->role = SampleRole::kTumbler;
    state->slot = static_cast<uint8_t>(index);
  }
  if (!AddBody(physics, object, index, qv::RigidTransform(position, rotation))) {
    engine->RemoveObject(object);
    return false;
  }
  return true;
}

bool CPhysicsScene::AddBody(qv::IEnginePhysics& physics, qv::CEngineObject* object, uint32_t index,
                            const qv::RigidTransform& placement) {
  Tumbler tumbler;
  tumbler.object = object;
  physics.CreateRigidBody(&tumbler.body, shapes_[index % 4], placement, false, kSceneLayer, 0, kFriction,
                          kRestitution, object);
  if (tumbler.body == nullptr) return false;
  tumblers_.push_back(tumbler);
  return true;
}

qv::IEnginePhysics* CPhysicsScene::Prepare() {
  Stop();
  qv::IEnginePhysics* physics = g_physics ? g_physics.GetInterface() : nullptr;
  if (physics == nullptr || physics->GetSimulation() == nullptr) {
    Say("the server has no physics simulation");
    return nullptr;
  }
  if (!MakeShapes(*physics)) {
    Say("the tumblers' shapes could not be made");
    Stop();
    return nullptr;
  }
  g_scene = this;
  return physics;
}

bool CPhysicsScene::Adopt(const std::vector<qv::CEngineObject*>& restored) {
  qv::IEngineServer* engine = EngineServer();
  qv::IEnginePhysics* physics = engine != nullptr ? Prepare() : nullptr;
  if (physics == nullptr) return false;
  bool taken[kTumblers] = {};
  for (qv::CEngineObject* object : restored) {
    const SampleObjectState* state = ServerObjectState(object);
    if (state == nullptr || state->role != SampleRole::kTumbler || state->slot >= kTumblers) continue;
    qv::RigidTransform placement;
    if (taken[state->slot] || engine->GetObjectRigidTransform(object, &placement) != 0) continue;
    if (!AddBody(*physics, object, state->slot, placement)) {
      Say("a restored tumbler's body could not be made");
      Stop();
      return false;
    }
    taken[state->slot] = true;
  }
  if (tumblers_.empty()) {
    Stop();
    return false;
  }
  qv::GetConsoleRepository().Print(kSceneColour, 0,
                                   "Game: %zu tumblers restored onto the arena's world models\n",
                                   tumblers_.size());
  return true;
}

bool CPhysicsScene::Start() {
  qv::IEnginePhysics* physics = Prepare();
  if (physics == nullptr) return false;
  for (uint32_t i = 0; i < kTumblers; ++i) {
    if (!DropTumbler(*physics, i)) {
      Say("a tumbler could not be made");
      Stop();
      return false;
    }
  }
  qv::GetConsoleRepository().Print(kSceneColour, 0, "Game: %u tumblers dropped onto the arena's world models\n",
                                   kTumblers);
  return true;
}

void CPhysicsScene::ReleaseShapes() {
  for (qv::IPhysicsShape*& shape : shapes_) {
    if (shape != nullptr) shape->Release();
    shape = nullptr;
  }
}

void CPhysicsScene::Stop() {
  if (g_scene == this) g_scene = nullptr;
  for (Tumbler& tumbler : tumblers_) tumbler.body->Release();
  tumblers_.clear();
  ReleaseShapes();
}

PhysicsSceneStats CPhysicsScene::Stats() const {
  PhysicsSceneStats stats;
  for (const Tumbler& tumbler : tumblers_) {
    ++stats.bodies;
    if (!tumbler.body->IsActive()) ++stats.asleep;
  }
  return stats;
}

bool CPhysicsScene::AtRest() const {
  const PhysicsSceneStats stats = Stats();
  return stats.asleep == stats.bodies;
}

void CPhysicsScene::Hold() {
  for (Tumbler& tumbler : tumblers_) {
    if (!tumbler.body->IsActive()) continue;
    tumbler.body->SetLinearVelocity(qv::Vec3{});
    tumbler.body->SetAngularVelocity(qv::Vec3{});
    tumbler.body->SetKeyframed(true);
  }
}

void CPhysicsScene::Report() const {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return;
  for (const Tumbler& tumbler : tumblers_) {
    qv::Vec3 position;
    qv::Quaternion rotation;
    uint32_t flags = 0;
    if (engine->GetObjectPosition(tumbler.object, &position) != 0 ||
        engine->GetObjectRotation(tumbler.object, &rotation) != 0 ||
        engine->GetObjectFlags(tumbler.object, kEngineSet, &flags) != 0) {
      continue;
    }
    PrintObjectLine("server", engine->GetObjectName(tumbler.object), position, rotation, flags);
  }
}

void CPhysicsScene::OnTumblerMoved(qv::CEngineObject* object) {
  qv::IEngineServer* engine = EngineServer();
  if (g_scene == nullptr || engine == nullptr || object == nullptr) return;
  for (const Tumbler& tumbler : g_scene->tumblers_) {
    if (tumbler.object != object) continue;
    qv::RigidTransform placement;
    tumbler.body->GetTransform(placement);
    qv::Vec3 position;
    qv::Quaternion rotation;
    if (engine->GetObjectPosition(object, &position) != 0 ||
        engine->GetObjectRotation(object, &rotation) != 0)
      return;
    const qv::Vec3 d{placement.position.x - position.x, placement.position.y - position.y,
                     placement.position.z - position.z};
    if (d.x * d.x + d.y * d.y + d.z * d.z <= kMoveDeadBandSquared && SameTurn(placement.rotation, rotation))
      return;
    engine->SetObjectPosition(object, placement.position);
    engine->SetObjectRotation(object, placement.rotation);
    return;
  }
}

}  // namespace game
