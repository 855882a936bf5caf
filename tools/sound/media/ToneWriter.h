#pragma once
// Writes synthesised sine tones as Ogg Vorbis media, for tests, fuzz seeds and the sample game.
// The engine only reads Vorbis; this is the one place that encodes it.
#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct SToneParams {
  double frequency = 440.0;  // Hz
  uint64_t frames = 48000;   // length in frames
  int rate = 48000;          // Hz
  int channels = 1;          // every channel carries the same tone
  double amplitude = 0.5;    // of full scale
  float quality = 0.4f;      // Vorbis VBR quality, -0.1 to 1
  uint32_t serial = 0x51560001;  // the Ogg stream's serial number (links of a chain differ)
};

// Encodes the tone; false with an error text when the encoder refuses the settings.
bool EncodeTone(const SToneParams& tone, std::vector<uint8_t>& out, std::string* error);

// The tone's samples as the encoder is given them (interleaved 16-bit), for comparisons.
std::vector<int16_t> SynthesiseTone(const SToneParams& tone);

}  // namespace qvtools
