// The kit's calls from the main thread: checks, stored values and queued work.
#include "kits/audio/AudioKit.h"

#include <algorithm>
#include <cmath>

#include "kits/audio/KitState.h"

namespace audiokit {

// Checks each request under the one lock in SState, then either stores a value there or pushes a
// closure onto the state's queue, so starting and stopping sounds returns before the work is done.
// Init has to succeed first for nearly everything that plays or changes sound, and an event can be
// posted only for a registered object. Refused calls report it through their return value and
// leave the stored state as it was. Term empties the tables, after which Init may start a new
// session.
CAudioKit::CAudioKit() : state_(std::make_unique<SState>()) {}

// Harmless after an explicit Term, which returns early when nothing is initialised.
CAudioKit::~CAudioKit() { Term(); }

// A second Init without a Term between is refused and leaves the running session alone. Only a
// loopback that does not open makes Init fail; with the default output, ServiceOutput tells
// afterwards whether there is one.
bool CAudioKit::Init(const SKitSettings& settings) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (s.initialised) return false;
  s.engine.SetClock(settings.clockMs);
  switch (settings.output) {
    case SKitSettings::EOutputKind::None:
      break;
    case SKitSettings::EOutputKind::Default:
      s.engine.OpenDefault();
      break;
    case SKitSettings::EOutputKind::Loopback:
      if (s.engine.OpenLoopback(settings.loopbackRate) != EOutput::Loopback) return false;
      break;
  }
  s.settings = settings;
  // Zero asks for 16 ms worth of frames per tick: a rate of 48000 gives 48000 * 16 / 1000 = 768.
  if (s.settings.loopbackFramesPerTick == 0)
    s.settings.loopbackFramesPerTick = static_cast<uint32_t>(settings.loopbackRate * 16 / 1000);
  s.listenerMoved = true;
  s.peak = 0;
  s.initialised = true;
  return true;
}

// The file hook, the language and its observer, and the playing id counter are left as they are,
// so they carry over into the next Init.
void CAudioKit::Term() {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised) return;
  s.engine.MakeCurrent();
  s.pcmStreams.clear();  // their sources go before the context does
  s.engine.Close();
  s.objects.clear();
  s.banks.clear();
  s.bankOrder.clear();
  s.playing.clear();
  s.voices.clear();
  s.states.clear();
  s.globalParameters.clear();
  // Work still waiting is dropped without being run, since the objects and playing ids it refers
  // to are gone.
  s.queue.clear();
  s.initialised = false;
  // A session number taken before this point no longer matches afterwards.
  ++s.session;
}

bool CAudioKit::IsInitialised() const {
  std::lock_guard guard(state_->lock);
  return state_->initialised;
}

int CAudioKit::ServiceOutput() const {
  std::lock_guard guard(state_->lock);
  return state_->initialised && state_->engine.Output() != EOutput::None ? 1 : 0;
}

// Accepted before Init as well. Only the pointer is stored, so the hook stays the caller's to keep
// alive.
void CAudioKit::SetFileHook(IKitFileHook* hook) {
  std::lock_guard guard(state_->lock);
  state_->hook = hook;
}

// Registering an id again only renames it; its switches, parameters, sends and position stay.
// kAllObjects is refused because other calls use it to mean every object.
bool CAudioKit::RegisterObject(ObjectId object, std::string_view name) {
  std::lock_guard guard(state_->lock);
  if (!state_->initialised || object == kAllObjects) return false;
  state_->objects[object].name = std::string(name);
  return true;
}

bool CAudioKit::UnregisterObject(ObjectId object) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || s.objects.erase(object) == 0) return false;
  // The object's record is already erased when this runs, so the closure carries the id alone and
  // finds the voices by it.
  s.queue.push_back([&s, object] {
    s.ActOnVoices(object, EEventAction::Stop, 0, [](const SKitVoice&) { return true; });
  });
  return true;
}

bool CAudioKit::IsRegistered(ObjectId object) const {
  std::lock_guard guard(state_->lock);
  return state_->objects.count(object) != 0;
}

// The returned id is valid at once, though the event itself runs later from the queue. The entry
// in `playing` is made here so that StopPlayingId already accepts the id before then.
PlayingId CAudioKit::PostEvent(uint32_t eventId, ObjectId object, uint32_t callbackFlags, EventCallback callback,
                               void* cookie) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || s.objects.count(object) == 0 || !s.FindEvent(eventId, nullptr)) return kNoPlaying;
  const PlayingId id = s.nextPlaying++;
  // When the counter comes round to kNoPlaying it moves on to 1, so the value that means failure
  // is not handed out as an id.
  if (s.nextPlaying == kNoPlaying) s.nextPlaying = 1;
  SKitPlaying& p = s.playing[id];
  p.eventId = eventId;
  p.object = object;
  // Flags other than these two are dropped, and without a callback none are kept.
  p.flags = callback ? callbackFlags & (kCallbackEndOfEvent | kCallbackMarker) : 0;
  p.callback = callback;
  p.cookie = cookie;
  s.queue.push_back([&s, id] { s.RunEvent(id); });
  return id;
}

