// The sample game's animation set: each shell asks the engine's resource manager
// ("IResourceMgr.Default", through its engine interface) for the animation file
// anims\sample.anim at start-up; the client frame loads and finalises it, and finalising makes
// the file's animation set in the process's animation engine ("IAnimationEngine.Default"). Once
// the set is there the shell reports it once:
//   Game: animation set anims\sample.anim on the client: 18 bones (root, pelvis, ...), 2 animations,
//   qualified ids walk 0x........ wave 0x........; the engine holds 1 animation set
// Client and server share the process's one animation engine and one resource handle per name, so
// the second request finds the same set (and the engine still holds one set). A file that never
// loads is reported as such when the shell ends.
//
// The set is read through the engine's virtual operations and the set's inline accessors only: the
// game module links none of the animation engine.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "game/GameResourceFile.h"

namespace qv {
class IResourceMgr;
}  // namespace qv

namespace game {

class CGameAnimationSet {
 public:
  static constexpr char kFileName[] = "anims\\sample.anim";

  // side names the shell in the report ("client", "server"); resources may be null (nothing is
  // asked for then).
  void Start(qv::IResourceMgr* resources, const char* side);
  // Reports the set once it is there.
  void Frame();
  // Reports a file that never loaded, then gives the file back.
  void End();

 private:
  void Report();

  std::unique_ptr<CGameResourceFile> file_;
  const char* side_ = "";
  bool reported_ = false;
};

}  // namespace game
