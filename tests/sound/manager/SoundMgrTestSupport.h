// A manager over the recording back-end, initialised, and emitters that log what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/sound/manager/SoundMgr.h"
#include "tests/sound/manager/FakeSoundBackend.h"

namespace qv::test {

class TestEmitter final : public CSoundEmitter {
 public:
  explicit TestEmitter(uint32_t id, const char* name = "emitter") : name_(name) { soundEmitterId = id; }

  bool GetSoundTransform(Vec3* position, Vec3* front) override {
    if (!hasPosition) return false;
    *position = this->position;
    front->x = 1.0f;
    return true;
  }
  void GetSoundName(bool* flag, const char** name) override {
    *flag = true;
    *name = name_.c_str();
  }
  void OnSoundMarker(uint32_t eventId, uint32_t playingId, const char* label) override {
    received.push_back("marker " + std::to_string(eventId) + " " + std::to_string(playingId) + " " + label);
  }
  void OnSoundEnd(uint32_t eventId, uint32_t playingId) override {
    received.push_back("end " + std::to_string(eventId) + " " + std::to_string(playingId));
    if (onEnd) onEnd();
  }

  bool hasPosition = true;
  // Runs inside OnSoundEnd, after the end is recorded: what a game does in its handler.
  std::function<void()> onEnd;
  Vec3 position;
  std::vector<std::string> received;

 private:
  std::string name_;
};

// What the kit's thread would report for a cookie.
inline void KitReports(uint32_t type, SoundEventCookie* cookie, uint32_t playingId, const char* label = nullptr) {
  SoundCallbackRecord record;
  record.cookie = cookie;
  record.playingId = playingId;
  record.markerLabel = label;
  SoundEventCallback(type, &record);
}

class SoundMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.SetBackend(&backend);
    ASSERT_EQ(manager.Init("EnglishUS"), 0);
    backend.Clear();
  }
  void TearDown() override { manager.Term(); }

  FakeSoundBackend backend;
  CSoundMgr manager;
};

}  // namespace qv::test
