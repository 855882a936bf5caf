#pragma once
// The video kit: the movie decoder the renderer's movie player drives. It opens a movie from a
// file or from a memory block, describes the plane buffers a frame is decoded into, lets the
// caller supply those buffers, and decodes frame by frame on the caller's clock of the stream's
// rate. Sound tracks are decoded along and handed to a sound sink.
//
// It stands over FFmpeg (libavformat, libavcodec, libswscale, libswresample) and is codec
// agnostic: whatever container and codec libavformat and libavcodec open plays. Nothing here
// opens another file or a URL: the file and the memory block are read through our own I/O
// callbacks, and a container that asks to open a second resource is refused. The libraries'
// own log is silenced at the first open; Error() says why an open failed.
//
// Frames
// - Frames are numbered from 1. GetCurrentFrame is the frame the next DoFrame decodes; NextFrame
//   moves it on. At the last frame NextFrame goes back to frame 1 when the movie loops
//   (kOpenLoop), else it stays there; IsAtEnd answers true once the last frame of a movie that
//   does not loop has been decoded.
// - Planes: DoFrame writes the frame's Y, chroma red (V), chroma blue (U) and, when the movie has
//   one, alpha planes into the registered buffers of the next buffer set (sets are used in turn)
//   and makes that set current. Planes are 8 bits a sample; chroma planes are half the Y plane's
//   size in each direction (4:2:0). Frames in other pixel formats are converted. Buffers are the
//   movie's size rounded up to a multiple of 16; the part beyond the picture is left alone.
// - Timing: frame n is due (n - 1) x rate divisor / rate seconds after playback began, on the
//   kit's clock (the steady clock unless SetMovieClock gives another). Wait answers true while
//   the current frame is not due yet; ShouldSkip answers true while the frame after it is due
//   too. Pause stops the clock for this movie; Goto restarts it at the frame asked for.
//
// Sound
// - SetSoundTracks names which of the movie's sound streams (0 the first) play; a movie opened
//   afterwards opens a sink track for each of them it has, feeds it 16-bit interleaved samples
//   as the demuxer reaches them, and closes it at Close. SetVolume (0..32768) sets a track's gain
//   (volume / 32768).
//
// Threads
// - A decoder is used by one thread at a time (the render thread). SetSoundSink, SetSoundTracks
//   and SetMovieClock are process-wide settings: set them before movies open.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace videokit {

// Open flags the decoder acts on; other bits are kept (GetOpenFlags) and ignored.
inline constexpr uint32_t kOpenLoop = 0x80;              // the last frame is followed by frame 1
inline constexpr uint32_t kOpenFromMemory = 0x04000000;  // informative: the movie is a memory block
inline constexpr uint32_t kOpenCallerBuffers = 0x80000000;  // the caller registers the plane buffers

// Limits on what a movie may ask for; larger movies are refused at open.
inline constexpr uint32_t kMaxMovieEdge = 8192;
inline constexpr uint32_t kMaxBufferSets = 2;
inline constexpr uint32_t kMaxSoundTracks = 16;

struct PlaneBuffer {
  bool allocate = false;     // the movie has this plane
  uint8_t* buffer = nullptr;  // supplied by the caller; null: the plane is not written
  uint32_t pitch = 0;
};

struct PlaneSet {
  PlaneBuffer y;
  PlaneBuffer chromaRed;
  PlaneBuffer chromaBlue;
  PlaneBuffer alpha;
};

struct FrameBuffersInfo {
  uint32_t bufferSetCount = 0;
  uint32_t yWidth = 0;
  uint32_t yHeight = 0;
  uint32_t chromaWidth = 0;
  uint32_t chromaHeight = 0;
  uint32_t frameNumber = 0;  // the buffer set holding the last decoded frame
  PlaneSet sets[kMaxBufferSets];
};

struct DirtyRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Where sound tracks go. Called on the thread that drives the decoder.
class ISoundSink {
 public:
  virtual ~ISoundSink() = default;
  // A handle for the track's samples, or 0 when it cannot play.
  virtual uint32_t OpenTrack(uint32_t track, int channels, int rate) = 0;
  virtual void Queue(uint32_t handle, const int16_t* samples, size_t frames) = 0;
  virtual void SetGain(uint32_t handle, float gain) = 0;
  virtual void Pause(uint32_t handle, bool paused) = 0;
  virtual void CloseTrack(uint32_t handle) = 0;
};

// Process-wide settings (see the contract). Null sink: sound is not decoded.
void SetSoundSink(ISoundSink* sink);
void SetSoundTracks(std::span<const uint32_t> tracks);
// Seconds on a monotonic clock; null puts the steady clock back.
void SetMovieClock(std::function<double()> clock);

class CMovieDecoder {
 public:
  CMovieDecoder();
  ~CMovieDecoder();
  CMovieDecoder(const CMovieDecoder&) = delete;
  CMovieDecoder& operator=(const CMovieDecoder&) = delete;

  // False (with Error() saying why) when the movie cannot be played; the decoder stays closed.
  bool OpenFile(const char* path, uint32_t flags);
  // The block is shared: the decoder keeps it alive while it is open.
  bool OpenMemory(std::shared_ptr<const std::vector<uint8_t>> block, size_t offset, uint32_t flags);
  void Close();
  bool IsOpen() const;
  const std::string& Error() const { return error_; }

  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  uint32_t GetFrameCount() const { return frameCount_; }
  uint32_t GetCurrentFrame() const { return currentFrame_; }
  uint32_t GetFrameRate() const { return frameRate_; }
  uint32_t GetFrameRateDivisor() const { return frameRateDivisor_; }
  uint32_t GetOpenFlags() const { return flags_; }
  uint32_t GetSoundTrackCount() const;

  void GetFrameBuffersInfo(FrameBuffersInfo& info) const;
  // Takes the buffer pointers and pitches the caller filled in (the allocate flags are ours).
  void RegisterFrameBuffers(const FrameBuffersInfo& info);

  // Decodes the current frame into the next buffer set. False when it could not be decoded (the
  // buffers keep the previous picture).
  bool DoFrame();
  void NextFrame();
  bool Wait();
  bool ShouldSkip();
  // The rectangles the last DoFrame changed: the whole frame (0 before the first DoFrame).
  uint32_t GetRects(std::span<DirtyRect> out) const;
  void Pause(bool paused);
  bool IsPaused() const { return paused_; }
  // Frames out of range are clamped to 1..frame count.
  void Goto(uint32_t frame);
  bool IsAtEnd() const;
  // 0..32768; the track's sink gain is volume / 32768.
  void SetVolume(uint32_t track, uint32_t volume);
  // The last volume set for the track (32768 before any).
  uint32_t GetVolume(uint32_t track) const;

  // The FFmpeg side (DecoderState.h), public for the kit's own files only.
  struct State;

 private:
  bool OpenWith(uint32_t flags);
  bool Fail(const std::string& why);
  double Now() const;
  double FrameTime(uint32_t frame) const;
  void Restart(uint32_t frame);

  std::unique_ptr<State> state_;
  std::string error_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t frameCount_ = 0;
  uint32_t currentFrame_ = 0;
  uint32_t frameRate_ = 0;
  uint32_t frameRateDivisor_ = 1;
  uint32_t flags_ = 0;
  bool paused_ = false;
  double clockStart_ = 0;  // when frame 1 was (or would have been) due
  double pausedAt_ = 0;
};

}  // namespace videokit
