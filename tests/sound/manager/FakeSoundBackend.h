// A back-end that records every call as a line of text ("StopEmitter 68") and answers as the test
// sets it up. It keeps no state of the manager's: the callback hook goes through the shared
// SetSoundEventHook like the real back-end's, and playing ids count up from 1000.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/backend/SoundBackend.h"

namespace qv::test {

// Stands in for the sound back-end in manager tests: most calls are turned into a line of text in
// one shared list, and the return values come from public fields that a test sets beforehand.
// Accepted posts draw increasing playing ids, and those with callbacks also keep their cookie for
// the test to use later. An optional thread plays the kit's own; shutting down runs a test hook
// and then waits for that thread.
class FakeSoundBackend final : public ISoundBackend {
 public:
  // Joins in case Term was never called, since destroying a std::thread that is still joinable
  // ends the program.
  ~FakeSoundBackend() override { StopKitThread(); }

  // Answers.
  bool initResult = true;
  bool languageResult = true;
  // Makes both kinds of post return 0, the value for a failed post.
  bool postFails = false;
  bool actionResult = true;
  float time = 0.0f;

  std::vector<std::string> calls;
  std::vector<SoundEventCookie*> cookies;  // of every accepted post with callbacks, in order
  // The queue given most recently, null again after unhooking.
  SoundEventQueue* hookedQueue = nullptr;

  // Drops only the recorded lines; cookies, answers and the playing-id counter carry on.
  void Clear() { calls.clear(); }
  // The whole line must match, arguments included: "StopEmitter 6" does not match a recorded
  // "StopEmitter 68".
  bool Called(const std::string& line) const {
    for (const std::string& call : calls) {
      if (call == line) return true;
    }
    return false;
  }

  // Runs `body` on a thread that stands for the kit's own; Term stops and joins it as the real
  // kit's shutdown does.
  void StartKitThread(std::function<void()> body) { kitThread_ = std::thread(std::move(body)); }
  // Runs inside Term while the kit thread may still be working, so a test can act in that window
  // or tell the thread to finish.
  std::function<void()> onTermBeforeJoin;

