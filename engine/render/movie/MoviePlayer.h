// CMoviePlayer: one movie's decoder (the video kit's CMovieDecoder) and its plane textures. Per
// buffer set, system-memory L8 textures that the decoder writes into; four default-pool textures
// (0 chroma blue, 1 chroma red, 2 Y, 3 alpha) that draws sample, updated from the current set after
// each decoded frame.
//
// Every live player is listed (ForEachMoviePlayer): a texture user may hold one after its movie
// closed, and device loss must still reach its default-pool textures, or the device's reset fails.
//
// Threads: counted from any thread (the last Release deletes it: the movie manager arranges for
// that to be on the render thread). Every other operation runs on the render thread, except the
// published queries (HasHandle, GetSize, GetBufferSize, GetPositionMs, IsFinished), which any
// thread may read: the render thread publishes them after each operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/render/movie/RenderMovieMgr.h"
#include "kits/device/Device.h"
#include "kits/video/MovieDecoder.h"

namespace qv {

struct CMovieResource;

inline constexpr uint32_t kMoviePlaneCount = 4;
inline constexpr uint32_t kMoviePlaneChromaBlue = 0;
inline constexpr uint32_t kMoviePlaneChromaRed = 1;
inline constexpr uint32_t kMoviePlaneY = 2;
inline constexpr uint32_t kMoviePlaneAlpha = 3;
inline constexpr size_t kMovieNameCapacity = 260;

// The decoder flags every open passes: 0x4000 | 0x400, plus 0x80 (loop) unless the movie plays
// once, plus bit 31 (the player supplies the plane buffers); a movie in memory adds bits 26 and 21.
uint32_t MovieDecoderFlags(uint32_t openFlags, bool fromMemory);

class CMoviePlayer;

// Visits every live player, in the order they were made, under the list's lock (a player that
// dies meanwhile waits for the walk). Device loss only: the render thread idles.
void ForEachMoviePlayer(void (*visit)(CMoviePlayer& player));

class CMoviePlayer final : public IRenderMoviePlayer {
 public:
  explicit CMoviePlayer(uint32_t openFlags);
  CMoviePlayer(const CMoviePlayer&) = delete;
  CMoviePlayer& operator=(const CMoviePlayer&) = delete;

  void AddRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() override;
  // Posted forms: the call, then the release of the reference the post carried.
  void ReleaseOnRenderThread() { Release(); }
  void PauseAndRelease(bool on) {
    Pause(on);
    Release();
  }
  void RestartAndRelease() {
    Restart();
    Release();
  }
  void SetVolumeAndRelease(uint32_t track, uint32_t volume) {
    SetVolume(track, volume);
    Release();
  }

  // Opens the resource's movie (a file payload through the mounts' loose files), creates the
  // textures, decodes and uploads the first frame; paused with kMovieStartPaused. A movie that is
  // open is closed first. False when the decoder refuses (the player then has no handle).
  bool Open(const CMovieResource& resource, const char* name);
  void Close();
  // One frame's turn (UpdateOpenMovies).
  void Update();
  void Pause(bool on);
  void Restart();
  void SetVolume(uint32_t track, uint32_t volume);
  void CreateTextures(bool defaultPoolOnly);
  void ReleaseTextures(bool defaultPoolOnly);
  void UploadRects(bool all);
  IDeviceTexture* GetPlaneTexture(uint32_t plane) override;
  // The system-memory texture of a plane in a buffer set (tests and device-loss checks).
  devicekit::ITexture* GetSystemTexture(uint32_t set, uint32_t plane) const;

  // Published queries (any thread).
  bool HasHandle() const { return open_.load(std::memory_order_acquire); }
  void GetSize(MovieDimensions& size) const;
  void GetBufferSize(MovieDimensions& size) const;
  uint32_t GetPositionMs() const;
  bool IsFinished() const;
  uint32_t GetOpenFlags() const { return openFlags_; }
  // Render thread: the decoder (tests read its state).
  const videokit::CMovieDecoder& Decoder() const { return decoder_; }
  const char* GetName() const { return name_.c_str(); }

 private:
  ~CMoviePlayer();
  void LockPlanes();
  void UnlockPlanes();
  void Publish();

  std::atomic<int32_t> refs_{0};
  const uint32_t openFlags_;
  std::string name_;
  videokit::CMovieDecoder decoder_;
  videokit::FrameBuffersInfo buffers_;
  devicekit::ITexture* system_[videokit::kMaxBufferSets][kMoviePlaneCount] = {};
  devicekit::ITexture* planes_[kMoviePlaneCount] = {};
  bool texturesReady_ = false;

  std::atomic<bool> open_{false};
  std::atomic<bool> finished_{false};
  std::atomic<uint32_t> width_{0}, height_{0}, bufferWidth_{0}, bufferHeight_{0};
  std::atomic<uint32_t> frame_{0}, rate_{0}, rateDivisor_{0};
};

}  // namespace qv