bool CAudioKit::ExecuteActionOnEvent(uint32_t eventId, EEventAction action, ObjectId object, uint32_t fadeMs,
                                     EFadeCurve) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || (object != kAllObjects && s.objects.count(object) == 0) || !s.FindEvent(eventId, nullptr))
    return false;
  // Voices are matched when the closure runs, not now, so an event posted just before this call is
  // ahead of it in the queue.
  s.queue.push_back([&s, eventId, action, object, fadeMs] {
    s.ActOnVoices(object, action, fadeMs, [eventId](const SKitVoice& v) { return v.eventId == eventId; });
  });
  return true;
}

// The playing id alone picks the voices, so the search covers all objects. An id with no entry in
// `playing` gives false.
bool CAudioKit::StopPlayingId(PlayingId playing, uint32_t fadeMs, EFadeCurve) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || s.playing.count(playing) == 0) return false;
  s.queue.push_back([&s, playing, fadeMs] {
    s.ActOnVoices(kAllObjects, EEventAction::Stop, fadeMs,
                  [playing](const SKitVoice& v) { return v.playing == playing; });
  });
  return true;
}

// Objects stay registered, and an event posted after this call is queued behind the stop.
bool CAudioKit::StopAll(ObjectId object) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || (object != kAllObjects && s.objects.count(object) == 0)) return false;
  s.queue.push_back([&s, object] {
    s.ActOnVoices(object, EEventAction::Stop, 0, [](const SKitVoice&) { return true; });
  });
  return true;
}

// The lock is taken in the id overload, not here.
bool CAudioKit::SetState(std::string_view group, std::string_view state) {
  return SetState(NameToId(group), NameToId(state));
}

// Zero is refused for either id. Setting a group again replaces its state.
bool CAudioKit::SetState(uint32_t groupId, uint32_t stateId) {
  std::lock_guard guard(state_->lock);
  if (!state_->initialised || groupId == 0 || stateId == 0) return false;
  state_->states[groupId] = stateId;
  return true;
}

// False means the group has no state in this session; stateId is then left untouched.
bool CAudioKit::GetState(uint32_t groupId, uint32_t& stateId) const {
  std::lock_guard guard(state_->lock);
  const auto it = state_->states.find(groupId);
  if (it == state_->states.end()) return false;
  stateId = it->second;
  return true;
}

bool CAudioKit::SetSwitch(std::string_view group, std::string_view switchName, ObjectId object) {
  return SetSwitch(NameToId(group), NameToId(switchName), object);
}

// Switches live in the object's record, so unregistering the object loses them.
bool CAudioKit::SetSwitch(uint32_t groupId, uint32_t switchId, ObjectId object) {
  std::lock_guard guard(state_->lock);
  const auto it = state_->objects.find(object);
  if (!state_->initialised || it == state_->objects.end() || groupId == 0 || switchId == 0) return false;
  it->second.switches[groupId] = switchId;
  return true;
}

bool CAudioKit::SetGameParameter(std::string_view name, float value, ObjectId object) {
  return SetGameParameter(NameToId(name), value, object);
}

// kAllObjects writes the global table and leaves the objects' own values alone. NaN and infinity
// are refused before anything is stored.
bool CAudioKit::SetGameParameter(uint32_t parameterId, float value, ObjectId object) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || parameterId == 0 || !std::isfinite(value)) return false;
  if (object == kAllObjects) {
    s.globalParameters[parameterId] = value;
    return true;
  }
  const auto it = s.objects.find(object);
  if (it == s.objects.end()) return false;
  it->second.parameters[parameterId] = value;
  return true;
}

// There is no fall back to the global table: with a parameter set to 0.5 for kAllObjects only,
// asking for it on a single object returns false.
bool CAudioKit::GetGameParameter(uint32_t parameterId, ObjectId object, float& value) const {
  std::lock_guard guard(state_->lock);
  const SState& s = *state_;
  const std::unordered_map<uint32_t, float>* values = &s.globalParameters;
  if (object != kAllObjects) {
    const auto it = s.objects.find(object);
    if (it == s.objects.end()) return false;
    values = &it->second.parameters;
  }
  const auto found = values->find(parameterId);
  if (found == values->end()) return false;
  value = found->second;
  return true;
}

