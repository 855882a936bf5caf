// UniverseVoice: each user's voice capture source. The source is fed PCM by tests and puppets
// (InjectPcm: mono s16 at kVoiceSampleRate); real capture devices are not used. Frames handed out
// are in the format of VoiceFormat.h.
//
// Contract
// - Samples are captured only while the user records; Stop keeps what was captured readable.
// - Available answers kNotRecording when the user neither records nor has samples left, kNoData
//   when recording with nothing captured, else kOk with the size of the next frame.
// - TakeFrame hands out one frame of as many whole samples as fit `capacity` (kBufferTooSmall
//   below one sample) and keeps the rest. At most kMaxBufferedSamples wait; older ones are dropped.
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/local/voice/VoiceFormat.h"

namespace qv {

class UniverseVoice {
 public:
  // Two seconds of speech.
  static constexpr size_t kMaxBufferedSamples = 2 * kVoiceSampleRate;

  explicit UniverseVoice(UniverseContext& context) : context_(context) {}

  void Start(OnlineId user) { sources_[user.ToU64()].recording = true; }
  void Stop(OnlineId user);
  void InjectPcm(OnlineId user, const int16_t* samples, size_t count);
  PlatformVoiceResult Available(OnlineId user, uint32_t* bytes) const;
  PlatformVoiceResult TakeFrame(OnlineId user, void* buffer, uint32_t capacity, uint32_t* written);

 private:
  struct Source {
    bool recording = false;
    std::deque<int16_t> samples;
  };
  [[maybe_unused]] UniverseContext& context_;
  std::map<uint64_t, Source> sources_;
};

}  // namespace qv
