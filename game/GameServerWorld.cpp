/*
 * Keeps a fixed set of objects moving on the engine server. Start fills the slot arrays with new
 * objects and Adopt fills them with restored ones; Frame, Report and Stats then work from those
 * arrays, where null marks an empty slot. CreateObject also writes role and slot into the object's
 * own state, and Adopt relies on that to put each object back in its place. Frame does nothing
 * until Start or Adopt has succeeded.
 */
#include "game/GameServerWorld.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "engine/world/object/ObjectCreateParams.h"
#include "game/GameReach.h"
#include "game/ObjectReport.h"

namespace game {

namespace {

constexpr float kOrbitRadius = 200.0f;
constexpr float kOrbitStep = 0.03f;  // radians per frame
constexpr float kDriftStep = 1.5f;   // units per frame along x
constexpr float kTurnStep = 0.05f;   // radians per frame about y
constexpr uint32_t kVisible = 0x1;
constexpr uint32_t kInQuadTree = 0x10;
constexpr uint32_t kEngineSet = 0;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kRiderHeight = 5.0f;  // above the parent

qv::TInterfaceHolder<qv::IEngineServer> g_engineServer(qv::kEngineServerInterfaceName);

// Depends on index and frame alone, so no error builds up from frame to frame. Neighbours stand
// 2π/16 (about 0.39 radians) apart: at frame 0, orbiter 4 is a quarter turn round, near (0, 10,
// 200). A lap takes about 209 frames.
qv::Vec3 OrbitPosition(uint32_t index, uint64_t frame) {
  const float angle =
      static_cast<float>(frame) * kOrbitStep + static_cast<float>(index) * (kTwoPi / CServerWorld::kOrbiters);
  return qv::Vec3{kOrbitRadius * std::cos(angle), 10.0f, kOrbitRadius * std::sin(angle)};
}

// A unit quaternion holds half the angle: a quarter turn gives y and w of about 0.707, and angle 0
// gives the identity.
qv::Quaternion TurnAboutY(float angle) {
  return qv::Quaternion{0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
}

}  // namespace

qv::IEngineServer* EngineServer() { return g_engineServer ? g_engineServer.GetInterface() : nullptr; }

// Takes null too, so Frame can pass an empty drifter slot without testing it first.
SampleObjectState* ServerObjectState(qv::CEngineObject* object) {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr || object == nullptr) return nullptr;
  return GetSampleState(engine->GetObjectGameInstance(object));
}

qv::CEngineObject* CServerWorld::CreateObject(const char* className, const char* prefix,
                                              const qv::Vec3& position, SampleRole role, uint32_t slot) {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return nullptr;
  qv::ObjectCreateParams params;
  params.objectClass = engine->FindClass(className);
  if (params.objectClass == nullptr) return nullptr;
  params.position = position;
  // One number sequence runs through all prefixes. In a fresh world the orbiters take 0 to 15, so
  // the first drifter is "drifter_16". The number moves on only after the engine has made the
  // object.
  std::snprintf(params.name, sizeof params.name, "%s_%u", prefix, nextNumber_);
  qv::CEngineObject* object = engine->CreateGameObject(&params);
  if (object == nullptr) return nullptr;
  ++created_;
  ++nextNumber_;
  engine->SetObjectFlags(object, kEngineSet, kInQuadTree, kInQuadTree);
  if (SampleObjectState* state = ServerObjectState(object)) {
    state->role = role;
    // Slots stay below 16, so the narrowing to a byte loses nothing.
    state->slot = static_cast<uint8_t>(slot);
  }
  return object;
}

// The slot fixes the lane: slot 0 runs at z 0, slot 15 at z 225. A replacement gets its
// predecessor's slot and so starts in the same lane.
qv::CEngineObject* CServerWorld::CreateDrifter(uint32_t slot) {
  return CreateObject("Drifter", "drifter", qv::Vec3{-300.0f, 0.0f, 15.0f * static_cast<float>(slot)},
                      SampleRole::kDrifter, slot);
}

bool CServerWorld::Start() {
  started_ = true;
  for (uint32_t i = 0; i < kOrbiters; ++i) {
    orbiters_[i] = CreateObject("Orbiter", "orbiter", OrbitPosition(i, 0), SampleRole::kOrbiter, i);
    // One failure keeps started_ false, yet the loops go on to try the remaining objects. Riders
    // do not affect the result.
    started_ = started_ && orbiters_[i] != nullptr;
  }
  for (uint32_t i = 0; i < kDrifters; ++i) {
    drifters_[i] = CreateDrifter(i);
    started_ = started_ && drifters_[i] != nullptr;
  }
  if (started_) AttachRiders();
  return started_;
}

bool CServerWorld::Adopt(const std::vector<qv::CEngineObject*>& restored) {
  // The slots must be empty first, because the loop below takes a filled slot as already claimed.
  Stop();
  nextDrifter_ = 0;
  nextNumber_ = 0;
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return false;
  uint32_t adopted = 0;
  uint32_t oldestNumber = UINT32_MAX;
  for (qv::CEngineObject* object : restored) {
    const SampleObjectState* state = ServerObjectState(object);
    if (state == nullptr) continue;
    qv::CEngineObject** place = nullptr;
    // The slot comes from restored state, so it is checked against the array's size before it is
    // used as an index.
    if (state->role == SampleRole::kOrbiter && state->slot < kOrbiters) place = &orbiters_[state->slot];
    if (state->role == SampleRole::kDrifter && state->slot < kDrifters) place = &drifters_[state->slot];
    if (state->role == SampleRole::kRider && state->slot < kRiders) place = &riders_[state->slot];
    // When two objects claim one slot, the first in the list keeps it.
    if (place == nullptr || *place != nullptr) continue;
    *place = object;
    ++adopted;
    // New objects are numbered past every restored one, so names stay apart; the drifter made
    // first is the one replaced next.
    const char* name = engine->GetObjectName(object);
    const char* cut = name != nullptr ? std::strrchr(name, '_') : nullptr;
    // "drifter_37" gives 37 and raises nextNumber_ to at least 38. A name without an underscore
    // counts as 0.
    const uint32_t number = cut != nullptr ? static_cast<uint32_t>(std::strtoul(cut + 1, nullptr, 10)) : 0;
    nextNumber_ = std::max(nextNumber_, number + 1);
    // With drifters 40, 37 and 52 in slots 2, 5 and 9, slot 5 is replaced next. Frame then goes on
    // through the slots in rising order.
    if (state->role == SampleRole::kDrifter && number < oldestNumber) {
      oldestNumber = number;
      nextDrifter_ = state->slot;
    }
    if (state->role == SampleRole::kRider) {
      bool attached = false;
      if (engine->IsObjectFlag0x10(object, &attached) == 0 && attached) ++attached_;
    }
  }
  started_ = adopted != 0;
  return started_;
}

// Runs only after Start has made every orbiter, which needs the engine server, so the pointer is
// used without a test.
void CServerWorld::AttachRiders() {
  qv::IEngineServer* engine = EngineServer();
  // Rider 1 sits on rider 0, so moving orbiter 0 moves a chain of two.
  qv::CEngineObject* parents[kRiders] = {orbiters_[0], nullptr, orbiters_[1]};
  const qv::RigidTransform above(qv::Vec3{0.0f, kRiderHeight, 0.0f}, qv::Quaternion{});
  for (uint32_t i = 0; i < kRiders; ++i) {
    // Rider 0 is read here rather than in the table, since it does not exist when the table is
    // built. If it could not be made, rider 1 is skipped and rider 2 is still tried.
    qv::CEngineObject* parent = i == 1 ? riders_[0] : parents[i];
    qv::Vec3 position;
    if (parent == nullptr || engine->GetObjectPosition(parent, &position) != 0) continue;
    position.y += kRiderHeight;
    riders_[i] = CreateObject("Rider", "rider", position, SampleRole::kRider, i);
    if (riders_[i] == nullptr) continue;
    qv::ObjectAttachment* attachment = nullptr;
    // A rider that fails to attach keeps its slot: Stats counts it as live but not as attached.
    if (Answered("AttachObject", engine->AttachObject(parent, riders_[i], nullptr, above, &attachment))) {
      ++attached_;
    }
  }
}

void CServerWorld::Frame(uint64_t frame) {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr || !started_ || frozen_) return;
  for (uint32_t i = 0; i < kOrbiters; ++i) {
    if (orbiters_[i] != nullptr) engine->MoveObjectTo(orbiters_[i], OrbitPosition(i, frame), 0);
  }
  for (qv::CEngineObject* drifter : drifters_) {
    qv::Vec3 position;
    if (drifter == nullptr || engine->GetObjectPosition(drifter, &position) != 0) continue;
    // Drifters step on from the position the engine reports, unlike orbiters, whose place follows
    // from the frame number.
    position.x += kDriftStep;
    engine->SetObjectPosition(drifter, position);
    engine->SetObjectRotation(drifter, TurnAboutY(static_cast<float>(frame) * kTurnStep));
  }
  // Frame 0 passes this test as well.
  if (frame % kRespawnFrames != 0) return;
  // Blink the orbiters and replace the oldest drifters by new ones at the start of the line.
  for (qv::CEngineObject* orbiter : orbiters_) {
    uint32_t flags = 0;
    if (orbiter != nullptr && engine->GetObjectFlags(orbiter, kEngineSet, &flags) == 0) {
      engine->SetObjectFlags(orbiter, kEngineSet, flags ^ kVisible, kVisible);
    }
  }
  for (uint32_t n = 0; n < kRespawnCount; ++n) {
    // A reference to the slot, so the new drifter lands where the old one was. If creation fails
    // the slot stays null and is tried again on its next turn. Four slots go every 30 frames, so
    // each of the 16 comes round after 120.
    qv::CEngineObject*& oldest = drifters_[nextDrifter_];
    // A removed object stays in the world until the frame ends; one that a save catches then is
    // no longer the game's, so a restore does not take it back.
    if (SampleObjectState* state = ServerObjectState(oldest)) state->role = SampleRole::kNone;
    if (oldest != nullptr && engine->RemoveObject(oldest) == 0) ++removed_;
    oldest = CreateDrifter(nextDrifter_);
    nextDrifter_ = (nextDrifter_ + 1) % kDrifters;
  }
}

