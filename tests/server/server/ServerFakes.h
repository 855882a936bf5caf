// A server shell that counts what the engine server asks of it, and its source.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/ServerShell.h"
#include "engine/server/EngineServer.h"
#include "engine/world/classes/ObjectClasses.h"
#include "tests/server/StubServerShell.h"

namespace qv::test {

class CountingServerShell final : public StubServerShell {
 public:
  uint32_t OnInit() override { return initAnswer; }
  void OnTerm() override { ++terms; }
  void OnLoadWorld() override { ++loads; }
  void OnUnloadWorld() override { ++unloads; }
  void OnWorldRunning() override { ++runs; }
  void UpdatePaused() override { ++pausedUpdates; }
  void Update() override { ++updates; }
  // Hands out the stored pointer without copying, so a test that sets descriptors must keep that
  // array alive while the receiver reads it. By default the answer is null with a count of zero.
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = descriptors;
    *count = descriptorCount;
  }

  uint32_t initAnswer = 0;
  int terms = 0, loads = 0, unloads = 0, runs = 0, pausedUpdates = 0, updates = 0;
  const GameObjectClassDescriptor* descriptors = nullptr;
  uint32_t descriptorCount = 0;
};

class ShellSource final : public IServerShellSource {
 public:
  // Lends the address of the member shell, so a repeated call returns the same object with its
  // counters carried over. The receiver owns nothing, which is why DestroyServerShell just counts.
  IServerShell* CreateServerShell(void*) override { return makeShell ? &shell : nullptr; }
  void DestroyServerShell() override { ++destroyed; }

  CountingServerShell shell;
  bool makeShell = true;
  int destroyed = 0;
};

}  // namespace qv::test
