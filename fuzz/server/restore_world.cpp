// RestoreWorld on arbitrary bytes, into one long-lived server whose main world is emptied after
// every input (a world the save names that the server does not hold passes its objects over).
// Properties: no crash, overrun or leak; the answer is one of the restore's results; a refused
// save makes no object; every attachment a restore made joins two live objects and its child
// carries the attached bit, and an object carrying that bit is the child of exactly one
// attachment; a restored world saves again without a stream error, and that save restores with 0.
// Model instances bind "walker.mdl" or the engine's fallback (fuzz/common/FuzzModelMount.h), so
// their saved trackers are restored: each holds at most 32 trackers, the built-in one (255) first,
// with a finite rate and weight, and its pose evaluates.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/physics/system/PhysicsSystem.h"
#include "engine/server/EngineServer.h"
#include "engine/server/WorldSave.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/side/SideServices.h"
#include "fuzz/common/FuzzCheck.h"
#include "fuzz/common/FuzzModelMount.h"

using namespace qv;

namespace {

using qv::fuzz::Check;

// Reads what it is handed, as a game would.
class Instance final : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}
  void OnRestoreWorld(CNetMessageRead* message, float) override {
    message->ReadBits(32);
    message->ReadObject();
  }
};

GameObjectClassDescriptor Describe(const char* name, uint32_t flags) {
  GameObjectClassDescriptor d;
  d.name = name;
  d.flags = flags;
  d.construct = [](IGameInstance* i) { new (static_cast<void*>(i)) Instance(); };
  d.destruct = [](IGameInstance* i) { static_cast<Instance*>(i)->~Instance(); };
  d.instanceSize = sizeof(Instance);
  return d;
}

const GameObjectClassDescriptor kClasses[] = {Describe("Thing", 0), Describe("Ghost", kClassFlagNotSaved)};

class Shell final : public IServerShell {
 public:
  uint32_t OnInit() override { return 0; }
  void OnTerm() override {}
  void OnActivated() override {}
  void OnClientAdded(CClientLink*) override {}
  void OnClientRemoved(CClientLink*) override {}
  void OnLoadWorld() override {}
  void OnUnloadWorld() override {}
  void OnWorldRunning() override {}
  void OnClientEnterWorld(PlayerEntry*) override {}
  void OnClientExitWorld(PlayerEntry*) override {}
  void UpdatePaused() override {}
  void Update() override {}
  void OnClientMessage(CClientLink*, PlayerEntry*, CNetMessageRead*) override {}
  void OnEngineMessage(CClientLink*, CNetMessageRead*) override {}
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = kClasses;
    *count = 2;
  }
  void OnSaveWorld(CNetMessageWrite*) override {}
  void OnRestoreWorld(CNetMessageRead* message) override { message->ReadBits(32); }
};

class Source final : public IServerShellSource {
 public:
  IServerShell* CreateServerShell(void*) override { return &shell; }
  void DestroyServerShell() override {}
  Shell shell;
};

CZTServer& Server() {
  static Source source;
  static CZTServer* server = [] {
    CPhysicsSystem::Get().Init();
    qv::fuzz::MountFuzzModels();
    auto* made = new CZTServer(&source);
    Check(made->Start(nullptr));
    Check(made->LoadWorld("fuzz.wld", 0) == 0);
    return made;
  }();
  return *server;
}

int32_t Restore(CZTServer& server, const uint8_t* data, size_t size) {
  StreamInPtr in(CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  CServerSideScope scope;
  return RestoreWorld(server, *in, 0);
}

void Empty(CZTServer& server) {
  CServerSideScope scope;
  CObjectMgr& objects = *server.GetObjectMgr();
  objects.DeleteWorldObjects(server.GetMainWorld());
  objects.Update();
  Check(server.GetMainWorld()->IsObjectListEmpty());
}

void CheckAttachments(CZTServer& server) {
  CWorld* world = server.GetMainWorld();
  std::vector<const CEngineObject*> children;
  for (CEngineObject* o = world->NextObject(nullptr); o != nullptr; o = world->NextObject(o)) {
    for (const ObjectAttachment* a = o->attachments; a != nullptr; a = a->next) {
      const CEngineObject* child = server.FindObjectByIndex(a->childId);
      Check(child != nullptr && child != o && child->HasState(kObjectStateAttached));
      children.push_back(child);
    }
  }
  for (CEngineObject* o = world->NextObject(nullptr); o != nullptr; o = world->NextObject(o)) {
    if (!o->HasState(kObjectStateAttached)) continue;
    size_t named = 0;
    for (const CEngineObject* c : children) named += c == o ? 1 : 0;
    Check(named == 1);
  }
}

void CheckModelInstances(CZTServer& server) {
  CWorld* world = server.GetMainWorld();
  for (CEngineObject* o = world->NextObject(nullptr); o != nullptr; o = world->NextObject(o)) {
    if (o->GetKind() != kObjectKindModelInstance) continue;
    CServerSideScope scope;
    fuzz::CheckModelInstance(static_cast<CModelInstance&>(*o));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  CZTServer& server = Server();
  const int32_t result = Restore(server, data, size);
  Check(result == kRestoreOk || result == kRestoreTimersUnreadable || result == kRestoreWrongTag ||
        result == kRestoreMalformed);
  CheckAttachments(server);
  CheckModelInstances(server);
  // Whatever the timer section held, the server keeps a game timer for its frames.
  Check(server.GetGameTimer() != nullptr);
  // A refused save changes nothing (the server's world was empty before it). An object the server
  // could not make is passed over while the rest comes back (that answer shares its value with
  // unreadable timers, so neither is checked here).
  if (result != kRestoreOk && result != kRestoreCreateFailed) Check(server.GetMainWorld()->IsObjectListEmpty());
  if (result == kRestoreOk) {
    std::vector<uint8_t> again(size + (1u << 16));
    size_t written = 0;
    {
      CServerSideScope scope;
      CMemoryStreamOut out(again.data(), again.size());
      SaveWorld(server, out, 0);
      Check(!out.HasError());
      written = out.Tell();
    }
    Empty(server);
    Check(Restore(server, again.data(), written) == kRestoreOk);
  }
  Empty(server);
  return 0;
}
