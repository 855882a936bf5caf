/*
 * Holds at most one resource handle on the game's sound bank and polls it until the finalised data
 * shows a non-zero bank id, which then stays noted until release.
 */
#include "game/GameSoundBank.h"

#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/sound/manager/SoundMgrInterface.h"

namespace game {

bool CGameSoundBank::Request() {
  if (handle_ != nullptr) return true;
  if (resources_ == nullptr) return false;
  handle_ = resources_->LoadResource(kBankName);
  return handle_ != nullptr;
}

bool CGameSoundBank::IsLoaded() {
  if (loaded_ || handle_ == nullptr) return loaded_;
  // A bank the kit refused finalises to no data: it stays "not loaded".
  if (void* data = resources_->AcquireData(handle_)) {
    loaded_ = static_cast<const qv::SoundBankResource*>(data)->bankId != 0;
    resources_->ReleaseData(handle_);
  }
  return loaded_;
}

void CGameSoundBank::Release() {
  // A handle can only have come from resources_, so no null check is needed here.
  if (handle_ != nullptr) resources_->UnlockResource(handle_);
  handle_ = nullptr;
  loaded_ = false;
}

}  // namespace game
