/*
 * Runs a movie's decoder and hands its frames to textures. Open and Update lock the system-memory
 * planes, let the decoder write a frame, unlock and then upload. Each operation that changes the
 * playback state ends in Publish, which copies that state into atomics; the size, position and
 * finished queries read those and never touch the decoder. A locked list of live players lets one
 * call reach them all.
 */
#include "engine/render/movie/MoviePlayer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/render/movie/MovieResource.h"
#include "engine/render/movie/MovieSound.h"
#include "engine/resource/files/FileMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

// A play-once movie from a file gets 0x80004400; the same movie in memory gets 0x84204400.
uint32_t MovieDecoderFlags(uint32_t openFlags, bool fromMemory) {
  uint32_t flags = 0x4000u | 0x400u | 0x80000000u;
  if ((openFlags & kMoviePlayOnce) == 0) flags |= videokit::kOpenLoop;
  if (fromMemory) flags |= 0x04000000u | 0x00200000u;
  return flags;
}

namespace {

std::mutex g_playersLock;
std::vector<CMoviePlayer*> g_players;  // under g_playersLock

}  // namespace

// The visitor must not create or destroy a player: both take this lock, and std::mutex is not
// recursive.
void ForEachMoviePlayer(void (*visit)(CMoviePlayer& player)) {
  std::lock_guard<std::mutex> guard(g_playersLock);
  for (CMoviePlayer* player : g_players) visit(*player);
}

CMoviePlayer::CMoviePlayer(uint32_t openFlags) : openFlags_(openFlags) {
  std::lock_guard<std::mutex> guard(g_playersLock);
  g_players.push_back(this);
}

// Leaves the list before Close, so no walk can meet a player whose textures are going. The inner
// scope drops the lock first, as Close does not need it.
CMoviePlayer::~CMoviePlayer() {
  {
    std::lock_guard<std::mutex> guard(g_playersLock);
    g_players.erase(std::find(g_players.begin(), g_players.end(), this));
  }
  Close();
}

void CMoviePlayer::Release() {
  // The count starts at 0, so a new player needs an AddRef before its first Release; otherwise the
  // count goes to -1 and nothing is deleted.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool CMoviePlayer::Open(const CMovieResource& resource, const char* name) {
  Close();
  name_.assign(name != nullptr ? name : "");
  // Keeps at most 259 characters, leaving room for the terminator in a buffer of that capacity.
  if (name_.size() >= kMovieNameCapacity) name_.resize(kMovieNameCapacity - 1);
  ApplyMovieSoundSetup();
  bool opened = false;
  if (resource.IsFile()) {
    char path[kMovieNameCapacity] = {};
    if (GetFileMgr().ResolveLooseFilePath(resource.GetFileName(), path, sizeof path)) {
      opened = decoder_.OpenFile(path, MovieDecoderFlags(openFlags_, false));
    } else {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] movie %s: no loose file %s\n", name_.c_str(),
                                   resource.GetFileName());
      Publish();
      return false;
    }
  } else {
    opened = decoder_.OpenMemory(resource.payload, kMoviePayloadData, MovieDecoderFlags(openFlags_, true));
  }
  if (!opened) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] movie %s does not play: %s\n", name_.c_str(),
                                 decoder_.Error().c_str());
    Publish();
    return false;
  }
  decoder_.GetFrameBuffersInfo(buffers_);
  CreateTextures(false);
  if (texturesReady_) LockPlanes();
  decoder_.DoFrame();
  decoder_.NextFrame();
  if (texturesReady_) UnlockPlanes();
  // Pausing comes after the first frame is decoded, so a movie that starts paused still has a
  // picture to upload.
  if ((openFlags_ & kMovieStartPaused) != 0) decoder_.Pause(true);
  UploadRects(true);
  Publish();
  return true;
}

void CMoviePlayer::Close() {
  decoder_.Close();
  ReleaseTextures(false);
  buffers_ = videokit::FrameBuffersInfo{};
  Publish();
}

void CMoviePlayer::Update() {
  if (!decoder_.IsOpen()) return;
  if (texturesReady_) LockPlanes();
  bool decoded = false;
  // Nothing is decoded while the decoder asks to wait or has reached its end; the textures then
  // keep the last frame.
  if (!decoder_.Wait() && !decoder_.IsAtEnd()) {
    decoder_.DoFrame();
    if ((openFlags_ & kMovieNeverSkip) == 0) {
      // When playback is late, frames are decoded but not uploaded until the decoder has caught
      // up. The loop ends on a decoded frame, which is the one shown.
      while (decoder_.ShouldSkip()) {
        decoder_.NextFrame();
        decoder_.DoFrame();
      }
    }
    decoder_.NextFrame();
    decoded = true;
  }
  // The device copies from unlocked textures only: unlock, then upload.
  if (texturesReady_) UnlockPlanes();
  if (decoded) UploadRects(false);
  Publish();
}

void CMoviePlayer::Pause(bool on) {
  decoder_.Pause(on);
  Publish();
}

void CMoviePlayer::Restart() {
  decoder_.Goto(1);
  Publish();
}

void CMoviePlayer::SetVolume(uint32_t track, uint32_t volume) { decoder_.SetVolume(track, volume); }

IDeviceTexture* CMoviePlayer::GetPlaneTexture(uint32_t plane) {
  return plane < kMoviePlaneCount ? planes_[plane] : nullptr;
}

devicekit::ITexture* CMoviePlayer::GetSystemTexture(uint32_t set, uint32_t plane) const {
  return set < videokit::kMaxBufferSets && plane < kMoviePlaneCount ? system_[set][plane] : nullptr;
}

void CMoviePlayer::GetSize(MovieDimensions& size) const {
  size.width = width_.load(std::memory_order_acquire);
  size.height = height_.load(std::memory_order_acquire);
}

void CMoviePlayer::GetBufferSize(MovieDimensions& size) const {
  size.width = bufferWidth_.load(std::memory_order_acquire);
  size.height = bufferHeight_.load(std::memory_order_acquire);
}

uint32_t CMoviePlayer::GetPositionMs() const {
  const uint64_t rate = rate_.load(std::memory_order_acquire);
  if (rate == 0) return 0;
  // Frame 100 at rate 25 with divisor 1 gives 100 * 1 * 1000 / 25 = 4000 ms. Multiplying first, in
  // 64 bits, keeps the fraction until the division.
  const uint64_t ms = static_cast<uint64_t>(frame_.load(std::memory_order_acquire)) *
                      rateDivisor_.load(std::memory_order_acquire) * 1000u / rate;
  return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

bool CMoviePlayer::IsFinished() const { return finished_.load(std::memory_order_acquire); }

void CMoviePlayer::Publish() {
  const bool open = decoder_.IsOpen();
  width_.store(decoder_.GetWidth(), std::memory_order_release);
  height_.store(decoder_.GetHeight(), std::memory_order_release);
  bufferWidth_.store(buffers_.yWidth, std::memory_order_release);
  bufferHeight_.store(buffers_.yHeight, std::memory_order_release);
  frame_.store(decoder_.GetCurrentFrame(), std::memory_order_release);
  rate_.store(decoder_.GetFrameRate(), std::memory_order_release);
  rateDivisor_.store(decoder_.GetFrameRateDivisor(), std::memory_order_release);
  // Only an open play-once movie can finish; a looping or closed one reports false.
  finished_.store(open && (openFlags_ & kMoviePlayOnce) != 0 && decoder_.IsAtEnd(), std::memory_order_release);
  // Stored last with release order, so a thread that reads true from HasHandle also sees the
  // values stored above.
  open_.store(open, std::memory_order_release);
}

}  // namespace qv
