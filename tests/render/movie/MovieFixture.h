// Fixtures of the movie tests: the generated clip's samples written out plainly (the oracle), a
// steady clock the test moves, a sound sink that records, and the renderer's device over the
// null back-end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "kits/device/null/NullDevice.h"
#include "kits/video/MovieDecoder.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {

// The generated clip's planes (tools/video/VidWriter.h states them); frame from 0.
inline uint8_t ExpectedY(uint32_t x, uint32_t y, uint32_t frame) { return static_cast<uint8_t>((x + 2 * y + 40 * frame) % 256); }
inline uint8_t ExpectedU(uint32_t x, uint32_t /*y*/, uint32_t frame) { return static_cast<uint8_t>((64 + x + 30 * frame) % 256); }
inline uint8_t ExpectedV(uint32_t /*x*/, uint32_t y, uint32_t frame) { return static_cast<uint8_t>((200 + y + 256 * 4 - 30 * frame) % 256); }
inline uint8_t ExpectedA(uint32_t x, uint32_t /*y*/, uint32_t frame) { return static_cast<uint8_t>((255 + 256 * 4 - x - 3 * frame) % 256); }

// The decoder's clock, moved by hand.
class ManualClock {
 public:
  ManualClock() { videokit::SetMovieClock([this] { return now; }); }
  ~ManualClock() { videokit::SetMovieClock(nullptr); }
  double now = 100.0;
};

class RecordingSink final : public videokit::ISoundSink {
 public:
  struct Track {
    uint32_t track = 0;
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;
    float gain = 1.0f;
    bool paused = false;
    bool closed = false;
  };
  uint32_t OpenTrack(uint32_t track, int channels, int rate) override {
    tracks[++lastHandle] = Track{track, channels, rate};
    return lastHandle;
  }
  void Queue(uint32_t handle, const int16_t* samples, size_t frames) override {
    Track& t = tracks[handle];
    t.samples.insert(t.samples.end(), samples, samples + frames * static_cast<size_t>(t.channels));
  }
  void SetGain(uint32_t handle, float gain) override { tracks[handle].gain = gain; }
  void Pause(uint32_t handle, bool paused) override { tracks[handle].paused = paused; }
  void CloseTrack(uint32_t handle) override { tracks[handle].closed = true; }
  std::map<uint32_t, Track> tracks;
  uint32_t lastHandle = 0;
};

// The renderer's device made by CRenderDevice::Create over the null back-end.
class NullMovieDevice {
 public:
  NullMovieDevice() {
    SetRendererClientValues(&clientValues);
    devicekit::null::NullScript script;
    UseNullDeviceBackend(script);
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    created = GetRenderDevice().Create(request, true, result);
  }
  ~NullMovieDevice() {
    GetRenderDevice().Release();
    SetRendererClientValues(nullptr);
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }
  FakeClientValues clientValues;
  bool created = false;
};

// Level 0 of an L8 texture, rows packed to `width`.
inline std::vector<uint8_t> ReadL8(devicekit::IBaseTexture* base, uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes;
  auto* texture = static_cast<devicekit::ITexture*>(base);
  devicekit::LockedRect locked;
  if (texture == nullptr || texture->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly) != devicekit::kOk) {
    return bytes;
  }
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    bytes.insert(bytes.end(), row, row + width);
  }
  texture->UnlockRect(0);
  return bytes;
}

// The expected plane of a frame, rows packed.
template <typename F>
std::vector<uint8_t> ExpectedPlane(uint32_t width, uint32_t height, uint32_t frame, F sample) {
  std::vector<uint8_t> bytes;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) bytes.push_back(sample(x, y, frame));
  }
  return bytes;
}

}  // namespace qv::test
