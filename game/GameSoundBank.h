// The sample game's sound bank as a resource: "sound\sample.bnk", a file of the "bnk" resource type
// the sound manager registers when it starts. The request takes a locked handle; the client frame
// reads and finalises it (loading it into the sound kit); Release unlocks it, after which the
// resource manager unloads it from the kit when it purges unused resources.
//
// Threads: main thread only.
#pragma once

#include "game/GameSound.h"

namespace qv {
class IResourceMgr;
class ResourceHandle;
}  // namespace qv

namespace game {

class CGameSoundBank final : public IGameSoundBank {
 public:
  static constexpr char kBankName[] = "sound\\sample.bnk";

  // `resources` may be null: the bank can then not be asked for.
  explicit CGameSoundBank(qv::IResourceMgr* resources) : resources_(resources) {}
  ~CGameSoundBank() override { Release(); }
  CGameSoundBank(const CGameSoundBank&) = delete;
  CGameSoundBank& operator=(const CGameSoundBank&) = delete;

  bool Request() override;
  bool IsLoaded() override;
  void Release() override;

 private:
  qv::IResourceMgr* resources_;
  qv::ResourceHandle* handle_ = nullptr;
  bool loaded_ = false;
};

}  // namespace game
