// Decodes a voice frame made of the input bytes, as a peer's voice packet would arrive.
//
// Input: byte 0 picks the output rate (kRates), bytes 1-2 the buffer's capacity (u16 little-endian);
// the rest is the frame.
//
// Properties: the decoder writes only inside the buffer it is given (an exact-size allocation);
// kOk reports at most the capacity written, kBufferTooSmall more than the capacity and leaves the
// buffer alone; at the frame's own rate a decoded frame is its PCM bytes unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/online/local/voice/VoiceFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kRates[] = {0, 8000, 11025, 16000, 22050, 24000, 44100, 48000, 7999, 48001};
  if (size < 3) return 0;
  const uint32_t rate = kRates[data[0] % (sizeof(kRates) / sizeof(kRates[0]))];
  const uint32_t capacity = data[1] | (uint32_t{data[2]} << 8);
  std::vector<uint8_t> frame(data + 3, data + size);
  std::vector<uint8_t> buffer(capacity, 0xA5);
  uint32_t written = 0;
  const qv::PlatformVoiceResult result = qv::DecodeVoiceFrame(
      frame.data(), static_cast<uint32_t>(frame.size()), buffer.data(), capacity, &written, rate);
  if (result == qv::PlatformVoiceResult::kOk) {
    if (written > capacity) std::abort();
    if ((rate == 0 || rate == qv::kVoiceSampleRate) &&
        (written != frame.size() - 1 ||
         (written > 0 && std::memcmp(buffer.data(), frame.data() + 1, written) != 0)))
      std::abort();
  } else if (result == qv::PlatformVoiceResult::kBufferTooSmall) {
    if (written <= capacity) std::abort();
    for (uint8_t b : buffer)
      if (b != 0xA5) std::abort();
  } else if (result != qv::PlatformVoiceResult::kDataCorrupted) {
    std::abort();
  }
  return 0;
}
