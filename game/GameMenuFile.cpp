/*
 * Holds one resource handle for the menu movie: Request takes it once, IsLoaded polls by acquiring
 * the data and giving it straight back, and Release unlocks it so that Request can start afresh.
 */
#include "game/GameMenuFile.h"

#include "engine/resource/core/ResourceMgrInterface.h"

namespace game {

bool CGameMenuFile::Request() {
  if (handle_ != nullptr) return true;
  if (resources_ == nullptr) return false;
  handle_ = resources_->LoadResource(CGameMenu::kMovieName);
  return handle_ != nullptr;
}

bool CGameMenuFile::IsLoaded() {
  if (loaded_ || handle_ == nullptr) return loaded_;
  if (resources_->AcquireData(handle_) != nullptr) {
    loaded_ = true;
    resources_->ReleaseData(handle_);
  }
  return loaded_;
}

void CGameMenuFile::Release() {
  if (handle_ != nullptr) resources_->UnlockResource(handle_);
  handle_ = nullptr;
  loaded_ = false;
}

}  // namespace game