// The name number and the created and removed totals are kept, so a later Start goes on numbering
// from there. The frozen state is kept too.
void CServerWorld::Stop() {
  for (qv::CEngineObject*& o : orbiters_) o = nullptr;
  for (qv::CEngineObject*& o : drifters_) o = nullptr;
  for (qv::CEngineObject*& o : riders_) o = nullptr;
  attached_ = 0;
  started_ = false;
}

void CServerWorld::Report() const {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return;
  auto report = [engine](qv::CEngineObject* object) {
    qv::Vec3 position;
    qv::Quaternion rotation;
    uint32_t flags = 0;
    // One failed query drops the whole line, so no default values are printed as if they were
    // real.
    if (object == nullptr || engine->GetObjectPosition(object, &position) != 0 ||
        engine->GetObjectRotation(object, &rotation) != 0 ||
        engine->GetObjectFlags(object, kEngineSet, &flags) != 0) {
      return;
    }
    PrintObjectLine("server", engine->GetObjectName(object), position, rotation, flags);
  };
  for (qv::CEngineObject* o : orbiters_) report(o);
  for (qv::CEngineObject* o : drifters_) report(o);
  for (qv::CEngineObject* o : riders_) report(o);
}

// Adopted objects count as live but not as created, so live can exceed created minus removed.
ServerWorldStats CServerWorld::Stats() const {
  ServerWorldStats stats;
  stats.created = created_;
  stats.removed = removed_;
  for (qv::CEngineObject* o : orbiters_) stats.live += o != nullptr ? 1u : 0u;
  for (qv::CEngineObject* o : drifters_) stats.live += o != nullptr ? 1u : 0u;
  for (qv::CEngineObject* o : riders_) stats.live += o != nullptr ? 1u : 0u;
  stats.attached = attached_;
  return stats;
}

}  // namespace game
