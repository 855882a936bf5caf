// Decoding the local universe's voice frames.
#include "engine/online/local/voice/VoiceFormat.h"

namespace qv {

PlatformVoiceResult DecodeVoiceFrame(const void* frame, uint32_t size, void* buffer, uint32_t capacity,
                                     uint32_t* written, uint32_t sampleRate) {
  if (written != nullptr) *written = 0;
  const auto* in = static_cast<const uint8_t*>(frame);
  // A lone version byte passes as an empty frame. The parity test guarantees that the PCM holds
  // whole two-byte samples.
  if (in == nullptr || size < 1 || in[0] != kVoiceFormatVersion || (size - 1) % 2 != 0)
    return PlatformVoiceResult::kDataCorrupted;
  if (sampleRate == 0) sampleRate = kVoiceSampleRate;
  if (sampleRate < kVoiceMinSampleRate || sampleRate > kVoiceMaxSampleRate)
    return PlatformVoiceResult::kDataCorrupted;

  const uint64_t inSamples = (size - 1) / 2;
  // 320 samples become 960 at 48,000 Hz and 160 at 8,000 Hz. Rounding down keeps every index
  // computed in the loop below inSamples.
  const uint64_t outSamples = inSamples * sampleRate / kVoiceSampleRate;
  const uint64_t needed = outSamples * 2;
  // A null buffer serves as a size query whatever the capacity, while an empty result succeeds
  // even without a buffer.
  if (needed > capacity || buffer == nullptr) {
    if (written != nullptr) *written = static_cast<uint32_t>(needed);
    return needed == 0 ? PlatformVoiceResult::kOk : PlatformVoiceResult::kBufferTooSmall;
  }
  // Joining single bytes avoids any dependence on host byte order or on alignment, as the PCM
  // starts at offset 1.
  auto sample = [&](uint64_t i) {
    return static_cast<int16_t>(static_cast<uint16_t>(in[1 + 2 * i] | (in[2 + 2 * i] << 8)));
  };
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint64_t i = 0; i < outSamples; ++i) {
    // Position in the input, in 1/sampleRate steps of a 16 kHz sample.
    const uint64_t position = i * kVoiceSampleRate;
    const uint64_t index = position / sampleRate;
    const uint64_t fraction = position % sampleRate;
    const int32_t a = sample(index);
    // The last sample has no successor, so it is held.
    const int32_t b = index + 1 < inSamples ? sample(index + 1) : a;
    // At 48,000 Hz, output 1 has index 0 and fraction 16,000: between 0 and 300 it yields 100. The
    // product can exceed 32 bits, hence int64_t.
    const auto value = static_cast<int16_t>(a + static_cast<int64_t>(b - a) * static_cast<int64_t>(fraction) /
                                                    static_cast<int64_t>(sampleRate));
    out[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(value));
    out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
  }
  if (written != nullptr) *written = static_cast<uint32_t>(needed);
  return PlatformVoiceResult::kOk;
}

}  // namespace qv
