// The client's sound manager: CSoundMgr ("ISoundMgr.Client") turns the game module's requests
// (post an event on an emitter, switches, states, parameters, the listener, bank sets) into calls
// of the sound back-end, keeps one CSoundInstance per sounding emitter and hands the kit's
// end-of-event and marker notifications back to emitters.
//
// Contract
// - Callers: the game module through ISoundMgr (SoundMgrInterface.h); the engine client, which
//   mirrors "Sound.Enable" into SetEnabled and calls Update once per client frame; the "bnk"
//   resource type (SoundBankType.h), which loads banks through LoadBank/UnloadBank.
// - The back-end (engine/sound/backend/SoundBackend.h) is given with SetBackend before Init;
//   without one Init fails. Init hooks the back-end's kit callback to this manager's queue and
//   registers the global emitter; Term unhooks under the queue's lock, stops the back-end, then
//   frees the cookies of events whose end never came and every record still queued. An Init
//   after a Term starts over: instances from before are dropped and their emitters detached.
// - Limits: kMaxSoundInstances active instances (further emitters get none and their calls
//   answer 0 or false); an ownerless instance with events pending is stopped and dropped after
//   kSoundOwnerlessDropCount updates. One instance per kit emitter id: an emitter that needs an
//   instance takes back an ownerless one still playing out on its id. Emitters whose id is
//   kAllSoundEmitters or kSoundGlobalEmitterId get no instance.
// - Threads: everything on the main thread, except SoundEventCallback (the kit's thread), which
//   touches only the queue. The "bnk" type's loading step runs on the resource loader thread and
//   reads only the enabled flag (atomic).
// - Console variables: "Sound.EnableLoader" (read by Init) and "Sound.EnableSoundWhileLoading"
//   (read by StopAll), SoundMgrVars.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/core/memory/FixedPool.h"
#include "engine/core/memory/GrowableArray.h"
#include "engine/core/ref/ObjectRef.h"
#include "engine/sound/backend/SoundBackend.h"
#include "engine/sound/manager/SoundBankSets.h"
#include "engine/sound/manager/SoundEmitter.h"
#include "engine/sound/manager/SoundEventQueue.h"
#include "engine/sound/manager/SoundInstance.h"
#include "engine/sound/manager/SoundMgrInterface.h"

namespace qv {

class CResourceType;

inline constexpr uint32_t kMaxSoundInstances = 1024;
inline constexpr uint32_t kSoundInstancesPerChunk = 48;
inline constexpr uint32_t kSoundGlobalEmitterId = 1;
inline constexpr char kSoundGlobalEmitterName[] = "SoundManagerGlobalEmitter";
// NewEmitterId counts up from here: the first id handed out is one more.
inline constexpr uint32_t kSoundFirstEmitterCounter = 67;
inline constexpr char kSoundBankTypeName[] = "bnk";

class CSoundMgr final : public ISoundMgr {
 public:
  CSoundMgr();
  ~CSoundMgr() override;
  CSoundMgr(const CSoundMgr&) = delete;
  CSoundMgr& operator=(const CSoundMgr&) = delete;

  // Main thread, before Init (the back-end must outlive the manager's Term).
  void SetBackend(ISoundBackend* backend) { backend_ = backend; }

