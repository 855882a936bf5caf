#pragma once
// The engine's record of one voice (internal to the voice engine).
#include <array>
#include <deque>
#include <memory>

#include "kits/audio/voices/VoiceEngine.h"

namespace audiokit {

// Buffers queued on a streamed voice and the frames in each: four buffers of 8192 frames keep
// about 0.7 s queued at 48 kHz, far more than one 16 ms Update tick.
constexpr size_t kStreamBuffers = 4;
constexpr size_t kStreamBufferFrames = 8192;

struct CVoiceEngine::SVoice {
  VoiceId id = kNoVoice;
  unsigned source = 0;  // 0 without output
  ClipId clip = kNoClip;
  std::unique_ptr<CVorbisDecoder> decoder;
  std::array<unsigned, kStreamBuffers> buffers{};  // a streamed voice's own buffers
  bool streamDone = false;  // the decoder has nothing more to queue
  std::deque<size_t> queuedFrames;  // frames in each buffer queued on a streamed voice, in order
  uint64_t playedFrames = 0;        // frames of a streamed voice's buffers already played
  uint64_t mediaFrames = 0;         // the media's length
  int rate = 0;                     // the media's frames per second
  // Without a source the voice plays on the engine's clock: at clock time clockStartMs it stood
  // at frame clockStartFrame (counted on through loops), and it moves on at its rate unless paused.
  double clockStartMs = 0;
  uint64_t clockStartFrame = 0;
  SVoiceParams params;
  bool paused = false;
  bool fading = false;
  double fadeStartMs = 0;
  double fadeMs = 0;
};

}  // namespace audiokit
