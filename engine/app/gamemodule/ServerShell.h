// The server side of the game module: the server shell the engine server drives. The module
// implements it; the engine calls it by slot, so the order of the operations below is part of
// the contract and must not change.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/ShellTypes.h"

namespace qv {

class IServerShell {
 protected:
  // The first entry; the engine never destroys a shell itself ("DestroyServerShell" does).
  virtual ~IServerShell() = default;

 public:
  // Inside a server-side scope at the server's start: non-zero fails the start.
  virtual uint32_t OnInit() = 0;
  virtual void OnTerm() = 0;
  // The server became the current side.
  virtual void OnActivated() = 0;
  virtual void OnClientAdded(CClientLink* client) = 0;
  virtual void OnClientRemoved(CClientLink* client) = 0;
  virtual void OnLoadWorld() = 0;
  virtual void OnUnloadWorld() = 0;
  virtual void OnWorldRunning() = 0;
  virtual void OnClientEnterWorld(PlayerEntry* player) = 0;
  virtual void OnClientExitWorld(PlayerEntry* player) = 0;
  // Each server frame while paused / while running.
  virtual void UpdatePaused() = 0;
  virtual void Update() = 0;
  // player is null for a message that names no player.
  virtual void OnClientMessage(CClientLink* client, PlayerEntry* player, CNetMessageRead* message) = 0;
  // A message the game sent to its own server shell through the engine.
  virtual void OnEngineMessage(CClientLink* client, CNetMessageRead* message) = 0;
  // As IClientShell::GetObjectClasses.
  virtual void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) = 0;
  // The module's part of a world save, and of its restore.
  virtual void OnSaveWorld(CNetMessageWrite* message) = 0;
  virtual void OnRestoreWorld(CNetMessageRead* message) = 0;
};

}  // namespace qv
