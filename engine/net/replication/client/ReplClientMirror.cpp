// The local-server mirror: when the server runs in this process, its replicated objects are
// copied to client objects through the client object slots instead of through a stream.
#include "engine/net/replication/client/ReplClientInternal.h"
#include "engine/net/replication/client/ReplicationClient.h"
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
constexpr uint32_t kMirrorAppearance = 0x40;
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

}  // namespace

void ApplyMirrorFlags(IReplClientWorld& world, CEngineObject* server, CEngineObject* client, uint32_t flags) {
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
  if ((flags & kMirrorScale) != 0) world.SetObjectScale(client, server->GetScale());
  if ((flags & kMirrorAppearance) != 0) {
    client->SetColor32(server->GetColor32());
    world.NotifyChanged(client, kMirrorAppearance);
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
