// The sound back-end as the sound manager sees it: the only caller of the audio kit. The manager
// turns game requests into these calls; the back-end owns the kit, its threads and its output.
//
// Contract
// - ISoundBackend: every service the manager uses. Ids are the kit's 32-bit ids (event, bank,
//   playing id with 0 for nothing playing, emitter id with kAllSoundEmitters for every emitter).
//   "true" means that the kit answered success.
// - SoundEventCallback: the function handed to the kit with every post that asks for callbacks.
//   It turns an end of event (type 1) or a marker (type 4) into a SoundEvent and appends it to
//   the hooked SoundEventQueue; other types are ignored, and with no queue hooked it is dropped.
// - The hook: a back-end's SetCallbackQueue stores the queue with SetSoundEventHook, which is
//   what SoundEventCallback reads.
//
// Threads
// - Every ISoundBackend operation is called on the main thread.
// - SoundEventCallback runs on the kit's own thread. It reads the hook, the cookie's emitter id
//   and the record, and touches nothing else; the queue's push takes the queue's lock and refuses
//   records once the manager has closed the queue, so a callback in flight while the manager
//   unhooks never reaches a queue that stopped listening.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

class SoundEventQueue;
struct SoundEventCookie;

// Emitter id that stands for every emitter (stop everything, global parameters).
inline constexpr uint32_t kAllSoundEmitters = 0xFFFFFFFFu;

// Callback types the kit reports, and the flags a post asks for (end of event | marker).
inline constexpr uint32_t kSoundCallbackEndOfEvent = 1;
inline constexpr uint32_t kSoundCallbackMarker = 4;
inline constexpr uint32_t kSoundCallbackFlags = kSoundCallbackEndOfEvent | kSoundCallbackMarker;

// The most aux sends the kit takes for one emitter.
inline constexpr uint32_t kMaxSoundAuxSends = 4;

struct SoundAuxSend {
  uint32_t auxBusId = 0;
  float level = 0.0f;
};

// What the kit hands its callback: the cookie given with the post, the playing id, and for a
// marker its label (the kit's text, valid during the call only).
struct SoundCallbackRecord {
  SoundEventCookie* cookie = nullptr;
  uint32_t playingId = 0;
  const char* markerLabel = nullptr;
};

class ISoundBackend {
 public:
  virtual ~ISoundBackend() = default;

  // Starts the kit; false when any step failed (the back-end has then undone what it did).
  virtual bool Init() = 0;
  virtual void Term() = 0;
  // The language folder ("EnglishUS"); false when the folder name does not fit its path limit.
  virtual bool SetLanguage(const char* folderName) = 0;

  virtual bool RegisterEmitter(uint32_t emitterId, const char* name) = 0;
  // Stops everything on the emitter, then unregisters it.
  virtual void UnregisterEmitter(uint32_t emitterId) = 0;
  // Stops everything on the emitter; kAllSoundEmitters stops everything everywhere.
  virtual void StopEmitter(uint32_t emitterId) = 0;

  // Playing id, 0 on failure.
  virtual uint32_t PostEvent(uint32_t emitterId, uint32_t eventId) = 0;
  // Posts with kSoundCallbackFlags, SoundEventCallback and the cookie; playing id, 0 on failure
  // (and then the kit keeps no reference to the cookie).
  virtual uint32_t PostEventWithCallback(uint32_t emitterId, uint32_t eventId, SoundEventCookie* cookie) = 0;
  // Linear fades.
  virtual void StopPlayingId(uint32_t playingId, int32_t fadeMs) = 0;
  virtual bool StopEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) = 0;
  virtual bool PauseEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) = 0;
  virtual bool ResumeEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) = 0;

  // Global states, switches and game parameters by name (parameters: no interpolation time,
  // linear curve).
  virtual bool SetState(const char* group, const char* state) = 0;
  virtual bool SetStateById(const char* group, uint32_t stateId) = 0;
  virtual bool GetState(const char* group, uint32_t* stateId) = 0;
  virtual bool SetSwitch(uint32_t emitterId, const char* group, const char* switchName) = 0;
  virtual bool SetParameter(uint32_t emitterId, const char* name, float value) = 0;
  // At most kMaxSoundAuxSends pairs.
  virtual bool SetAuxSends(uint32_t emitterId, const SoundAuxSend* sends, uint32_t count) = 0;

  virtual bool SetListener(const Vec3& position, const Vec3& front, const Vec3& top, uint32_t listenerIndex) = 0;
  virtual bool SetFocus(bool enabled, const Vec3& point) = 0;
  virtual bool IsFocusEnabled() const = 0;
  virtual bool SetOrientationOverride(bool enabled, const Vec3& front) = 0;
  // The back-end may limit the position it gives the kit; the caller's vectors stay as they are.
  virtual bool SetEmitterPosition(uint32_t emitterId, const Vec3& position, const Vec3& front) = 0;

  // A bank from a memory block that stays alive until it is unloaded; false and id 0 on failure.
  virtual bool LoadBank(const void* data, uint32_t size, uint32_t* bankId) = 0;
  // False for bank id 0.
  virtual bool UnloadBank(uint32_t bankId, const void* data) = 0;

  // The kit's id of a name.
  virtual uint32_t GetIdFromName(const char* name) = 0;
  // The largest radius among the sounds playing on the emitter, -1 when nothing plays there.
  virtual float GetMaxRadius(uint32_t emitterId) = 0;
  // Seconds since the program started.
  virtual float GetTime() = 0;
  // One service call of the kit's output device; 0 when the kit has no output device.
  virtual int ServiceOutput() = 0;

  // Points SoundEventCallback at the manager's queue (null unhooks); implementations store it
  // with SetSoundEventHook.
  virtual void SetCallbackQueue(SoundEventQueue* queue) = 0;
};

// The queue SoundEventCallback appends to (null: callbacks are dropped). Any thread.
void SetSoundEventHook(SoundEventQueue* queue);
SoundEventQueue* GetSoundEventHook();

// The kit's callback; see the contract above. Kit thread.
void SoundEventCallback(uint32_t type, const SoundCallbackRecord* record);

}  // namespace qv
