// The local-server mirror: when the server runs in this process, its replicated objects are
// copied to client objects through the client object slots instead of through a stream.
#include "engine/core/string/Strings.h"
#include "engine/net/replication/client/ReplClientInternal.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

namespace {

constexpr uint32_t kMirrorInitial = 0x1;
constexpr uint32_t kMirrorPositionFlags = 0x202;
constexpr uint32_t kMirrorRotationFlags = 0x404;
constexpr uint32_t kMirrorPositionPlacement = 0x201;
constexpr uint32_t kMirrorRotationPlacement = 0x601;
constexpr uint32_t kMirrorFlagWords = 0x8;
constexpr uint32_t kMirrorScale = 0x10;
constexpr uint32_t kMirrorTrackers = 0x20;
constexpr uint32_t kMirrorAppearance = 0x40;
constexpr uint32_t kMirrorModelFile = 0x800;
constexpr uint32_t kMirrorTrackersComplete = 0x1000;
constexpr uint32_t kMirrorExtents = 0x2000;
constexpr uint32_t kMirrorUserValue = 0x4000;
constexpr uint32_t kMirrorGameData = 0x100000;
constexpr uint32_t kMirrorEverything = 0xFFFFFFFF;
constexpr uint32_t kReplicatedFlagMask = 0x3EFF;

// An object is ready for the client when it has no slot or its slot already has a client object.
bool ExistsOnClient(void* user, CEngineObject* object) {
  const auto* slots = static_cast<const ClientObjectSlots*>(user);
  const uint16_t slot = slots->GetObjectSlot(object);
  return slot == kNoClientSlot || slots->Get(slot, false) != nullptr;
}

bool HasModelLayer(uint8_t kind) { return kind == kObjectKindModelInstance || kind == kObjectKindWorldModel; }

// The server instance's trackers, taken as its replication sends them (main tracker first, only
// the sendable ones), through the client's own tracker list.
void ApplyMirrorTrackers(IReplClientWorld& world, CEngineObject* client, const ReplServerModelState& model,
                         bool initial) {
  const std::vector<TrackerRecord> records = MakeTrackerRecords(model.trackers);
  std::vector<ReplTrackerState> trackers;
  ToReplTrackerStates(records, trackers);
  // The server's own list always fits an instance; a refusal would leave the mirror as it was.
  (void)world.ApplyTrackers(client, trackers.data(), static_cast<uint32_t>(trackers.size()), initial);
}

}  // namespace

void ApplyMirrorFlags(IReplClientWorld& world, CEngineObject* server, CEngineObject* client, uint32_t flags) {
  const uint8_t kind = server->GetKind();
  const bool initial = (flags & kMirrorInitial) != 0;
  const bool modelInstance = kind == kObjectKindModelInstance && client->GetKind() == kObjectKindModelInstance;
  // A server tells a tracker or physics-state change of a model instance with 0x20; a new model
  // drops trackers and states on both sides, so the server's are taken again after one.
  const bool wantTrackers =
      modelInstance && (flags & (kMirrorTrackers | kMirrorTrackersComplete | kMirrorModelFile)) != 0;
  ReplServerModelState model;
  const bool hasModel =
      HasModelLayer(kind) && kind == client->GetKind() &&
      (flags & (kMirrorScale | kMirrorAppearance | kMirrorModelFile | kMirrorTrackers | kMirrorTrackersComplete)) !=
          0 &&
      world.ReadServerModel(server, wantTrackers, &model);

  if ((flags & (kMirrorPositionFlags | kMirrorInitial)) != 0) {
    world.SetObjectPosition(client, server->GetPosition(), (flags & kMirrorPositionPlacement) != 0);
  }
  if ((flags & (kMirrorRotationFlags | kMirrorInitial)) != 0) {
    world.SetObjectRotation(client, server->GetRotation(), (flags & kMirrorRotationPlacement) != 0);
  }
  if ((flags & kMirrorFlagWords) != 0) {
    client->SetFlags((server->GetEngineFlags() & kReplicatedFlagMask) |
                     (client->GetEngineFlags() & ~kReplicatedFlagMask));
    client->SetUserFlags(server->GetUserFlags());
  }
  if ((flags & kMirrorScale) != 0) {
    world.SetObjectScale(client, server->GetScale());
    if (hasModel && modelInstance) world.SetPhysicsState(client, model.physicsState);
  }
  if ((flags & kMirrorAppearance) != 0) {
    client->SetColor32(server->GetColor32());
    world.NotifyChanged(client, kMirrorAppearance);
    if (hasModel) {
      world.SetRenderVariant(client, model.renderVariant);
      world.NotifyChanged(client, kMirrorAppearance);
    }
  }
  // A creation is made with the server's model already.
  if ((flags & kMirrorModelFile) != 0 && !initial && hasModel && modelInstance && model.modelFile != nullptr &&
      *model.modelFile != '\0') {
    world.SetModelFile(client, model.modelFile);
  }
  if (hasModel && wantTrackers) {
    ApplyMirrorTrackers(world, client, model, initial);
    world.SetPhysicsState(client, model.physicsState);
  }
  if ((flags & kMirrorExtents) != 0) client->SetExtents(server->GetHalfExtents());
  if ((flags & kMirrorUserValue) != 0) client->SetUserFlag(server->GetUserValue());
  if ((flags & kMirrorGameData) != 0 && client->gameInstance != nullptr) world.CopyGameData(server, client);
}

