// Each user's voice capture source.
#include "engine/online/local/voice/UniverseVoice.h"

#include <algorithm>

namespace qv {

// Buffers each user's injected samples and hands them out as voice frames. An entry lives while
// its user records or has samples unread: Start creates it, InjectPcm appends, TakeFrame takes
// from the front. Stop erases an entry that is already empty, and otherwise leaves that to the
// TakeFrame that drains it. A missing entry can therefore be read as not recording.
void UniverseVoice::Stop(OnlineId user) {
  auto found = sources_.find(user.ToU64());
  if (found == sources_.end()) return;
  found->second.recording = false;
  if (found->second.samples.empty()) sources_.erase(found);
}

void UniverseVoice::InjectPcm(OnlineId user, const int16_t* samples, size_t count) {
  auto found = sources_.find(user.ToU64());
  if (found == sources_.end() || !found->second.recording || samples == nullptr) return;
  auto& queue = found->second.samples;
  queue.insert(queue.end(), samples, samples + count);
  // Trims from the front after appending, so the newest samples survive.
  if (queue.size() > kMaxBufferedSamples) queue.erase(queue.begin(), queue.end() - kMaxBufferedSamples);
}

PlatformVoiceResult UniverseVoice::Available(OnlineId user, uint32_t* bytes) const {
  if (bytes != nullptr) *bytes = 0;
  auto found = sources_.find(user.ToU64());
  if (found == sources_.end()) return PlatformVoiceResult::kNotRecording;
  if (found->second.samples.empty())
    return found->second.recording ? PlatformVoiceResult::kNoData : PlatformVoiceResult::kNotRecording;
  // One version byte plus two per sample: 5 samples need 11 bytes.
  if (bytes != nullptr) *bytes = static_cast<uint32_t>(1 + 2 * found->second.samples.size());
  return PlatformVoiceResult::kOk;
}

PlatformVoiceResult UniverseVoice::TakeFrame(OnlineId user, void* buffer, uint32_t capacity,
                                             uint32_t* written) {
  if (written != nullptr) *written = 0;
  uint32_t available = 0;
  const PlatformVoiceResult state = Available(user, &available);
  if (state != PlatformVoiceResult::kOk) return state;
  // 3 bytes hold the version and one sample; this also keeps the subtraction below from wrapping.
  if (buffer == nullptr || capacity < 3) return PlatformVoiceResult::kBufferTooSmall;
  Source& source = sources_[user.ToU64()];
  // A capacity of 10 gives (10 - 1) / 2 = 4 samples, so 9 bytes are written and the rest stay
  // queued.
  const size_t count = std::min<size_t>((capacity - 1) / 2, source.samples.size());
  auto* out = static_cast<uint8_t*>(buffer);
  out[0] = kVoiceFormatVersion;
  for (size_t i = 0; i < count; ++i) {
    const auto value = static_cast<uint16_t>(source.samples[i]);
    // Low byte first: a sample of -2 is 0xFFFE and is written as FE FF.
    out[1 + 2 * i] = static_cast<uint8_t>(value);
    out[2 + 2 * i] = static_cast<uint8_t>(value >> 8);
  }
  source.samples.erase(source.samples.begin(), source.samples.begin() + static_cast<std::ptrdiff_t>(count));
  // This may destroy what `source` refers to, so it must not be used afterwards.
  if (!source.recording && source.samples.empty()) sources_.erase(user.ToU64());
  if (written != nullptr) *written = static_cast<uint32_t>(1 + 2 * count);
  return PlatformVoiceResult::kOk;
}

}  // namespace qv
