#include "engine/render/movie/ZTMovieMgr.h"

#include <cassert>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/render/dynamic/PostToRenderThread.h"
#include "engine/render/movie/MovieInstance.h"
#include "engine/render/movie/MovieSound.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {
namespace {

// The resource manager's side: the handle's data, a use taken while the player opens.
class CHandleResourceSource final : public IMovieResourceSource {
 public:
  const CMovieResource* AcquireData(ResourceHandle* handle) override {
    return static_cast<const CMovieResource*>(handle->AcquireData());
  }
  void ReleaseData(ResourceHandle* handle) override { handle->ReleaseData(); }
};

CHandleResourceSource g_handleSource;

CMovieInstance* AsInstance(IRenderMovie* movie) { return static_cast<CMovieInstance*>(movie); }

uint32_t VolumeToDecoder(float volume) {
  // Outside 0..1 (and NaN) is clamped: the decoder's range is 0..32768.
  if (!(volume > 0.0f)) return 0;
  if (volume >= 1.0f) return 32768;
  return static_cast<uint32_t>(volume * 32768.0f);
}

// Posted controls: each carries a reference to the player, given back after the call.
void PostPlayerPause(CMoviePlayer* player, bool on) {
  player->AddRef();
  if (!RunOnRenderThread(player, &CMoviePlayer::PauseAndRelease, on)) player->Release();
}

}  // namespace

CZTMovieMgr::CZTMovieMgr() = default;

CZTMovieMgr::~CZTMovieMgr() {
  if (listening_) SetMovieResourceListener(nullptr);
}

void CZTMovieMgr::Listen() {
  SetMovieResourceListener(this);
  listening_ = true;
}

void CZTMovieMgr::SetResourceSource(IMovieResourceSource* source) { source_ = source; }

IMovieResourceSource& CZTMovieMgr::GetResourceSource() {
  return source_ != nullptr ? *source_ : static_cast<IMovieResourceSource&>(g_handleSource);
}

void CZTMovieMgr::InitSound() { ApplyMovieSoundSetup(); }

void CZTMovieMgr::Link(CMovieInstance* movie) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  movie->prev = last_;
  movie->next = nullptr;
  if (last_ != nullptr) {
    last_->next = movie;
  } else {
    first_ = movie;
  }
  last_ = movie;
}

void CZTMovieMgr::Unlink(CMovieInstance* movie) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (movie->prev != nullptr) {
    movie->prev->next = movie->next;
  } else if (first_ == movie) {
    first_ = movie->next;
  }
  if (movie->next != nullptr) {
    movie->next->prev = movie->prev;
  } else if (last_ == movie) {
    last_ = movie->prev;
  }
  movie->next = movie->prev = nullptr;
}

CMovieInstance* CZTMovieMgr::NewMovie(const char* name, uint32_t flags) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  ResourceHandleRef handle;
  if (!GetResourceHandle(name, handle)) return nullptr;
  auto* movie = new CMovieInstance(*this, std::move(handle), flags);
  movie->AddRef();  // the caller's
  Link(movie);
  // The lock keeps the resource loaded while the movie lives, and asks for the load when it is
  // not there; the player opens from the data then (OnMovieResourceLoaded).
  movie->GetHandle()->LockAndQueue();
  // The open is posted even when the data is not there yet: the render thread finalises
  // resources, and between a resource's Finalize (whose ring walk came before this movie was
  // linked) and its data reaching the handle, the handle does not answer loaded. Behind that
  // finalisation on the render thread, the posted open finds the data; before it, the walk finds
  // the movie.
  movie->AddRef();  // the posted open's
  if (!RunOnRenderThread(movie, &CMovieInstance::OpenPlayerPosted)) movie->Release();
  return movie;
}

IRenderMovie* CZTMovieMgr::OpenMovie(const char* name, uint32_t flags) { return NewMovie(name, flags); }

void CZTMovieMgr::OpenPlayerFromSource(CMovieInstance& movie) {
  IMovieResourceSource& source = GetResourceSource();
  const CMovieResource* resource = source.AcquireData(movie.GetHandle());
  if (resource == nullptr) return;
  if (!movie.GetPlayer()->HasHandle()) movie.GetPlayer()->Open(*resource, movie.GetHandle()->GetName());
  source.ReleaseData(movie.GetHandle());
}

void CZTMovieMgr::OnMovieResourceLoaded(const CMovieResource& resource) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (CMovieInstance* movie = first_; movie != nullptr; movie = movie->next) {
    if (movie->GetHandle()->GetNameHash() == resource.nameHash) {
      movie->GetPlayer()->Open(resource, movie->GetHandle()->GetName());
    }
  }
}

IRenderMovie* CZTMovieMgr::FindMovie(const char* name) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (CMovieInstance* movie = first_; movie != nullptr; movie = movie->next) {
    // A movie whose last reference is going (on another thread) is still linked: skip it.
    if (StrICompare(movie->GetHandle()->GetName(), name) == 0 && movie->TryAddRef()) return movie;
  }
  return nullptr;
}

