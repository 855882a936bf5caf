// CZTMovieMgr: the movie manager registered as "IRenderMovieMgr.Default" (class name
// "CZTMovieMgr"). It keeps the ring of open movies under one lock, opens each movie's player on
// the render thread once the movie's "vid" resource is there (every open posts the player's open,
// which finds the data when it is there; else the resource's arrival opens it: the manager
// listens to the "vid" type), and posts playback controls to the render thread with a reference
// to the player.
//
// Contract
// - OpenMovie runs on the game thread or on the render thread (shader parameters); the player's
//   open always runs on the render thread (RunOnRenderThread), never on the game thread.
//   OpenMoviePlayer likewise: at once on the render thread, posted from any other.
// - Every walk of the ring (find, restart all, volume all, the per-frame update, a resource that
//   arrived) holds the list lock, so it sees the movies in the order they opened. Device loss
//   reaches every live player (also one a texture user holds past its movie), under the lock too.
// - Beyond IRenderMovieMgr: UpdateOpenMovies (MovieUpdate.h) walks the ring and the device-loss
//   handlers the live players; SetResourceSource lets tests stand in for the resource manager.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/render/movie/MovieResource.h"
#include "engine/render/movie/RenderMovieMgr.h"

namespace qv {

class CMovieInstance;
class CMoviePlayer;
class ResourceHandle;

// Where a movie's resource data comes from: the resource manager's handle unless a test says.
class IMovieResourceSource {
 public:
  // The loaded resource of the handle with a use taken (give it back with ReleaseData), or null
  // while it is not there (its load is then requested).
  virtual const CMovieResource* AcquireData(ResourceHandle* handle) = 0;
  virtual void ReleaseData(ResourceHandle* handle) = 0;

 protected:
  ~IMovieResourceSource() = default;
};

class CZTMovieMgr final : public IRenderMovieMgr, private IMovieResourceListener {
 public:
  CZTMovieMgr();
  ~CZTMovieMgr() override;
  CZTMovieMgr(const CZTMovieMgr&) = delete;
  CZTMovieMgr& operator=(const CZTMovieMgr&) = delete;

  const char* GetClassName() const override { return "CZTMovieMgr"; }
  void InitSound() override;
  IRenderMovie* OpenMovie(const char* name, uint32_t flags) override;
  IRenderMovie* FindMovie(const char* name) override;
  int GetMovieSize(IRenderMovie* movie, MovieDimensions* size, MovieDimensions* bufferSize) override;
  uint32_t GetMoviePositionMs(IRenderMovie* movie) override;
  void PauseMovie(IRenderMovie* movie, uint8_t on) override;
  void RestartMovie(IRenderMovie* movie) override;
  bool IsMovieFinished(IRenderMovie* movie) override;
  void SetMovieVolume(IRenderMovie* movie, float volume) override;
  void RestartAllMovies() override;
  void SetAllMoviesVolume(float volume) override;
  IRenderMoviePlayer* OpenMoviePlayer(const char* name, uint32_t flags) override;
  IRenderMoviePlayer* GetMoviePlayer(IRenderMovie* movie) override;

  // Render thread: every open movie's frame turn.
  void UpdateOpenMovies();
  // Device loss (main thread while the render thread idles): the default-pool textures of every
  // live player (ForEachMoviePlayer) go, and come back after the reset with the current frame.
  void ReleaseDeviceTextures();
  void RestoreDeviceTextures();

  // Null puts the resource manager back. Main thread, while no movie is open.
  void SetResourceSource(IMovieResourceSource* source);
  IMovieResourceSource& GetResourceSource();
  // The ring (CMovieInstance links and unlinks itself).
  void Link(CMovieInstance* movie);
  void Unlink(CMovieInstance* movie);
  // Render thread: opens the movie's player from its resource data when it is there.
  void OpenPlayerFromSource(CMovieInstance& movie);

  // Makes this the listener of the "vid" type (the registered manager does so while it lives).
  void Listen();

 private:
  // The players of the open movies, each with `refsEach` references added, taken under the lock.
  std::vector<CMoviePlayer*> TakeOpenPlayers(size_t refsEach);
  void OnMovieResourceLoaded(const CMovieResource& resource) override;
  void OnMovieResourceUnloaded(const CMovieResource& /*resource*/) override {}
  CMovieInstance* NewMovie(const char* name, uint32_t flags);

  std::recursive_mutex lock_;
  CMovieInstance* first_ = nullptr;
  CMovieInstance* last_ = nullptr;
  IMovieResourceSource* source_ = nullptr;
  bool listening_ = false;
};

// The process's registered manager.
CZTMovieMgr& GetMovieMgr();

}  // namespace qv
