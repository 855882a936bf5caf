// The local universe's voice format: what GetVoice hands out and DecompressVoice reads.
//
// A voice frame is one version byte (kVoiceFormatVersion) followed by mono signed 16-bit
// little-endian PCM at kVoiceSampleRate (16,000 Hz): no compression at all. A frame with another
// version byte, no version byte or an odd number of PCM bytes is corrupt.
//
// DecodeVoiceFrame writes the PCM resampled (linear) to `sampleRate` (0: kVoiceSampleRate) as
// s16 little-endian. When `capacity` is too small it writes nothing, answers kBufferTooSmall and
// puts the bytes needed in `written`.
//
// Threads: pure functions.
#pragma once

#include <cstdint>

#include "engine/online/platform/PlatformCodes.h"

namespace qv {

inline constexpr uint8_t kVoiceFormatVersion = 1;
inline constexpr uint32_t kVoiceSampleRate = 16000;
// Output rates DecodeVoiceFrame accepts.
inline constexpr uint32_t kVoiceMinSampleRate = 8000;
inline constexpr uint32_t kVoiceMaxSampleRate = 48000;

PlatformVoiceResult DecodeVoiceFrame(const void* frame, uint32_t size, void* buffer, uint32_t capacity,
                                     uint32_t* written, uint32_t sampleRate);

}  // namespace qv
