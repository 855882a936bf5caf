// The sample game's arena: the world that comes from content. The server shell declares the
// arena's bundle (so every client is told to load it), requests it here, and once the bundle is
// ready creates the arena world, whose object list the engine spawns: the pillars of
// worlds\arena.objdesc, each sized by its property record. Clients mirror the arena once they
// hold the bundle too.
//
// Status changes of the bundle and the number of objects spawned are printed as "Game: ..." lines.
//
// Threads: main thread only (the engine calls the shell and the bundle listeners there).
#pragma once

#include <cstdint>

#include "engine/core/string/NameHash.h"
#include "engine/resource/bundles/BundleMgrInterface.h"
#include "engine/server/EngineServerInterface.h"
#include "game/GameObjects.h"

namespace game {

inline constexpr char kArenaBundle[] = "worlds\\arena.bndl";
inline constexpr char kArenaObjectResource[] = "worlds\\arena.objres";
// A world's id is the name hash of its object resource, which is also its bundle's key.
inline constexpr uint32_t kArenaWorldId = qv::ComputeNameHash("worlds\\arena.objres");

class CArenaWorld final : public qv::IBundleListener {
 public:
  // Declares and requests the arena bundle; false without the engine's bundle manager.
  bool Start(qv::IEngineServer* engine);
  // Releases the arena world (the engine removes its objects with it).
  void ReleaseWorld();
  // Stops listening and gives the bundle back.
  void Stop();
  bool HasWorld() const { return world_ != nullptr; }

  void OnLoadRequested(qv::IResourceBundle* bundle) override;
  void OnClosed(qv::IResourceBundle* bundle) override;
  void OnFileRead(qv::IResourceBundle* bundle) override;
  void OnReady(qv::IResourceBundle* bundle) override;

 private:
  bool IsArena(qv::IResourceBundle* bundle) const;
  void Print(const char* what, qv::IResourceBundle* bundle) const;

  qv::IEngineServer* engine_ = nullptr;
  qv::IResourceBundleMgr* bundles_ = nullptr;
  qv::IBundleRecord* record_ = nullptr;
  bool requested_ = false;
  qv::CWorld* world_ = nullptr;
};

}  // namespace game
