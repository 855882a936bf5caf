// A server shell that does nothing: tests derive from it and override only the calls they watch.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/ServerShell.h"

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

}  // namespace qv::test
