// Media bytes through the Vorbis decoder front from memory: a refused stream has an error text;
// an accepted one stays within the channel and rate limits, no decode writes more frames than
// asked, and seeks stay within the media.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kits/audio/media/Media.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace audiokit;
  CVorbisDecoder decoder;
  if (!decoder.Open(std::make_unique<CMemoryMediaSource>(data, size))) {
    Check(!decoder.Error().empty() && !decoder.IsOpen());
    return 0;
  }
  const int channels = decoder.Channels();
  Check(channels >= 1 && channels <= kMaxChannels);
  Check(decoder.SampleRate() >= kMinRate && decoder.SampleRate() <= kMaxRate);

  // Odd request sizes, with a guard sample past the last one asked for.
  constexpr size_t kAsks[] = {1, 777, 4096};
  constexpr int16_t kGuard = 0x3c3c;
  std::vector<int16_t> out(4096 * kMaxChannels + 1);
  uint64_t total = 0;
  for (size_t i = 0; total < (uint64_t{1} << 21); ++i) {
    const size_t ask = kAsks[i % 3];
    out[ask * channels] = kGuard;
    const size_t got = decoder.Decode(out.data(), ask);
    Check(got <= ask && out[ask * channels] == kGuard);
    if (got == 0) break;
    total += got;
  }
  if (decoder.Frames() > 0 && decoder.SeekFrame(decoder.Frames() / 2)) {
    Check(decoder.Position() == decoder.Frames() / 2);
    out[4096 * channels] = kGuard;
    Check(decoder.Decode(out.data(), 4096) <= 4096 && out[4096 * channels] == kGuard);
  }
  Check(!decoder.SeekFrame(decoder.Frames() + 1));

  std::vector<int16_t> pcm;
  std::string error;
  if (DecodeAll(decoder, uint64_t{1} << 20, pcm, &error))
    Check(pcm.size() <= decoder.Frames() * static_cast<uint64_t>(channels));
  else
    Check(!error.empty());
  return 0;
}
