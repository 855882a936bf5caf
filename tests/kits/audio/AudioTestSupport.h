#pragma once
// Media and signal helpers shared by the audio kit's tests.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kits/audio/media/Media.h"
#include "tools/sound/media/ToneWriter.h"

namespace audiotest {

// OpenAL dithers its 16-bit output: silence renders as noise of about one step.
constexpr double kSilentRms = 2.0;

inline std::vector<uint8_t> ToneBytes(const qvtools::SToneParams& tone) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(qvtools::EncodeTone(tone, bytes, &error)) << error;
  return bytes;
}

inline std::unique_ptr<audiokit::CVorbisDecoder> OpenBytes(std::vector<uint8_t> bytes) {
  auto decoder = std::make_unique<audiokit::CVorbisDecoder>();
  decoder->Open(std::make_unique<audiokit::CMemoryMediaSource>(std::move(bytes)));
  return decoder;
}

// Media whose length the pages still claim but whose audio packets no decoder accepts: the first
// bit of every packet after the three headers is set (the "not audio" bit) and each page's
// checksum is made right again, so the damage is met only while decoding.
inline std::vector<uint8_t> WithUndecodableAudio(std::vector<uint8_t> bytes) {
  size_t at = 0;
  int packets = 0;
  while (at + 27 <= bytes.size() && bytes[at + 26] + at + 27 <= bytes.size()) {
    uint8_t* header = bytes.data() + at;
    const int segments = header[26];
    const size_t body = at + 27 + static_cast<size_t>(segments);
    size_t offset = body;
    bool packetStarts = (header[5] & 1) == 0;  // not a continued packet
    for (int i = 0; i < segments; ++i) {
      if (packetStarts && packets >= 3 && header[27 + i] > 0 && offset < bytes.size()) bytes[offset] |= 1;
      offset += header[27 + i];
      packetStarts = header[27 + i] < 255;
      if (packetStarts) ++packets;
    }
    if (offset > bytes.size()) break;
    ogg_page page{};
    page.header = header;
    page.header_len = 27 + segments;
    page.body = bytes.data() + body;
    page.body_len = static_cast<long>(offset - body);
    ogg_page_checksum_set(&page);
    at = offset;
  }
  return bytes;
}

// One channel of interleaved samples.
inline std::vector<int16_t> Channel(const std::vector<int16_t>& pcm, int channels, int which) {
  std::vector<int16_t> out;
  for (size_t i = static_cast<size_t>(which); i < pcm.size(); i += static_cast<size_t>(channels))
    out.push_back(pcm[i]);
  return out;
}

inline double Rms(const std::vector<int16_t>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// A sine's frequency from its sign changes (small values count as zero to ignore dither).
inline double ZeroCrossingHz(const std::vector<int16_t>& samples, int rate) {
  int crossings = 0;
  int last = 0;
  for (int16_t s : samples) {
    const int sign = s > 64 ? 1 : s < -64 ? -1 : 0;
    if (sign != 0) {
      if (last != 0 && sign != last) ++crossings;
      last = sign;
    }
  }
  return crossings / 2.0 * rate / static_cast<double>(samples.size());
}

}  // namespace audiotest