  const char* GetClassName() const override { return "CSoundMgr"; }
  int Init(const char* languageFolder) override;
  bool Term() override;
  int RenderAudio() override;
  void SetEnabled(bool enabled) override { enabled_.store(enabled, std::memory_order_relaxed); }
  bool IsEnabled() const override { return enabled_.load(std::memory_order_relaxed); }
  bool StopObjectSounds(CSoundInstance* instance) override;
  int StopAll(bool force) override;
  uint32_t PostGlobalEvent(const char* eventName) override;
  uint32_t PostEvent(CSoundEmitter* emitter, const char* eventName) override;
  uint32_t PostEventById(CSoundEmitter* emitter, uint32_t eventId) override;
  bool StopPlayingId(CSoundInstance* instance, uint32_t playingId, int32_t fadeMs) override;
  bool StopEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) override;
  bool PauseEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) override;
  bool ResumeEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) override;
  bool SetStateById(const char* group, uint32_t stateId) override;
  bool SetState(const char* group, const char* state) override;
  bool GetState(const char* group, uint32_t* stateId) override;
  bool SetObjectSwitch(CSoundEmitter* emitter, const char* group, const char* switchName) override;
  bool SetObjectParameter(CSoundEmitter* emitter, const char* name, float value) override;
  bool SetGlobalParameter(const char* name, float value) override;
  bool SetListener(const Vec3& position, const Vec3& front, const Vec3& top, uint32_t listenerIndex) override;
  bool GetListenerPosition(Vec3* out) override;
  bool GetListenerFront(Vec3* out) override;
  bool GetListenerTop(Vec3* out) override;
  bool SetListenerFocus(bool enabled, const Vec3& point) override;
  bool GetListenerFocus(Vec3* out) override;
  bool IsListenerFocusEnabled() override;
  bool SetOrientationOverride(bool enabled, const Vec3& front) override;
  uint32_t NewEmitterId() override { return ++emitterCounter_; }
  bool StopInstance(CSoundEmitter* emitter) override;
  bool IsObjectPlaying(CSoundEmitter* emitter) override;
  float GetMaxRadius(uint32_t emitterId) override;
  bool UseBankSet(const SoundBankSet& set, bool add) override;
  bool LoadBank(SoundBankResource* bank) override;
  bool UnloadBank(SoundBankResource* bank) override;
  int Update() override;
  uint32_t GetSoundId(const char* name) override;
  uint32_t GetInstanceCount() override { return activeCount_; }
  CSoundInstance* GetInstance(uint32_t index) override;
  CSoundInstance* FindInstanceByEmitter(uint32_t emitterId) override;

  bool IsInitialized() const { return initialized_; }
  // The bank set whose events are current ("" when none).
  const std::string& GetCurrentBankSet() const { return currentBankSet_; }
  // Cookies of posted events whose end has not been handled.
  size_t GetOutstandingCookieCount() const;

 private:
  bool Talks() const { return IsEnabled() && backend_ != nullptr; }
  // The emitter's instance, refreshed; a new one attached when it has none. Null at the limit.
  CSoundInstance* InstanceFor(CSoundEmitter* emitter);
  void DestroyInstance(CSoundInstance* instance);
  void DropAllInstances();
  void DestroyCookie(SoundEventCookie* cookie);
  void FreeOutstandingCookies();
  void HookQueue(bool hook);
  void ChooseBankSet();
  void SwitchBankSetEvents(const std::string& name, const std::string& enterEvent, const std::string& leaveEvent);
  void DeliverEvents();
  void RegisterBankType();
  void UnregisterBankType();

  ISoundBackend* backend_ = nullptr;
  std::atomic<bool> enabled_{true};
  uint32_t emitterCounter_ = kSoundFirstEmitterCounter;
  uint32_t activeCount_ = 0;
  CSoundInstance* active_[kMaxSoundInstances] = {};
  float lastUpdateTime_ = 0.0f;
  bool initialized_ = false;
  bool bankTypeRegistered_ = false;
  Vec3 listenerPosition_;
  Vec3 listenerFront_;
  Vec3 listenerTop_;
  Vec3 listenerFocus_;
  CFixedPool instancePool_;
  CSoundBankSets bankSets_;
  std::string currentBankSet_;
  std::string currentLeaveEvent_;
  SoundEventQueue queue_;
  RefRingHead outstandingCookies_;
  uint32_t deliveryDepth_ = 0;  // DeliverEvents runs (handlers may call Update again)
};

// The registered manager ("ISoundMgr.Client").
CSoundMgr& GetClientSoundMgr();

}  // namespace qv
