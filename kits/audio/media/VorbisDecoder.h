#pragma once
// The Vorbis decoder front: one media stream decoded to 16-bit interleaved PCM.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kits/audio/media/MediaSource.h"

namespace audiokit {

constexpr int kMaxChannels = 2;
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;

class CVorbisDecoder {
 public:
  CVorbisDecoder();
  ~CVorbisDecoder();
  CVorbisDecoder(const CVorbisDecoder&) = delete;
  CVorbisDecoder& operator=(const CVorbisDecoder&) = delete;

  // Reads the headers from `source` (the decoder keeps it). False with Error() set when the
  // stream is refused; the decoder is then closed.
  bool Open(std::unique_ptr<IMediaSource> source);
  void Close();
  bool IsOpen() const;

  int Channels() const { return channels_; }
  int SampleRate() const { return rate_; }
  uint64_t Frames() const { return frames_; }
  uint64_t Position() const { return position_; }

  // Decodes up to `frames` frames (Channels() samples each, interleaved) into `out` from the
  // current position and returns how many it wrote: never more than asked, fewer only at the
  // end of the media or on damage (0 then; HasFailed() tells the two apart).
  size_t Decode(int16_t* out, size_t frames);
  // Moves to `frame` (at most Frames()); false with Error() set otherwise.
  bool SeekFrame(uint64_t frame);

  bool HasFailed() const { return failed_; }
  const std::string& Error() const { return error_; }

 private:
  struct SState;
  bool Fail(std::string text);

  std::unique_ptr<SState> state_;
  int channels_ = 0;
  int rate_ = 0;
  uint64_t frames_ = 0;
  uint64_t position_ = 0;
  bool failed_ = false;
  std::string error_;
};

// Decodes the whole of short media into `pcm` (interleaved). Refuses media longer than
// `maxFrames` before allocating, so a hostile length cannot reserve unbounded memory.
bool DecodeAll(CVorbisDecoder& decoder, uint64_t maxFrames, std::vector<int16_t>& pcm,
               std::string* error);

}  // namespace audiokit
