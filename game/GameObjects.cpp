#include "game/GameObjects.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/server/WorldSave.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "game/Characters.h"
#include "game/ObjectReport.h"
#include "game/PhysicsScene.h"

namespace game {

namespace {

constexpr float kOrbitRadius = 100.0f;
constexpr float kOrbitStep = 0.05f;  // radians per frame
constexpr float kDriftStep = 2.0f;   // units per frame along x
constexpr float kCountdownSeconds = 0.25f;
constexpr uint32_t kVisible = 0x1;
constexpr uint32_t kInQuadTree = 0x10;
constexpr uint32_t kEngineSet = 0;
// Replication flag 0x2: the object's position goes to remote clients in the unreliable movement
// stream instead of the reliable replication records.
constexpr uint32_t kStreamPosition = 0x2;

uint32_t g_liveObjects = 0;
uint32_t g_countdowns = 0;
uint32_t g_savedObjects = 0;
std::vector<qv::CEngineObject*>* g_restored = nullptr;
constexpr uint32_t kRoleBits = 8;
constexpr uint32_t kSlotBits = 8;

// What every sample object does with the engine's calls: nothing, except counting down.
class CSampleObject : public qv::GameInstanceBase {
 public:
  CSampleObject() { ++g_liveObjects; }
  ~CSampleObject() override { --g_liveObjects; }

  void OnServerObjectMessage(uint32_t, qv::CNetMessageRead*) override {}
  void OnClientMessage(qv::CNetMessageRead*) override {}
  void OnMessage(qv::CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(qv::ObjectCreateParams* params, uint32_t) override {
    if (params == nullptr) return false;
    params->engineFlags |= kVisible;
    return true;
  }
  void OnCreated(uint32_t) override { ArmCountdown(); }
  void OnCountdownExpired() override {
    ++g_countdowns;
    ArmCountdown();
  }
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}
  void OnSaveWorld(qv::CNetMessageWrite* message, float) override {
    if (state.role != SampleRole::kNone) ++g_savedObjects;
    if (message == nullptr) return;
    message->WriteBits(static_cast<uint32_t>(state.role), kRoleBits);
    message->WriteBits(state.slot, kSlotBits);
    message->WriteBits(state.landed ? 1u : 0u, 1);
    message->WriteVector(state.heading);
  }
  void OnRestoreWorld(qv::CNetMessageRead* message, float) override {
    if (message == nullptr) return;
    const uint32_t role = message->ReadBits(kRoleBits);
    // A role this game does not know (a corrupted save) leaves the object unowned.
    state.role = role <= static_cast<uint32_t>(SampleRole::kRover) ? static_cast<SampleRole>(role)
                                                                    : SampleRole::kNone;
    state.slot = static_cast<uint8_t>(message->ReadBits(kSlotBits));
    state.landed = message->ReadBits(1) != 0;
    state.heading = message->ReadVector();
    if (g_restored != nullptr && object != nullptr && state.role != SampleRole::kNone) {
      g_restored->push_back(object);
    }
  }

  SampleObjectState state;

