// ISoundMgr: the client's sound service as the game module and the engine client reach it, under
// "ISoundMgr.Client" in the interface registry. This header declares the face only and links
// nothing; emitters (SoundEmitter.h) and instances (SoundInstance.h) have their own headers.
//
// - Ids are the kit's 32-bit ids: event, bank and playing ids (0: nothing playing), emitter ids
//   (kAllSoundEmitters: every emitter) and ids of names (GetSoundId).
// - While disabled, every operation that talks to the kit for the game module does nothing and
//   answers false, 0 or null. Init, Term, RenderAudio, SetEnabled, IsEnabled, StopAll,
//   NewEmitterId, StopInstance, UseBankSet, Update, GetSoundId, GetInstanceCount, GetInstance and
//   FindInstanceByEmitter work in either state, and so does UnloadBank: a bank loaded while
//   enabled is unloaded before its bytes are freed.
// - An empty or null name makes a call answer false, 0 or null without reaching the kit.
// - Main thread only. Emitter callbacks run inside Update.
// The operations keep their slot order after IBaseInterface's destructor and class name.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class CSoundEmitter;
class CSoundInstance;

inline constexpr char kSoundMgrInterfaceName[] = "ISoundMgr.Client";

// A set of banks the game asks for, with the events that enter and leave it. The manager copies
// the texts; the caller's record may go once UseBankSet returns.
struct SoundBankSet {
  const char* name = nullptr;
  uint32_t priority = 0;
  const char* enterEvent = nullptr;
  const char* leaveEvent = nullptr;
  const char* fallbackName = nullptr;
  const char* fallbackEnterEvent = nullptr;
  const char* fallbackLeaveEvent = nullptr;
  int32_t refCount = 0;
};

// The loaded object of a "bnk" resource: the bank's bytes (16-byte aligned) and the kit's id.
struct SoundBankResource {
  uint32_t bankId = 0;
  uint32_t dataSize = 0;
  void* data = nullptr;
};

class ISoundMgr : public IBaseInterface {
 public:
  // 0 success, 1 failure.
  virtual int Init(const char* languageFolder) = 0;
  virtual bool Term() = 0;
  virtual int RenderAudio() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  virtual bool StopObjectSounds(CSoundInstance* instance) = 0;
  // Answers 0. Unless forced (or global sounds must not play through loading), sounds on the
  // global emitter go on.
  virtual int StopAll(bool force) = 0;
  virtual uint32_t PostGlobalEvent(const char* eventName) = 0;
  virtual uint32_t PostEvent(CSoundEmitter* emitter, const char* eventName) = 0;
  virtual uint32_t PostEventById(CSoundEmitter* emitter, uint32_t eventId) = 0;
  virtual bool StopPlayingId(CSoundInstance* instance, uint32_t playingId, int32_t fadeMs) = 0;
  virtual bool StopEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) = 0;
  virtual bool PauseEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) = 0;
  virtual bool ResumeEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) = 0;
  virtual bool SetStateById(const char* group, uint32_t stateId) = 0;
  virtual bool SetState(const char* group, const char* state) = 0;
  virtual bool GetState(const char* group, uint32_t* stateId) = 0;
  virtual bool SetObjectSwitch(CSoundEmitter* emitter, const char* group, const char* switchName) = 0;
  virtual bool SetObjectParameter(CSoundEmitter* emitter, const char* name, float value) = 0;
  virtual bool SetGlobalParameter(const char* name, float value) = 0;
  virtual bool SetListener(const Vec3& position, const Vec3& front, const Vec3& top, uint32_t listenerIndex) = 0;
  virtual bool GetListenerPosition(Vec3* out) = 0;
  virtual bool GetListenerFront(Vec3* out) = 0;
  virtual bool GetListenerTop(Vec3* out) = 0;
  virtual bool SetListenerFocus(bool enabled, const Vec3& point) = 0;
  virtual bool GetListenerFocus(Vec3* out) = 0;
  virtual bool IsListenerFocusEnabled() = 0;
  virtual bool SetOrientationOverride(bool enabled, const Vec3& front) = 0;
  virtual uint32_t NewEmitterId() = 0;
  // True when the emitter had an instance (it plays on and unregisters when dropped).
  virtual bool StopInstance(CSoundEmitter* emitter) = 0;
  virtual bool IsObjectPlaying(CSoundEmitter* emitter) = 0;
  virtual float GetMaxRadius(uint32_t emitterId) = 0;
  // Reference-counted use (add) or release of a bank set; always true.
  virtual bool UseBankSet(const SoundBankSet& set, bool add) = 0;
  virtual bool LoadBank(SoundBankResource* bank) = 0;
  virtual bool UnloadBank(SoundBankResource* bank) = 0;
  // Once per client frame; 1 when not initialised, else 0.
  virtual int Update() = 0;
  virtual uint32_t GetSoundId(const char* name) = 0;
  virtual uint32_t GetInstanceCount() = 0;
  virtual CSoundInstance* GetInstance(uint32_t index) = 0;
  virtual CSoundInstance* FindInstanceByEmitter(uint32_t emitterId) = 0;
};

}  // namespace qv