void CObjectReplClient::ApplyPendingObjects() {
  bool again = true;
  while (again) {
    bool created = false;
    bool waiting = false;
    const uint32_t count = slots_.GetSlotCount();
    for (uint32_t i = 0; i < count; ++i) {
      const auto index = static_cast<uint16_t>(i);
      const ClientObjectSlots::Entry* entry = slots_.GetEntry(index);
      CEngineObject* server = entry->first;
      CEngineObject* client = entry->second;
      if (server != nullptr && client == nullptr) {
        if (server->gameInstance != nullptr &&
            !world_.IsServerObjectReady(server, &ExistsOnClient, &slots_)) {
          waiting = true;
          continue;
        }
        CWorld* serverWorld = server->GetWorld();
        CWorld* world = serverWorld != nullptr ? world_.FindWorldById(serverWorld->GetWorldId()) : nullptr;
        if (world == nullptr) {
          // The client has not got the object's world yet: try again next frame.
          continue;
        }
        ObjectCreateParams params;
        params.kind = server->GetKind();
        params.world = world;
        params.position = server->GetPosition();
        params.rotation = server->GetRotation();
        params.scale = server->GetScale();
        params.engineFlags = server->GetEngineFlags() & kReplicatedFlagMask;
        params.objectName = server->name;
        // The kind's set-up binds the server's model at once rather than the fallback first.
        ReplServerModelState model;
        if (params.kind == kObjectKindModelInstance && world_.ReadServerModel(server, false, &model) &&
            model.modelFile != nullptr && StrLen(model.modelFile) < sizeof(params.modelFile)) {
          StrCopy(params.modelFile, model.modelFile, sizeof(params.modelFile));
        }
        IGameInstance* instance = world_.CreateMirrorInstance(server);
        client = world_.CreateObject(params, instance, 0xFFFF, false, false);
        if (client == nullptr) continue;
        slots_.SetSecondary(index, client);
        ApplyMirrorFlags(world_, server, client, kMirrorEverything);
        slots_.ClearFlags(index);
        client->AddState(kObjectStateTold);
        created = true;
      } else if (server != nullptr && client != nullptr) {
        if (entry->flags != 0) {
          const uint32_t flags = entry->flags;
          slots_.ClearFlags(index);
          ApplyMirrorFlags(world_, server, client, flags);
        }
      } else if (client != nullptr) {
        slots_.ClearSecondary(index);
        world_.RemoveObject(client);
      }
    }
    again = created && waiting;
  }
}

}  // namespace qv