// Replaces the whole list, so an empty span removes all sends. Too many sends refuse the call
// instead of being cut short.
bool CAudioKit::SetAuxSends(ObjectId object, std::span<const SAuxSend> sends) {
  std::lock_guard guard(state_->lock);
  const auto it = state_->objects.find(object);
  if (!state_->initialised || it == state_->objects.end() || sends.size() > kMaxAuxSends) return false;
  // All levels are checked before the assignment, so one bad level leaves the old list whole.
  for (const SAuxSend& send : sends)
    if (!std::isfinite(send.level)) return false;
  it->second.auxSends.assign(sends.begin(), sends.end());
  return true;
}

namespace {
bool Finite(const SVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Index 0 is the only listener. All three vectors are checked before the first is stored, so
// position and orientation change together or not at all.
bool CAudioKit::SetListener(const SVec3& position, const SVec3& front, const SVec3& top, uint32_t index) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || index != 0 || !Finite(position) || !Finite(front) || !Finite(top)) return false;
  s.listenerPosition = position;
  s.listenerFront = front;
  s.listenerTop = top;
  s.listenerMoved = true;
  return true;
}

bool CAudioKit::SetPosition(ObjectId object, const SVec3& position, const SVec3& front) {
  std::lock_guard guard(state_->lock);
  const auto it = state_->objects.find(object);
  if (!state_->initialised || it == state_->objects.end() || !Finite(position) || !Finite(front)) return false;
  it->second.position = position;
  it->second.front = front;
  // Raised even when the new position equals the old one.
  it->second.moved = true;
  return true;
}

bool CAudioKit::GetPosition(ObjectId object, SVec3& position, SVec3& front) const {
  std::lock_guard guard(state_->lock);
  const auto it = state_->objects.find(object);
  if (it == state_->objects.end()) return false;
  position = it->second.position;
  front = it->second.front;
  return true;
}

// bankId is cleared first, so every failure hands back 0. A bank whose id is already loaded is
// refused and the loaded one stays.
bool CAudioKit::LoadBank(const void* data, uint32_t size, BankId& bankId) {
  bankId = 0;
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || !data) return false;
  std::string error;
  auto bank = Bank::Read({static_cast<const uint8_t*>(data), size}, error);
  if (!bank || s.banks.count(bank->Id()) != 0) return false;
  const BankId id = bank->Id();
  SKitBank& loaded = s.banks[id];
  loaded.bank = std::move(bank);
  // Kept so that UnloadBank can tell whether it is given the same memory.
  loaded.data = data;
  s.bankOrder.push_back(id);
  bankId = id;
  return true;
}

// A null `data` skips the pointer comparison and unloads by id alone.
bool CAudioKit::UnloadBank(BankId bankId, const void* data) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  const auto it = s.banks.find(bankId);
  if (!s.initialised || it == s.banks.end() || (data && data != it->second.data)) return false;
  // The voices read the bank's bytes and markers: they stop now, not at the next tick.
  s.ForgetVoicesOfBank(bankId);
  // Clips go after the voices that may use them and before the erase, which destroys the table
  // being walked. Entries holding kNoClip have nothing to release.
  for (const auto& [media, clip] : it->second.clips)
    if (clip != kNoClip) s.engine.ReleaseClip(clip);
  s.banks.erase(it);
  std::erase(s.bankOrder, bankId);
  return true;
}

// Gives the largest radius among the object's voices, so 500 and 1200 give 1200, and -1 when it
// has none. The id is compared as it is: kAllObjects does not widen the search.
float CAudioKit::GetMaxRadius(ObjectId object) const {
  std::lock_guard guard(state_->lock);
  float radius = -1.0f;
  for (const auto& [id, voice] : state_->voices)
    if (voice.object == object) radius = std::max(radius, voice.radius);
  return radius;
}

// Works without Init; only an empty name is refused.
bool CAudioKit::SetLanguage(std::string_view language) {
  std::function<void(const std::string&)> observer;
  std::string name(language);
  {
    std::lock_guard guard(state_->lock);
    if (language.empty()) return false;
    state_->language = name;
    observer = state_->languageObserver;
  }
  // Called on a copy with the lock released, so the observer may call back into the kit, for
  // instance GetLanguage, without deadlock.
  if (observer) observer(name);
  return true;
}

std::string CAudioKit::GetLanguage() const {
  std::lock_guard guard(state_->lock);
  return state_->language;
}

// The new observer hears of the next SetLanguage, not of the language already set. An empty
// function turns notification off.
void CAudioKit::SetLanguageObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard guard(state_->lock);
  state_->languageObserver = std::move(observer);
}

size_t CAudioKit::VoiceCount() const {
  std::lock_guard guard(state_->lock);
  return state_->voices.size();
}

// Init resets the peak and Term does not, so the last value can still be read after shutdown.
int CAudioKit::PeakLevel() const {
  std::lock_guard guard(state_->lock);
  return state_->peak;
}

}  // namespace audiokit