 private:
  void ArmCountdown() {
    if (qv::IEngineClient* engine = EngineClient(); engine != nullptr && object != nullptr) {
      engine->SetObjectFloatValue(object, kCountdownSeconds);
    }
  }
};

class CDrifter : public CSampleObject {};

// Orbiters move every frame: their positions travel in the movement stream.
class COrbiter final : public CDrifter {
 public:
  bool ReadCreateRecord(qv::ObjectCreateParams* params, uint32_t value) override {
    if (!CDrifter::ReadCreateRecord(params, value)) return false;
    params->replicationFlags |= kStreamPosition;
    return true;
  }
};

// Pillars stand where the arena's object list puts them; each takes its height and radius from
// its property record (the first two of the record's five 32-bit values, as floats).
uint32_t g_spawnedPillars = 0;
constexpr size_t kPillarHeightOffset = 4;

float RecordFloat(const uint8_t* record, size_t offset) {
  float value = 0.0f;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

class CPillar final : public CSampleObject {
 public:
  bool ReadCreateRecord(qv::ObjectCreateParams* params, uint32_t value) override {
    if (!CSampleObject::ReadCreateRecord(params, value)) return false;
    params->engineFlags |= kInQuadTree;
    // A pillar without a property record, or whose record (content, outside input) holds no
    // finite positive height, keeps the unit height.
    if (params->resourceKey != nullptr) {
      const float height = RecordFloat(params->resourceKey, kPillarHeightOffset);
      if (std::isfinite(height) && height > 0.0f) params->scale = height;
    }
    if (params->createdByEngine) ++g_spawnedPillars;
    return true;
  }
};

// Tumblers fall and roll under the server's physics: their bodies (PhysicsScene.h) move them.
class CTumbler final : public CSampleObject {
 public:
  void OnPhysicsMoved() override { CPhysicsScene::OnTumblerMoved(object); }
};

// Rovers walk the arena by segment casts (Rovers.h); the server moves them.
class CRover final : public CSampleObject {};

// The player's object, moved by the player's controls (PlayerControls.h).
class CPlayer final : public CSampleObject {};

// The sample's characters (Characters.h): model instances of the character model. Their type byte
// is their bodies' collision layer: 0, so that a ragdoll meets the arena's world models (layer 1
// collides with layers 0 and 7 only); their trackers replicate. A copy mirrored from a server
// keeps the model its creation record names.
class CCharacter final : public CSampleObject {
 public:
  bool ReadCreateRecord(qv::ObjectCreateParams* params, uint32_t value) override {
    if (!CSampleObject::ReadCreateRecord(params, value)) return false;
    params->kind = kModelInstanceKind;
    params->type = kCharacterLayer;
    params->replicationFlags |= kReplicateTrackers;
    if (params->modelFile[0] == '\0') {
      static_assert(sizeof(kCharacterModel) <= sizeof(params->modelFile));
      std::memcpy(params->modelFile, kCharacterModel, sizeof(kCharacterModel));
    }
    return true;
  }

 private:
  static constexpr uint8_t kModelInstanceKind = 1;
  // Replication flag 0x1: the object's animation trackers go to clients.
  static constexpr uint32_t kReplicateTrackers = 0x1;
  static constexpr uint8_t kCharacterLayer = 0;
};

// The arena's world models: spawned from its object list and bound by name to the geometry of its
// world collision data, which gives them their box and their body.
class CWorldGeometry final : public CSampleObject {
 public:
  bool ReadCreateRecord(qv::ObjectCreateParams* params, uint32_t value) override {
    if (!CSampleObject::ReadCreateRecord(params, value)) return false;
    params->kind = kWorldModelKind;
    return true;
  }

 private:
  static constexpr uint8_t kWorldModelKind = 2;
};

template <typename T>
void Construct(qv::IGameInstance* instance) {
  new (static_cast<void*>(instance)) T();
}
template <typename T>
void Destruct(qv::IGameInstance* instance) {
  static_cast<T*>(instance)->~T();
}

qv::GameObjectClassDescriptor MakeDescriptor(const char* name, const qv::GameObjectClassDescriptor* parent,
                                             qv::GameInstanceCallback construct,
                                             qv::GameInstanceCallback destruct, uint32_t size,
                                             uint32_t flags = 0) {
  qv::GameObjectClassDescriptor d;
  d.name = name;
  d.flags = flags;
  d.parent = parent;
  d.construct = construct;
  d.destruct = destruct;
  d.instanceSize = size;
  return d;
}

const qv::GameObjectClassDescriptor g_classes[] = {
    MakeDescriptor("Drifter", nullptr, &Construct<CDrifter>, &Destruct<CDrifter>, sizeof(CDrifter)),
    MakeDescriptor("Orbiter", &g_classes[0], &Construct<COrbiter>, &Destruct<COrbiter>, sizeof(COrbiter)),
    // The arena world's object list makes its pillars and world models again with the world, so a
    // world save leaves them out and a restore does not double them.
    MakeDescriptor("Pillar", nullptr, &Construct<CPillar>, &Destruct<CPillar>, sizeof(CPillar),
                   qv::kClassFlagNotSaved),
    MakeDescriptor("Tumbler", nullptr, &Construct<CTumbler>, &Destruct<CTumbler>, sizeof(CTumbler)),
    MakeDescriptor("Rover", nullptr, &Construct<CRover>, &Destruct<CRover>, sizeof(CRover)),
    MakeDescriptor("WorldModel", nullptr, &Construct<CWorldGeometry>, &Destruct<CWorldGeometry>,
                   sizeof(CWorldGeometry), qv::kClassFlagNotSaved),
    // Drifters that ride on another object; a class of their own so a restore finds it by name.
    MakeDescriptor("Rider", &g_classes[0], &Construct<CDrifter>, &Destruct<CDrifter>, sizeof(CDrifter)),
    MakeDescriptor("Player", nullptr, &Construct<CPlayer>, &Destruct<CPlayer>, sizeof(CPlayer)),
    // The game makes its characters again (for the players that join, and its walkers), so a world
    // save leaves them out.
    MakeDescriptor("Character", nullptr, &Construct<CCharacter>, &Destruct<CCharacter>, sizeof(CCharacter),
                   qv::kClassFlagNotSaved),
};

qv::Vec3 OrbitPosition(uint32_t index, uint64_t frame) {
  const float angle = static_cast<float>(frame) * kOrbitStep + static_cast<float>(index) * 2.0943951f;
  return qv::Vec3{kOrbitRadius * std::cos(angle), 0.0f, kOrbitRadius * std::sin(angle)};
}

void CountFound(qv::CEngineObject* object, void* user) {
  auto* stats = static_cast<SampleWorldStats*>(user);
  ++stats->found;
  qv::IEngineClient* engine = EngineClient();
  if (engine != nullptr && engine->IsObjectFlag0x800(object)) ++stats->mirrored;
}

void ReportMirrored(qv::CEngineObject* object, void*) {
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr || !engine->IsObjectFlag0x800(object)) return;
  qv::Vec3 position;
  qv::Quaternion rotation;
  uint32_t flags = 0;
  if (engine->GetObjectPosition(object, &position) != 0 ||
      engine->GetObjectRotation(object, &rotation) != 0 ||
      engine->GetObjectFlags(object, kEngineSet, &flags) != 0) {
    return;
  }
  PrintObjectLine("mirror", engine->GetObjectName(object), position, rotation, flags);
}

}  // namespace

const qv::GameObjectClassDescriptor* GetSampleClasses(uint32_t* count) {
  if (count != nullptr) *count = sizeof(g_classes) / sizeof(g_classes[0]);
  return g_classes;
}

uint32_t GetLiveSampleObjects() { return g_liveObjects; }

SampleObjectState* GetSampleState(qv::IGameInstance* instance) {
  auto* sample = dynamic_cast<CSampleObject*>(instance);
  return sample != nullptr ? &sample->state : nullptr;
}

uint32_t GetSavedSampleObjects() { return g_savedObjects; }
void ResetSavedSampleObjects() { g_savedObjects = 0; }

void CollectRestoredObjects(std::vector<qv::CEngineObject*>* into) { g_restored = into; }

uint32_t GetSpawnedPillars() { return g_spawnedPillars; }

qv::CEngineObject* CSampleWorld::CreateObject(const char* className, const qv::Vec3& position) {
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr) return nullptr;
  qv::ObjectCreateParams params;
  params.objectClass = engine->FindClass(className);
  if (params.objectClass == nullptr) return nullptr;
  params.position = position;
  qv::CEngineObject* object = engine->CreateGameObject(&params);
  if (object == nullptr) return nullptr;
  ++created_;
  // A flag change is what enters an object into the quadtree, where the area queries find it.
  engine->SetObjectFlags(object, kEngineSet, kInQuadTree, kInQuadTree);
  if (observer_ != nullptr) observer_->OnSampleObjectCreated(object);
  return object;
}

