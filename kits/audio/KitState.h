#pragma once
// The kit's records, shared by its calls (AudioKit.cpp) and its tick (KitTick.cpp). Everything
// here is guarded by SState::lock.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kits/audio/AudioKit.h"

namespace audiokit {

struct SKitObject {
  std::string name;
  SVec3 position{};
  SVec3 front{0.0f, 0.0f, -1.0f};
  bool moved = false;  // the tick has not yet moved the object's voices
  std::unordered_map<uint32_t, uint32_t> switches;  // group -> switch
  std::unordered_map<uint32_t, float> parameters;
  std::vector<SAuxSend> auxSends;  // kept for the buses to come; no effect is applied yet
};

struct SKitBank {
  std::unique_ptr<const Bank> bank;
  const void* data = nullptr;
  std::unordered_map<uint32_t, ClipId> clips;  // embedded media decoded whole; kNoClip: too long or damaged
};

struct SKitPlaying {
  uint32_t eventId = 0;
  ObjectId object = 0;
  uint32_t flags = 0;
  EventCallback callback = nullptr;
  void* cookie = nullptr;
  bool ran = false;     // the tick has run the event's actions
  uint32_t voices = 0;  // voices it started that have not ended
};

struct SKitVoice {
  PlayingId playing = kNoPlaying;
  ObjectId object = 0;
  BankId bank = 0;
  uint32_t eventId = 0;
  uint32_t mediaId = 0;
  float radius = 0.0f;
  // The bank's markers within the media's length; the voice ends before its bank is unloaded.
  std::span<const Marker> markers;
  size_t nextMarker = 0;
  uint64_t lastFrame = 0;
  bool stopped = false;
};

struct SKitCallback {
  uint32_t type = 0;
  SCallbackInfo info;
  std::string label;
  EventCallback callback = nullptr;
};

struct CAudioKit::SState {
  mutable std::mutex lock;
  bool initialised = false;
  uint64_t session = 0;  // counts Terms: callbacks collected before one are not delivered
  SKitSettings settings;
  CVoiceEngine engine;
  IKitFileHook* hook = nullptr;

  std::unordered_map<ObjectId, SKitObject> objects;
  std::unordered_map<BankId, SKitBank> banks;
  std::vector<BankId> bankOrder;  // load order: an event is looked up in the oldest bank first
  std::unordered_map<PlayingId, SKitPlaying> playing;
  std::unordered_map<VoiceId, SKitVoice> voices;
  std::unordered_map<uint32_t, uint32_t> states;
  std::unordered_map<uint32_t, float> globalParameters;
  PlayingId nextPlaying = 1;

  SVec3 listenerPosition{};
  SVec3 listenerFront{0.0f, 0.0f, -1.0f};
  SVec3 listenerTop{0.0f, 1.0f, 0.0f};
  bool listenerMoved = true;

  std::unordered_map<PcmStreamId, std::unique_ptr<CPcmStream>> pcmStreams;
  PcmStreamId nextPcmStream = 1;  // kept across Term: ids are never given twice

  std::vector<std::function<void()>> queue;  // run by the tick in order
  std::string language;
  std::function<void(const std::string&)> languageObserver;
  std::vector<int16_t> rendered;
  int peak = 0;

  // Tick helpers (lock held).
  const Event* FindEvent(uint32_t eventId, BankId* bankId) const;
  void RunEvent(PlayingId id);
  VoiceId StartMedia(BankId bankId, const Media& media, const SVoiceParams& params);
  // Stop, pause or resume the voices on the object (kAllObjects: everywhere) that `match` picks.
  void ActOnVoices(ObjectId object, EEventAction action, uint32_t fadeMs,
                   const std::function<bool(const SKitVoice&)>& match);
  void FireMarkers(SKitVoice& voice, uint64_t upToFrame, std::vector<SKitCallback>& out) const;
  void ForgetVoicesOfBank(BankId bankId);
};

// Streamed media read through the kit's file hook.
std::unique_ptr<IMediaSource> OpenHookedMedia(IKitFileHook& hook, uint32_t mediaId);

}  // namespace audiokit