  // The comma operator records the call first and then yields the configured answer; the other
  // one-line methods work the same way.
  bool Init() override { return Log("Init"), initResult; }
  // The order matters: the hook comes before the join, because afterwards the thread has ended.
  void Term() override {
    Log("Term");
    if (onTermBeforeJoin) onTermBeforeJoin();
    StopKitThread();
  }
  bool SetLanguage(const char* folder) override { return Log("SetLanguage " + std::string(folder)), languageResult; }
  bool RegisterEmitter(uint32_t id, const char* name) override {
    return Log("RegisterEmitter " + std::to_string(id) + " " + name), true;
  }
  void UnregisterEmitter(uint32_t id) override { Log("UnregisterEmitter " + std::to_string(id)); }
  void StopEmitter(uint32_t id) override { Log("StopEmitter " + Id(id)); }
  uint32_t PostEvent(uint32_t emitter, uint32_t event) override {
    Log("PostEvent " + Id(emitter) + " " + std::to_string(event));
    // A failed post uses up no id. The counter is raised before it is returned, so the first
    // accepted post gets 1001.
    return postFails ? 0 : ++lastPlayingId_;
  }
  uint32_t PostEventWithCallback(uint32_t emitter, uint32_t event, SoundEventCookie* cookie) override {
    Log("PostEventWithCallback " + Id(emitter) + " " + std::to_string(event));
    // Returning here keeps the cookie of a failed post out of the list, so the list holds only
    // those that may still receive callbacks.
    if (postFails) return 0;
    cookies.push_back(cookie);
    return ++lastPlayingId_;
  }
  void StopPlayingId(uint32_t playing, int32_t fade) override {
    Log("StopPlayingId " + std::to_string(playing) + " " + std::to_string(fade));
  }
  bool StopEvent(uint32_t e, uint32_t ev, int32_t f) override { return Log("StopEvent" + Args(e, ev, f)), actionResult; }
  bool PauseEvent(uint32_t e, uint32_t ev, int32_t f) override { return Log("PauseEvent" + Args(e, ev, f)), actionResult; }
  bool ResumeEvent(uint32_t e, uint32_t ev, int32_t f) override {
    return Log("ResumeEvent" + Args(e, ev, f)), actionResult;
  }
  bool SetState(const char* g, const char* s) override { return Log("SetState " + std::string(g) + " " + s), true; }
  bool SetStateById(const char* g, uint32_t s) override {
    return Log("SetStateById " + std::string(g) + " " + std::to_string(s)), true;
  }
  bool GetState(const char* g, uint32_t* s) override {
    *s = 7;
    return Log("GetState " + std::string(g)), true;
  }
  bool SetSwitch(uint32_t e, const char* g, const char* s) override {
    return Log("SetSwitch " + Id(e) + " " + g + " " + s), true;
  }
  // std::to_string writes six decimals, so a value of 0.5 is recorded as "0.500000".
  bool SetParameter(uint32_t e, const char* n, float v) override {
    return Log("SetParameter " + Id(e) + " " + n + " " + std::to_string(v)), true;
  }
  // Only the number of sends is recorded, not their contents.
  bool SetAuxSends(uint32_t e, const SoundAuxSend*, uint32_t count) override {
    return Log("SetAuxSends " + Id(e) + " " + std::to_string(count)), true;
  }
  bool SetListener(const Vec3&, const Vec3&, const Vec3&, uint32_t index) override {
    return Log("SetListener " + std::to_string(index)), true;
  }
  bool SetFocus(bool enabled, const Vec3&) override {
    // Kept so that IsFocusEnabled answers with the last setting.
    focus_ = enabled;
    return Log("SetFocus " + std::to_string(enabled)), true;
  }
  bool IsFocusEnabled() const override { return focus_; }
  bool SetOrientationOverride(bool enabled, const Vec3&) override {
    return Log("SetOrientationOverride " + std::to_string(enabled)), true;
  }
  // Of both vectors only the x of the position reaches the line, which expected texts have to
  // allow for.
  bool SetEmitterPosition(uint32_t e, const Vec3& p, const Vec3&) override {
    return Log("SetEmitterPosition " + Id(e) + " " + std::to_string(p.x)), true;
  }
  bool LoadBank(const void*, uint32_t size, uint32_t* bankId) override {
    Log("LoadBank " + std::to_string(size));
    *bankId = 55;
    return true;
  }
  bool UnloadBank(uint32_t bankId, const void*) override { return Log("UnloadBank " + std::to_string(bankId)), true; }
  // Names of the form "e<number>" have that number as id; every other name 999.
  uint32_t GetIdFromName(const char* name) override {
    Log("GetIdFromName " + std::string(name));
    return name[0] == 'e' ? static_cast<uint32_t>(std::stoul(name + 1)) : 999;
  }
  float GetMaxRadius(uint32_t e) override { return Log("GetMaxRadius " + Id(e)), 12.5f; }
  // Reading the time leaves no line, so polling does not clutter the expected calls.
  float GetTime() override { return time; }
  int ServiceOutput() override { return 3; }
  // Records the direction of the change and installs the queue in the shared hook; a null queue
  // removes it.
  void SetCallbackQueue(SoundEventQueue* queue) override {
    Log(queue != nullptr ? "SetCallbackQueue hook" : "SetCallbackQueue unhook");
    hookedQueue = queue;
    SetSoundEventHook(queue);
  }

 private:
  void Log(std::string line) { calls.push_back(std::move(line)); }
  static std::string Id(uint32_t id) { return id == kAllSoundEmitters ? std::string("all") : std::to_string(id); }
  // Starts with a space so that it can follow the method name directly, as in "StopEvent 68 500
  // 100".
  static std::string Args(uint32_t e, uint32_t ev, int32_t f) {
    return " " + Id(e) + " " + std::to_string(ev) + " " + std::to_string(f);
  }
  void StopKitThread() {
    // The check covers both a test that started no thread and a second call from the destructor
    // after Term. Nothing here tells the body to stop, so it must end by itself or be told to by
    // the hook in Term.
    if (kitThread_.joinable()) kitThread_.join();
  }

  uint32_t lastPlayingId_ = 1000;
  bool focus_ = false;
  std::thread kitThread_;
};

}  // namespace qv::test
