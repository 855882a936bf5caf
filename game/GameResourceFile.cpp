/*
 * Holds at most one handle for its file, from Request to Release, and acquires the data only long
 * enough to test it.
 */
#include "game/GameResourceFile.h"

#include <utility>

#include "engine/resource/core/ResourceMgrInterface.h"

namespace game {

bool CGameResourceFile::Request() {
  if (handle_ != nullptr) return true;
  if (resources_ == nullptr) return false;
  handle_ = resources_->LoadResource(name_);
  return handle_ != nullptr;
}

bool CGameResourceFile::IsLoaded() {
  if (loaded_ || handle_ == nullptr) return loaded_;
  if (void* data = resources_->AcquireData(handle_)) {
    // A refusal is not remembered: the check runs again at the next call, while a success stands
    // until Release.
    loaded_ = !check_ || check_(data);
    resources_->ReleaseData(handle_);
  }
  return loaded_;
}

void CGameResourceFile::Release() {
  if (handle_ != nullptr) resources_->UnlockResource(handle_);
  handle_ = nullptr;
  loaded_ = false;
}

}  // namespace game