bool CSampleWorld::Start() {
  for (uint32_t i = 0; i < kOrbiters; ++i) orbiters_[i] = CreateObject("Orbiter", OrbitPosition(i, 0));
  for (uint32_t i = 0; i < kDrifters; ++i) {
    drifters_[i] = CreateObject("Drifter", qv::Vec3{0.0f, 0.0f, 20.0f * static_cast<float>(i + 1)});
  }
  started_ = true;
  for (qv::CEngineObject* o : orbiters_) started_ = started_ && o != nullptr;
  for (qv::CEngineObject* o : drifters_) started_ = started_ && o != nullptr;
  return started_;
}

void CSampleWorld::Frame(uint64_t frame) {
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr || !started_) return;
  engine->UpdateObjects();

  for (uint32_t i = 0; i < kOrbiters; ++i) {
    if (orbiters_[i] != nullptr) engine->MoveObjectTo(orbiters_[i], OrbitPosition(i, frame), 0);
  }
  for (qv::CEngineObject* drifter : drifters_) {
    qv::Vec3 position;
    if (drifter == nullptr || engine->GetObjectPosition(drifter, &position) != 0) continue;
    position.x += kDriftStep;
    engine->SetObjectPosition(drifter, position);
  }

  if (frame % kRespawnFrames != 0) return;
  // Blink the orbiters, and replace the oldest drifter by a new one at the start of the line.
  for (qv::CEngineObject* orbiter : orbiters_) {
    uint32_t flags = 0;
    if (orbiter != nullptr && engine->GetObjectFlags(orbiter, kEngineSet, &flags) == 0) {
      engine->SetObjectFlags(orbiter, kEngineSet, flags ^ kVisible, kVisible);
    }
  }
  qv::CEngineObject*& oldest = drifters_[nextDrifter_];
  if (oldest != nullptr) {
    if (observer_ != nullptr) observer_->OnSampleObjectRemoving(oldest);
    if (engine->RemoveObject(oldest) == 0) ++removed_;
  }
  oldest = CreateObject("Drifter", qv::Vec3{0.0f, 0.0f, 20.0f * static_cast<float>(nextDrifter_ + 1)});
  nextDrifter_ = (nextDrifter_ + 1) % kDrifters;
}