int CZTMovieMgr::GetMovieSize(IRenderMovie* movie, MovieDimensions* size, MovieDimensions* bufferSize) {
  if (movie == nullptr || !AsInstance(movie)->GetPlayer()->HasHandle()) return 1;
  const CMoviePlayer* player = AsInstance(movie)->GetPlayer();
  if (size != nullptr) player->GetSize(*size);
  if (bufferSize != nullptr) player->GetBufferSize(*bufferSize);
  return 0;
}

uint32_t CZTMovieMgr::GetMoviePositionMs(IRenderMovie* movie) {
  if (movie == nullptr || !AsInstance(movie)->GetPlayer()->HasHandle()) return 0;
  return AsInstance(movie)->GetPlayer()->GetPositionMs();
}

void CZTMovieMgr::PauseMovie(IRenderMovie* movie, uint8_t on) {
  if (movie != nullptr) PostPlayerPause(AsInstance(movie)->GetPlayer(), on != 0);
}

void CZTMovieMgr::RestartMovie(IRenderMovie* movie) {
  if (movie == nullptr) return;
  CMoviePlayer* player = AsInstance(movie)->GetPlayer();
  player->AddRef();
  if (!RunOnRenderThread(player, &CMoviePlayer::RestartAndRelease)) player->Release();
}

bool CZTMovieMgr::IsMovieFinished(IRenderMovie* movie) {
  return movie != nullptr && AsInstance(movie)->GetPlayer()->IsFinished();
}

void CZTMovieMgr::SetMovieVolume(IRenderMovie* movie, float volume) {
  if (movie == nullptr) return;
  CMoviePlayer* player = AsInstance(movie)->GetPlayer();
  const uint32_t value = VolumeToDecoder(volume);
  for (uint32_t track : kMovieSoundTracks) {
    player->AddRef();
    if (!RunOnRenderThread(player, &CMoviePlayer::SetVolumeAndRelease, track, value)) player->Release();
  }
}

std::vector<CMoviePlayer*> CZTMovieMgr::TakeOpenPlayers(size_t refsEach) {
  std::vector<CMoviePlayer*> players;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (CMovieInstance* movie = first_; movie != nullptr; movie = movie->next) {
    CMoviePlayer* player = movie->GetPlayer();
    for (size_t i = 0; i < refsEach; ++i) player->AddRef();
    players.push_back(player);
  }
  return players;
}

// Both post outside the list lock: a post may wait for ring space while the render thread waits
// for that lock in its walk of the open movies.
void CZTMovieMgr::RestartAllMovies() {
  for (CMoviePlayer* player : TakeOpenPlayers(1)) {
    if (!RunOnRenderThread(player, &CMoviePlayer::RestartAndRelease)) player->Release();
  }
}

void CZTMovieMgr::SetAllMoviesVolume(float volume) {
  const uint32_t value = VolumeToDecoder(volume);
  for (CMoviePlayer* player : TakeOpenPlayers(kMovieSoundTracks.size())) {
    for (uint32_t track : kMovieSoundTracks) {
      if (!RunOnRenderThread(player, &CMoviePlayer::SetVolumeAndRelease, track, value)) player->Release();
    }
  }
}

IRenderMoviePlayer* CZTMovieMgr::OpenMoviePlayer(const char* name, uint32_t flags) {
  IRenderMovie* found = FindMovie(name);
  IRenderMovie* movie = found != nullptr ? found : NewMovie(name, flags);
  if (movie == nullptr) return nullptr;
  IRenderMoviePlayer* player = GetMoviePlayer(movie);
  // A movie this call opened keeps its reference and stays open: only the ring's walks decode its
  // frames, and whoever holds the player expects them.
  if (found != nullptr) found->Release();
  return player;
}

IRenderMoviePlayer* CZTMovieMgr::GetMoviePlayer(IRenderMovie* movie) {
  if (movie == nullptr) return nullptr;
  CMoviePlayer* player = AsInstance(movie)->GetPlayer();
  player->AddRef();
  return player;
}

void CZTMovieMgr::UpdateOpenMovies() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (CMovieInstance* movie = first_; movie != nullptr; movie = movie->next) movie->GetPlayer()->Update();
}

// Every live player, not only those of open movies: a player held past its movie keeps
// default-pool textures too, and one left would fail the device's reset.
void CZTMovieMgr::ReleaseDeviceTextures() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ForEachMoviePlayer([](CMoviePlayer& player) { player.ReleaseTextures(true); });
}

void CZTMovieMgr::RestoreDeviceTextures() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ForEachMoviePlayer([](CMoviePlayer& player) {
    if (!player.HasHandle()) return;
    player.CreateTextures(true);
    player.UploadRects(true);
  });
}

}  // namespace qv
