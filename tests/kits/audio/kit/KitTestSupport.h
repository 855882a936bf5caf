#pragma once
// A kit on the loopback device, banks built from descriptions, and callbacks recorded.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kits/audio/AudioKit.h"
#include "tests/kits/audio/AudioTestSupport.h"
#include "tools/sound/bank/BankDescription.h"

namespace kittest {

constexpr int kRate = 48000;
constexpr size_t kTickFrames = 768;  // 16 ms

struct SCall {
  uint32_t type = 0;
  void* cookie = nullptr;
  audiokit::PlayingId playing = 0;
  std::string label;
};

// Callbacks are plain functions: they record into one shared list.
inline std::mutex gCallsLock;
inline std::vector<SCall> gCalls;

inline void Record(uint32_t type, const audiokit::SCallbackInfo& info) {
  std::lock_guard guard(gCallsLock);
  gCalls.push_back({type, info.cookie, info.playingId, info.markerLabel ? info.markerLabel : ""});
}

inline std::vector<SCall> Calls() {
  std::lock_guard guard(gCallsLock);
  return gCalls;
}

inline std::vector<uint8_t> Tone(double hz, uint64_t frames) {
  qvtools::SToneParams tone;
  tone.frequency = hz;
  tone.frames = frames;
  tone.rate = kRate;
  return audiotest::ToneBytes(tone);
}

// The bank a description builds; media files are looked up in `files`.
inline std::vector<uint8_t> BuildBank(const std::string& text, const std::map<std::string, std::vector<uint8_t>>& files) {
  std::vector<uint8_t> bytes;
  std::string error;
  const bool ok = qv::tools::BuildSoundBank(
      text,
      [&](const std::string& path, std::vector<uint8_t>& out, std::string& why) {
        const auto it = files.find(path);
        if (it == files.end()) {
          why = "no file " + path;
          return false;
        }
        out = it->second;
        return true;
      },
      bytes, error);
  EXPECT_TRUE(ok) << error;
  return bytes;
}

class LoopbackKit : public testing::Test {
 protected:
  void SetUp() override {
    // The loopback device needs no system sound server; without this OpenAL probes one and
    // starts that server's client threads in the test (a caller's setting wins).
    setenv("ALSOFT_DRIVERS", "null", 0);
    {
      std::lock_guard guard(gCallsLock);
      gCalls.clear();
    }
    audiokit::SKitSettings settings;
    settings.output = audiokit::SKitSettings::EOutputKind::Loopback;
    settings.loopbackRate = kRate;
    settings.loopbackFramesPerTick = kTickFrames;
    settings.loopbackSink = [this](const int16_t* samples, size_t frames) {
      out_.insert(out_.end(), samples, samples + frames * 2);
    };
    ASSERT_TRUE(kit_.Init(settings));
    ASSERT_TRUE(kit_.RegisterObject(kObject, "object"));
  }

  void Load(const std::vector<uint8_t>& bank) {
    bank_ = bank;
    ASSERT_TRUE(kit_.LoadBank(bank_.data(), static_cast<uint32_t>(bank_.size()), bankId_));
  }

  // Runs `ticks` ticks and answers what they rendered.
  std::vector<int16_t> Tick(size_t ticks) {
    out_.clear();
    for (size_t i = 0; i < ticks; ++i) kit_.Process();
    return out_;
  }

  // Ticks that cover `ms` milliseconds.
  static size_t Ticks(double ms) { return static_cast<size_t>(ms * kRate / 1000.0 / kTickFrames) + 1; }

  static double Level(const std::vector<int16_t>& stereo, int channel) {
    return audiotest::Rms(audiotest::Channel(stereo, 2, channel));
  }

  static constexpr audiokit::ObjectId kObject = 100;
  audiokit::CAudioKit kit_;
  std::vector<uint8_t> bank_;
  audiokit::BankId bankId_ = 0;
  std::vector<int16_t> out_;
};

inline uint32_t Id(const char* name) { return audiokit::NameToId(name); }

}  // namespace kittest