void CSampleWorld::Stop() {
  for (qv::CEngineObject*& o : orbiters_) o = nullptr;
  for (qv::CEngineObject*& o : drifters_) o = nullptr;
  started_ = false;
}

SampleWorldStats CSampleWorld::Stats() const {
  SampleWorldStats stats;
  stats.created = created_;
  stats.removed = removed_;
  stats.countdowns = g_countdowns;
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr || !started_) return stats;
  const qv::Vec3 centre{0.0f, 0.0f, 0.0f};
  const qv::Vec3 halfSize{10000.0f, 10000.0f, 10000.0f};
  engine->FindObjectsInBox(centre, halfSize, &CountFound, &stats);
  if (orbiters_[0] != nullptr && engine->GetObjectPosition(orbiters_[0], &stats.firstOrbiter) == 0) {
    stats.havePosition = true;
  }
  return stats;
}

void CSampleWorld::ReportMirror() const {
  qv::IEngineClient* engine = EngineClient();
  if (engine == nullptr || !started_) return;
  const qv::Vec3 centre{0.0f, 0.0f, 0.0f};
  const qv::Vec3 halfSize{10000.0f, 10000.0f, 10000.0f};
  engine->FindObjectsInBox(centre, halfSize, &ReportMirrored, nullptr);
}

}  // namespace game
