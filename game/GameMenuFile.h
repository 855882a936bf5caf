// The menu movie as a resource: "ui\menu.gfx", a file of the "gfx" resource type the
// user-interface manager registers when it starts. The request takes a locked handle; the client
// frame reads and finalises it; the manager's loader reads the movie only while it is loaded and
// locked. Release unlocks it.
//
// Threads: main thread only.
#pragma once

#include "game/GameMenu.h"

namespace qv {
class IResourceMgr;
class ResourceHandle;
}  // namespace qv

namespace game {

class CGameMenuFile final : public IGameMenuFile {
 public:
  // `resources` may be null: the file can then not be asked for.
  explicit CGameMenuFile(qv::IResourceMgr* resources) : resources_(resources) {}
  ~CGameMenuFile() override { Release(); }
  CGameMenuFile(const CGameMenuFile&) = delete;
  CGameMenuFile& operator=(const CGameMenuFile&) = delete;

  bool Request() override;
  bool IsLoaded() override;
  void Release() override;

 private:
  qv::IResourceMgr* resources_;
  qv::ResourceHandle* handle_ = nullptr;
  bool loaded_ = false;
};

}  // namespace game
