#pragma once
// The audio kit: the whole interface the sound back-end uses. Banks (kits/audio/bank) say what
// an event does; media (kits/audio/media) are decoded Ogg Vorbis; voices (kits/audio/voices) play
// them as OpenAL sources, which do the mixing, panning and distance attenuation. This layer keeps
// the game objects, states, switches, game parameters, loaded banks and playing ids, and turns
// posted events into voices.
//
// Who calls it, on which thread
// - The sound back-end, which owns one CAudioKit (one may be initialised at a time, since an
//   OpenAL context is current per process).
// - Process (the tick) runs on the sound thread, every 16 ms. Every other call comes from the
//   main thread (tests may use any thread). Every call takes the kit's lock, so a call never runs
//   while a tick does. Work that plays, stops, pauses or resumes sounds is queued and done by the
//   next tick, in the order it was asked for; values (states, switches, game parameters, aux
//   sends, positions) are stored at once and read by the tick when it needs them.
// - Callbacks run on the tick's thread, after the kit's lock is released, so a callback may call
//   the kit. The back-end queues them for the main thread.
//
// Events
// - PostEvent checks the event (a loaded bank has it) and the object (registered), gives the
//   playing id and queues the event; the tick runs its actions in order:
//   play: the media (embedded: decoded from the bank's bytes; streamed: read through the file
//     hook as it plays) on the object's position, with the action's gain and radius (or the
//     event's radius), looped or once; a switch container picks the media by the object's
//     switch of its group at that moment;
//   stop, pause, resume: what that event (or that media) plays on the object;
//   set state (global), set switch (on the object).
// - A playing id ends when every voice it started has ended or was stopped; an event that
//   started no voice ends at the tick that ran it. With kCallbackEndOfEvent the callback then
//   gets the end, once. With kCallbackMarker it gets each marker of its media as the voice's play
//   position passes the marker's frame (a voice that plays out reaches its remaining markers;
//   a stopped one does not). Markers past the end of their media are never reached.
// - Unloading a bank stops its voices at once (their playing ids end at the next tick).
//
// PCM streams (kits/audio/stream/PcmStream.h)
// - Sound fed as it is decoded elsewhere (a movie's sound track): OpenPcmStream gives an id,
//   QueuePcm hands it blocks of interleaved 16-bit samples, and the tick moves them onto the
//   stream's OpenAL source (before it renders). The stream's memory is bounded: past its bound
//   the oldest waiting samples are dropped, and without an output device every sample is.
// - These calls may come from any thread (the movie decoder's render thread feeds them); they
//   take the kit's lock like every call. Ids are never given twice in a process, also not across
//   Term and Init, so a stale id never reaches a newer stream; calls with an unknown id do
//   nothing. Term closes every stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kits/audio/bank/Bank.h"
#include "kits/audio/bank/NameId.h"
#include "kits/audio/media/Media.h"
#include "kits/audio/stream/PcmStream.h"
#include "kits/audio/voices/VoiceEngine.h"

namespace audiokit {

using ObjectId = uint32_t;
using PlayingId = uint32_t;
using BankId = uint32_t;
using PcmStreamId = uint32_t;
inline constexpr PcmStreamId kNoPcmStream = 0;

// Stands for every object: stop everything, global game parameters.
inline constexpr ObjectId kAllObjects = 0xFFFFFFFFu;
inline constexpr PlayingId kNoPlaying = 0;
inline constexpr uint32_t kMaxAuxSends = 4;

// Callback types and the flags a post asks for them with.
inline constexpr uint32_t kCallbackEndOfEvent = 1;
inline constexpr uint32_t kCallbackMarker = 4;

// What a callback gets. The label is the marker's (the bank's text, valid during the call);
// null for an end of event.
struct SCallbackInfo {
  void* cookie = nullptr;
  PlayingId playingId = kNoPlaying;
  uint32_t eventId = 0;
  ObjectId object = 0;
  const char* markerLabel = nullptr;
};
using EventCallback = void (*)(uint32_t type, const SCallbackInfo& info);

// Fades are linear: the voices change their gain in straight lines only.
enum class EFadeCurve : uint8_t { Linear };
enum class EEventAction : uint8_t { Stop, Pause, Resume };

struct SAuxSend {
  uint32_t auxBusId = 0;
  float level = 0.0f;
};

// Where streamed media come from. The tick opens a media by its id, reads it at positions from
// the media's first byte and closes it; the engine adapts its sound file device to this.
class IKitFileHook {
 public:
  struct SFile {
    void* handle = nullptr;
    uint64_t size = 0;
  };
  virtual bool Open(uint32_t mediaId, SFile& file) = 0;
  // Reads at most `size` bytes at `position`; false on failure.
  virtual bool Read(SFile& file, uint64_t position, void* buffer, uint32_t size, uint32_t& bytesRead) = 0;
  virtual void Close(SFile& file) = 0;

 protected:
  ~IKitFileHook() = default;
};

struct SKitSettings {
  enum class EOutputKind : uint8_t { None, Default, Loopback };
  EOutputKind output = EOutputKind::Default;
  int loopbackRate = 48000;
  // Frames each tick renders on the loopback device (0: 16 ms at the loopback rate).
  uint32_t loopbackFramesPerTick = 0;
  // Gets what each tick rendered on the loopback device (stereo 16-bit), on the tick's thread.
  std::function<void(const int16_t* samples, size_t frames)> loopbackSink;
  // Embedded media up to this many frames are decoded whole; longer ones are decoded as they play.
  uint64_t maxClipFrames = 48000 * 30;
  // The kit's clock in milliseconds (null: the steady clock). Without an output device sounds
  // play silently on it: their markers come at their time and a one-shot ends after its length.
  ClockMs clockMs;
};

class CAudioKit {
 public:
  CAudioKit();
  ~CAudioKit();
  CAudioKit(const CAudioKit&) = delete;
  CAudioKit& operator=(const CAudioKit&) = delete;

