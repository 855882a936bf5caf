// Writers of "vid" movie resources and of the small clips they carry, for tests, the fuzz seed
// corpus, the benchmark and qv-video.
//
// "vid" layout (what the engine's movie resource type reads): "VIDO", u32 version (5), then the
// payload: u32 memory size, two unused bytes, the file-flag byte, one unused byte, then either
// the movie file's bytes (flag 0) or a file name with its terminating zero (flag 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

inline constexpr uint32_t kVidVersion = 5;

// A "vid" whose payload holds the movie itself; `memorySize` 0 writes the payload's size.
std::vector<uint8_t> WriteVidMemory(const std::vector<uint8_t>& movie, uint32_t version = kVidVersion,
                                    uint32_t memorySize = 0);
// A "vid" that names a loose movie file.
std::vector<uint8_t> WriteVidFile(const std::string& fileName, uint32_t version = kVidVersion);

enum class ClipCodec { kLossless, kJpeg };

// A generated clip in Matroska. Frame i (from 0) has the samples
//   Y(x, y) = (x + 2y + 40i) mod 256, U(x, y) = (64 + x + 30i) mod 256, V(x, y) = (200 + y - 30i) mod 256
// (U and V at half size, 4:2:0), and with `alpha` A(x, y) = (255 - x - 3i) mod 256. Sound
// tracks carry 16-bit stereo at 48 kHz: track t a square wave of period 40 + 10t samples.
struct ClipSpec {
  ClipCodec codec = ClipCodec::kLossless;
  uint32_t width = 32;
  uint32_t height = 16;
  uint32_t frames = 4;
  uint32_t rate = 25;  // frames per second
  uint32_t soundTracks = 0;
  bool alpha = false;
};

// The clip's bytes; empty (and `error` set) when the encoder refuses.
std::vector<uint8_t> EncodeClip(const ClipSpec& spec, std::string* error = nullptr);

// A lossless 32x16 clip of `frames` frames at 25 per second (samples as EncodeClip's) with one
// MP2 sound track at 48 kHz that is stereo for its first `stereoPackets` packets and mono after:
// a stream whose decoded sound changes its channel layout midway, as hostile or spliced files do.
std::vector<uint8_t> EncodeChannelSwitchClip(uint32_t frames, uint32_t stereoPackets, std::string* error = nullptr);

}  // namespace qv::tools
