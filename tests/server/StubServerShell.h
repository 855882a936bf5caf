// A server shell that does nothing: tests derive from it and override only the calls they watch.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/server/EngineServerInterface.h"

namespace qv::test {

class StubServerShell : public IServerShell {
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
    if (classes != nullptr) *classes = nullptr;
    if (count != nullptr) *count = 0;
  }
  void OnSaveWorld(CNetMessageWrite*) override {}
  void OnRestoreWorld(CNetMessageRead*) override {}
};

// Lets every joining client into the world at once, as a game's shell does.
class AdmittingServerShell : public StubServerShell {
 public:
  void OnClientAdded(CClientLink* client) override {
    TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
    if (engine) engine.GetInterface()->AdmitClient(client);
  }
};

}  // namespace qv::test