  // False when already initialised or when the output asked for does not open (Default falls
  // back to no output instead: the game goes on silent).
  bool Init(const SKitSettings& settings);
  // Stops everything without callbacks, unloads every bank and closes the output. Callbacks the
  // tick has not yet delivered are dropped, also when a callback calls Term; one already running
  // on the tick's thread when another thread calls Term still completes, so the owner stops its
  // tick first.
  void Term();
  bool IsInitialised() const;
  // 1 while an output device (default or loopback) is open, 0 without one.
  int ServiceOutput() const;

  // The hook must outlive the kit's use of it (null: streamed media fail to play).
  void SetFileHook(IKitFileHook* hook);

  bool RegisterObject(ObjectId object, std::string_view name);
  // Stops everything on the object (its playing ids end), then forgets it.
  bool UnregisterObject(ObjectId object);
  bool IsRegistered(ObjectId object) const;

  // kNoPlaying for an unknown event, an unregistered object or a kit that is not initialised.
  PlayingId PostEvent(uint32_t eventId, ObjectId object, uint32_t callbackFlags = 0, EventCallback callback = nullptr,
                      void* cookie = nullptr);
  // What the event plays on the object (kAllObjects: on every object). Stops fade out over
  // fadeMs; pause and resume act at once (the voices have no pause fade).
  bool ExecuteActionOnEvent(uint32_t eventId, EEventAction action, ObjectId object, uint32_t fadeMs,
                            EFadeCurve curve = EFadeCurve::Linear);
  bool StopPlayingId(PlayingId playing, uint32_t fadeMs, EFadeCurve curve = EFadeCurve::Linear);
  // Everything on the object; kAllObjects stops everything everywhere.
  bool StopAll(ObjectId object = kAllObjects);

  bool SetState(std::string_view group, std::string_view state);
  bool SetState(uint32_t groupId, uint32_t stateId);
  // False when the group's state was never set.
  bool GetState(uint32_t groupId, uint32_t& stateId) const;
  bool GetState(std::string_view group, uint32_t& stateId) const { return GetState(NameToId(group), stateId); }
  bool SetSwitch(std::string_view group, std::string_view switchName, ObjectId object);
  bool SetSwitch(uint32_t groupId, uint32_t switchId, ObjectId object);
  // Per object, or global for kAllObjects. Values change at once (no interpolation time).
  bool SetGameParameter(std::string_view name, float value, ObjectId object);
  bool SetGameParameter(uint32_t parameterId, float value, ObjectId object);
  bool GetGameParameter(uint32_t parameterId, ObjectId object, float& value) const;
  // At most kMaxAuxSends sends; more are refused and the object keeps its sends.
  bool SetAuxSends(ObjectId object, std::span<const SAuxSend> sends);

  // One listener: index 0.
  bool SetListener(const SVec3& position, const SVec3& front, const SVec3& top, uint32_t index = 0);
  bool SetPosition(ObjectId object, const SVec3& position, const SVec3& front);
  // False for an unregistered object.
  bool GetPosition(ObjectId object, SVec3& position, SVec3& front) const;

  // The bytes stay alive and unchanged until the bank is unloaded. False for a bank the reader
  // refuses or whose id is loaded already.
  bool LoadBank(const void* data, uint32_t size, BankId& bankId);
  // False for an unknown id, or when data is given and is not the block the bank was loaded from.
  bool UnloadBank(BankId bankId, const void* data);

  static uint32_t GetIdFromName(std::string_view name) { return NameToId(name); }

  // The largest radius among the sounds playing on the object; -1 when none plays there.
  float GetMaxRadius(ObjectId object) const;

  // The tick (sound thread): runs queued work, renders the tick's frames on the loopback
  // device, updates voices, then fires callbacks.
  void Process();

  // The language the game's localised media are in ("English(US)"); the observer (main thread's
  // setting, called on the thread that changes the language) hears each change.
  bool SetLanguage(std::string_view language);
  std::string GetLanguage() const;
  void SetLanguageObserver(std::function<void(const std::string&)> observer);

  // PCM streams (see the contract). kNoPcmStream when the kit is not initialised, the format is
  // not 1-2 channels at kPcmMinRate..kPcmMaxRate, or no source is free.
  PcmStreamId OpenPcmStream(int channels, int rate);
  void QueuePcm(PcmStreamId stream, const int16_t* samples, size_t frames);
  void SetPcmGain(PcmStreamId stream, float gain);
  void PausePcm(PcmStreamId stream, bool paused);
  void ClosePcm(PcmStreamId stream);
  // False for an unknown id.
  bool GetPcmStats(PcmStreamId stream, SPcmStreamStats& stats) const;
  size_t PcmStreamCount() const;

  // For tests and the run report: voices playing now, and the largest sample rendered so far.
  size_t VoiceCount() const;
  int PeakLevel() const;

 private:
  struct SState;
  std::unique_ptr<SState> state_;
};

}  // namespace audiokit
