// CSoundBackend: the sound back-end over our audio kit (kits/audio), the only object that talks to
// the kit. It starts the kit and the sound file I/O (packages and loose files through the file
// manager), ticks the kit on its own thread "SoundUpdateThread" every 16 ms, places emitters for
// the kit under the listener focus (SoundFocus.h) and hands the kit's end-of-event and marker
// callbacks to SoundEventCallback.
//
// Contract
// - The sound manager calls the ISoundBackend operations (SoundBackend.h); the process's back-end
//   is GetSoundBackend(), which the engine client gives the manager before its Init.
// - The kit settings source, asked at each Init, chooses the output: the default device (a
//   machine without one goes on silent), none, or the loopback device that renders into memory
//   (headless runs and tests). Without a source the kit plays on the default device.
// - Init starts, in order: the file I/O, the kit (its file hook, its language observer), the
//   update thread. A step that fails undoes the steps before it, so Init may be tried again.
// - SetLanguage: the language folder of loose files; the kit's language for the five known
//   folders; and, on the first call after each Init, the file packages "Streaming", "EnglishUS",
//   "FrenchFrance", "German", "Italian" and "SpanishSpain" (a package that does not load is
//   skipped: its files fall through to loose files).
// - SetEmitterPosition applies the focus when on, then the orientation override when on, gives
//   the kit the position and front, and sets the emitter's game parameter "gp_distance" to the
//   placed position's distance from the listener.
// - Positions and directions are the engine's (x right, y up, z forward); the back-end flips z
//   for the kit, whose axes are right-handed. A listener, focus point, override or emitter
//   placement that is not finite (or that the kit refuses) answers false and changes nothing.
// - Term stops the update thread (joins it), unloads the packages, stops the kit and the file I/O.
//
// Threads
// - Every operation runs on the main thread. The update thread runs only the kit's tick; the kit
//   reads streamed media through the file I/O on that thread and fires its callbacks there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "engine/core/thread/Thread.h"
#include "engine/sound/backend/SoundBackend.h"
#include "engine/sound/backend/SoundKitFileHook.h"
#include "engine/sound/fileio/SoundFileIO.h"
#include "kits/audio/AudioKit.h"

namespace qv {

class CFileMgr;

inline constexpr char kSoundUpdateThreadName[] = "SoundUpdateThread";
inline constexpr uint32_t kSoundUpdateIntervalMs = 16;
inline constexpr size_t kSoundUpdateStackSize = 64 * 1024;
inline constexpr char kSoundDistanceParameter[] = "gp_distance";

// The file packages SetLanguage loads, in this order (the newest is searched first).
inline constexpr const char* kSoundPackageNames[] = {"Streaming", "EnglishUS", "FrenchFrance",
                                                     "German",    "Italian",   "SpanishSpain"};

// The kit's language name of a language folder ("EnglishUS" gives "English(US)"); null for a
// folder that is none of the five.
const char* SoundKitLanguageOfFolder(const char* folderName);

class CSoundBackend final : public ISoundBackend {
 public:
  // Files come through the process's file manager unless a test gives its own; it must outlive
  // this object.
  CSoundBackend();
  explicit CSoundBackend(CFileMgr& files);
  ~CSoundBackend() override;
  CSoundBackend(const CSoundBackend&) = delete;
  CSoundBackend& operator=(const CSoundBackend&) = delete;

  // Main thread, before Init.
  void SetKitSettingsSource(std::function<audiokit::SKitSettings()> source) { kitSettingsSource_ = std::move(source); }

  bool Init() override;
  void Term() override;
  bool SetLanguage(const char* folderName) override;

  bool RegisterEmitter(uint32_t emitterId, const char* name) override;
  void UnregisterEmitter(uint32_t emitterId) override;
  void StopEmitter(uint32_t emitterId) override;

  uint32_t PostEvent(uint32_t emitterId, uint32_t eventId) override;
  uint32_t PostEventWithCallback(uint32_t emitterId, uint32_t eventId, SoundEventCookie* cookie) override;
  void StopPlayingId(uint32_t playingId, int32_t fadeMs) override;
  bool StopEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) override;
  bool PauseEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) override;
  bool ResumeEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) override;

  bool SetState(const char* group, const char* state) override;
  bool SetStateById(const char* group, uint32_t stateId) override;
  bool GetState(const char* group, uint32_t* stateId) override;
  bool SetSwitch(uint32_t emitterId, const char* group, const char* switchName) override;
  bool SetParameter(uint32_t emitterId, const char* name, float value) override;
  bool SetAuxSends(uint32_t emitterId, const SoundAuxSend* sends, uint32_t count) override;

  bool SetListener(const Vec3& position, const Vec3& front, const Vec3& top, uint32_t listenerIndex) override;
  bool SetFocus(bool enabled, const Vec3& point) override;
  bool IsFocusEnabled() const override { return focusEnabled_; }
  bool SetOrientationOverride(bool enabled, const Vec3& front) override;
  bool SetEmitterPosition(uint32_t emitterId, const Vec3& position, const Vec3& front) override;

  bool LoadBank(const void* data, uint32_t size, uint32_t* bankId) override;
  bool UnloadBank(uint32_t bankId, const void* data) override;

  uint32_t GetIdFromName(const char* name) override;
  float GetMaxRadius(uint32_t emitterId) override;
  float GetTime() override;
  int ServiceOutput() override;

  void SetCallbackQueue(SoundEventQueue* queue) override;

  // For the run report and tests: the kit, the file I/O, whether the update thread runs, and the
  // largest sample the output has rendered so far (0 to 32767).
  audiokit::CAudioKit& Kit() { return kit_; }
  SoundFileIO& FileIO() { return fileIO_; }
  bool IsUpdateThreadRunning() const { return running_.load(std::memory_order_acquire); }
  int PeakLevel() const { return kit_.PeakLevel(); }

 private:
  static int UpdateThread(void* self);
  bool ActOnEvent(uint32_t emitterId, uint32_t eventId, audiokit::EEventAction action, int32_t fadeMs);

  std::function<audiokit::SKitSettings()> kitSettingsSource_;
  SoundFileIO fileIO_;
  CSoundKitFileHook fileHook_{fileIO_};
  audiokit::CAudioKit kit_;
  CThread thread_;
  CEvent stop_;
  std::atomic<bool> running_{false};
  bool fileIOStarted_ = false;
  bool packagesLoaded_ = false;
  Vec3 listener_;
  bool focusEnabled_ = false;
  Vec3 focusPoint_;
  bool orientationOverride_ = false;
  Vec3 overrideFront_;
};

// The process's back-end (built on first use). Main thread.
CSoundBackend& GetSoundBackend();

}  // namespace qv
