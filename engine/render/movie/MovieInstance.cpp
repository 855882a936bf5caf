#include "engine/render/movie/MovieInstance.h"

#include "engine/render/dynamic/PostToRenderThread.h"
#include "engine/render/movie/ZTMovieMgr.h"

namespace qv {

CMovieInstance::CMovieInstance(CZTMovieMgr& manager, ResourceHandleRef handle, uint32_t flags)
    : manager_(manager), handle_(std::move(handle)), player_(new CMoviePlayer(flags)) {
  player_->AddRef();  // released on the render thread at the final release
  player_->AddRef();  // released by the final release itself
}

void CMovieInstance::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The render thread's reference goes after every command already posted for the player, so the
  // player (and its decoder and textures) dies there.
  if (!RunOnRenderThread(player_, &CMoviePlayer::ReleaseOnRenderThread)) player_->Release();
  manager_.Unlink(this);
  player_->Release();
  handle_->Unlock();
  handle_.Reset();
  delete this;
}

bool CMovieInstance::TryAddRef() {
  int32_t count = refs_.load(std::memory_order_relaxed);
  while (count > 0) {
    if (refs_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

void CMovieInstance::OpenPlayerPosted() {
  manager_.OpenPlayerFromSource(*this);
  Release();
}

}  // namespace qv
