// CMovieInstance: one open movie: its "vid" resource handle (locked while the movie lives, so
// the resource stays loaded) and its player, linked in the manager's ring of open movies in the
// order they were opened.
//
// Threads: counted from any thread; the final release posts the release of one player reference
// to the render thread, unlinks the movie and drops the other, so the player dies on the render
// thread after every command already posted for it. GetPlaneTexture: render thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/render/movie/MoviePlayer.h"
#include "engine/render/params/TextureSources.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CZTMovieMgr;

class CMovieInstance final : public IRenderMovie {
 public:
  CMovieInstance(CZTMovieMgr& manager, ResourceHandleRef handle, uint32_t flags);
  CMovieInstance(const CMovieInstance&) = delete;
  CMovieInstance& operator=(const CMovieInstance&) = delete;

  void AddRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() override;
  // A reference unless the count already reached zero: a movie whose final release has begun
  // stays in the ring until it unlinks itself, and must not be handed out again (ring walks).
  bool TryAddRef();
  IDeviceTexture* GetPlaneTexture(uint32_t plane) override { return player_->GetPlaneTexture(plane); }

  CMoviePlayer* GetPlayer() const { return player_; }
  ResourceHandle* GetHandle() const { return handle_.Get(); }
  int32_t GetRefCount() const { return refs_.load(std::memory_order_relaxed); }

  // Render thread: opens the player from the resource's data when it is there (posted by
  // OpenMovie with a reference to the movie, which it gives back).
  void OpenPlayerPosted();

  // The manager's ring.
  CMovieInstance* next = nullptr;
  CMovieInstance* prev = nullptr;

 private:
  ~CMovieInstance() = default;

  CZTMovieMgr& manager_;
  std::atomic<int32_t> refs_{0};
  ResourceHandleRef handle_;
  CMoviePlayer* player_;
};

}  // namespace qv
