// A content file the sample game asks the engine's resource manager for (the menu movie, the sound
// bank): the request takes a locked handle; the client frame reads and finalises it; Release
// unlocks it, after which the resource manager may unload it when it purges unused resources.
//
// Threads: main thread only.
#pragma once

#include <functional>

namespace qv {
class IResourceMgr;
class ResourceHandle;
}  // namespace qv

namespace game {

// How the game's parts see such a file (CGameResourceFile in the game; fakes in tests).
class IGameResourceFile {
 public:
  virtual ~IGameResourceFile() = default;
  // Asks for the file; false when it cannot even be asked for.
  virtual bool Request() = 0;
  // The file is loaded and its finalised data is usable.
  virtual bool IsLoaded() = 0;
  // Gives the file back (nothing when it was never asked for).
  virtual void Release() = 0;
};

class CGameResourceFile final : public IGameResourceFile {
 public:
  // Whether finalised data counts as loaded (a type may finalise a refused file to data that
  // says so); null: any data does.
  using DataCheck = std::function<bool(const void* data)>;

  // `resources` may be null: the file can then not be asked for. `name` must outlive this.
  CGameResourceFile(qv::IResourceMgr* resources, const char* name, DataCheck check = nullptr)
      : resources_(resources), name_(name), check_(std::move(check)) {}
  ~CGameResourceFile() override { Release(); }
  CGameResourceFile(const CGameResourceFile&) = delete;
  CGameResourceFile& operator=(const CGameResourceFile&) = delete;

  bool Request() override;
  bool IsLoaded() override;
  void Release() override;

 private:
  qv::IResourceMgr* resources_;
  const char* name_;
  DataCheck check_;
  qv::ResourceHandle* handle_ = nullptr;
  bool loaded_ = false;
};

}  // namespace game
