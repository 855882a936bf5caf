#pragma once
// PCM streams: sound that arrives as blocks of interleaved 16-bit samples while it plays (a movie's
// sound track), played on an OpenAL source through a queue of OpenAL buffers.
//
// What it is for
// - The audio kit keeps one CPcmStream per stream it hands out (CAudioKit::OpenPcmStream). Queue
//   copies a block into the stream's pending samples; Feed (the kit's tick) takes back the
//   buffers the source has played and refills them from the pending samples, and starts the source
//   again when it ran dry. The source plays at the listener, unpanned and unattenuated.
// - Bounded memory: at most kPcmBuffers buffers of up to kPcmBufferMs each sit on the source and
//   at most kPcmPendingMs of samples wait for a buffer. A block that would pass that bound drops
//   the oldest pending samples (and counts them): Queue never blocks its caller, the newest
//   sound is the one in step with the picture, and a stream that nothing plays (a paused stream
//   fed on, a loopback device not rendered) cannot grow.
// - Without output (no context), samples are dropped as they come: nothing plays and nothing
//   piles up.
// - Pause keeps the samples and stops the source; the source consumes nothing until Resume.
//
// Who calls it, on which thread
// - The kit only, under its lock, with the kit's OpenAL context current (the constructor, Feed,
//   SetGain, SetPaused and the destructor make OpenAL calls). One stream is never used by two
//   threads at once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace audiokit {

inline constexpr uint32_t kPcmBuffers = 8;
inline constexpr uint32_t kPcmBufferMs = 50;
inline constexpr uint32_t kPcmPendingMs = 1000;
inline constexpr int kPcmMinRate = 8000;
inline constexpr int kPcmMaxRate = 192000;

// What a stream has done so far, in frames.
struct SPcmStreamStats {
  uint64_t queued = 0;   // accepted by Queue (dropped ones included)
  uint64_t played = 0;   // in buffers the source has finished
  uint64_t dropped = 0;  // dropped for the bound, or for want of output
  uint64_t pending = 0;  // waiting for a buffer now
  uint64_t onSource = 0;  // in buffers queued on the source and not yet finished
};

class CPcmStream {
 public:
  // `output`: whether an OpenAL context is current to play on. Check Valid() afterwards.
  CPcmStream(int channels, int rate, bool output);
  ~CPcmStream();
  CPcmStream(const CPcmStream&) = delete;
  CPcmStream& operator=(const CPcmStream&) = delete;

  // 1 or 2 channels, a rate in kPcmMinRate..kPcmMaxRate and (with output) a source and buffers.
  bool Valid() const { return valid_; }
  static bool ValidFormat(int channels, int rate);

  // Copies `frames` frames (channels samples each); null or 0 frames is ignored.
  void Queue(const int16_t* samples, size_t frames);
  // Takes back finished buffers, refills free ones and restarts a source that ran dry.
  void Feed();
  // Negative gains are 0; a gain that is not finite is ignored.
  void SetGain(float gain);
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  SPcmStreamStats Stats() const;

 private:
  void DropOldest(size_t frames);

  bool valid_ = false;
  int channels_ = 0;
  int rate_ = 0;
  size_t bufferFrames_ = 0;
  size_t pendingCapacity_ = 0;  // frames
  unsigned source_ = 0;         // 0 without output
  std::vector<unsigned> buffers_;
  std::vector<unsigned> free_;        // buffers not on the source
  std::deque<size_t> onSourceFrames_;  // frames in each buffer on the source, in queue order
  std::deque<int16_t> pending_;        // interleaved samples
  std::vector<int16_t> scratch_;
  float gain_ = 1.0f;
  bool paused_ = false;
  SPcmStreamStats stats_;
};

}  // namespace audiokit
