/*
 * Drives the audio kit for the sound manager, turning engine calls into kit calls and converting
 * axes, fades and null texts on the way. Init brings up file access, then the kit, then a thread
 * that ticks the kit until Term stops it. Focus and orientation override are only remembered here
 * and reach an emitter at its next SetEmitterPosition. Callbacks come back through KitCallback,
 * which repacks them for SoundEventCallback. Sound packages load in the first SetLanguage after
 * Init, not in Init itself.
 */
#include "engine/sound/backend/SoundKitBackend.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/core/platform/Platform.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/sound/backend/SoundFocus.h"

namespace qv {

namespace {

struct LanguageFolder {
  const char* folder;
  const char* kitLanguage;
};

constexpr LanguageFolder kLanguageFolders[] = {
    {"EnglishUS", "English(US)"}, {"FrenchFrance", "French(France)"}, {"German", "German"},
    {"Italian", "Italian"},       {"SpanishSpain", "Spanish(Spain)"},
};

// The engine's axes are left-handed (x right, y up, z forward); the kit speaks OpenAL's
// right-handed ones (x right, y up, z backward), so z flips on the way in.
audiokit::SVec3 ToKit(const Vec3& v) { return {v.x, v.y, -v.z}; }

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Negative fades become 0; a plain cast would turn -1 into 4294967295 ms.
uint32_t FadeMs(int32_t fadeMs) { return fadeMs > 0 ? static_cast<uint32_t>(fadeMs) : 0u; }

// Building a string_view from a null pointer is undefined, so null becomes an empty view.
std::string_view Text(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// The kit's callback, on its tick thread: the engine's record for SoundEventCallback.
void KitCallback(uint32_t type, const audiokit::SCallbackInfo& info) {
  // The record lives on this stack frame, which is enough because SoundEventCallback copies what
  // it queues, the label included.
  SoundCallbackRecord record;
  record.cookie = static_cast<SoundEventCookie*>(info.cookie);
  record.playingId = info.playingId;
  record.markerLabel = info.markerLabel;
  SoundEventCallback(type, &record);
}

}  // namespace

// Matches the whole name, case included: "German" is found, "german" gives null. Null tells
// SetLanguage to leave the kit's language alone.
const char* SoundKitLanguageOfFolder(const char* folderName) {
  if (folderName == nullptr) return nullptr;
  for (const LanguageFolder& entry : kLanguageFolders) {
    if (std::strcmp(entry.folder, folderName) == 0) return entry.kitLanguage;
  }
  return nullptr;
}

CSoundBackend::CSoundBackend() = default;

CSoundBackend::CSoundBackend(CFileMgr& files) : fileIO_(files) {}

CSoundBackend::~CSoundBackend() { Term(); }

bool CSoundBackend::Init() {
  // A second Init on a running kit fails before it touches any state.
  if (kit_.IsInitialised()) return false;
  // Listener, focus and override start afresh, so a restart does not inherit them from the last
  // run.
  listener_ = {};
  focusEnabled_ = false;
  focusPoint_ = {};
  orientationOverride_ = false;
  overrideFront_ = {};
  packagesLoaded_ = false;

  if (!fileIO_.Init({&audiokit::NameToId, true})) return false;
  // Lets Term end file access only when it was started. The failures after this point go through
  // Term to undo the earlier steps.
  fileIOStarted_ = true;

  const audiokit::SKitSettings settings = kitSettingsSource_ ? kitSettingsSource_() : audiokit::SKitSettings{};
  if (!kit_.Init(settings)) {
    Term();
    return false;
  }
  kit_.SetFileHook(&fileHook_);
  // Packages pick their current language from the kit's, now and whenever it changes.
  kit_.SetLanguageObserver([this](const std::string& language) { fileIO_.OnKitLanguageChanged(language); });
  fileIO_.OnKitLanguageChanged(kit_.GetLanguage());

  // Term leaves the stop event set; without the reset a restarted thread would leave its loop
  // before the first tick.
  stop_.Reset();
  // Set before the thread starts, because the thread clears it on its way out: setting it
  // afterwards could overwrite that clear and report a finished thread as running.
  running_.store(true, std::memory_order_release);
  if (!thread_.Start(&CSoundBackend::UpdateThread, this, kSoundUpdateThreadName, 0, kSoundUpdateStackSize)) {
    running_.store(false, std::memory_order_release);
    Term();
    return false;
  }
  return true;
}

int CSoundBackend::UpdateThread(void* self) {
  auto* backend = static_cast<CSoundBackend*>(self);
  while (!backend->stop_.IsSignalled()) {
    backend->kit_.Process();
    // The wait is the tick's sleep; a stop ends it early.
    backend->stop_.Wait(kSoundUpdateIntervalMs);
  }
  backend->running_.store(false, std::memory_order_release);
  return 0;
}

// Also the clean-up path of a failed Init and of the destructor. The thread is stopped and joined
// first, since it calls kit_.Process and must not do so while the kit is torn down. The language
// observer goes before the kit because it captures this object and calls into fileIO_, and file
// access ends last.
void CSoundBackend::Term() {
  stop_.Set();
  // Only a thread that was started clears the flag; Join waits for exactly that thread.
  thread_.Join();
  running_.store(false, std::memory_order_release);
  fileIO_.UnloadAllFilePackages();
  packagesLoaded_ = false;
  if (kit_.IsInitialised()) {
    kit_.SetLanguageObserver(nullptr);
    kit_.Term();
    kit_.SetFileHook(nullptr);
  }
  if (fileIOStarted_) {
    fileIO_.Term();
    fileIOStarted_ = false;
  }
}

// The result speaks for the folder alone. An unlisted folder is still handed to file access while
// the kit keeps its language.
bool CSoundBackend::SetLanguage(const char* folderName) {
  const std::string_view folder = Text(folderName);
  const bool folderSet = fileIO_.SetLanguageFolder(folder);
  if (const char* kitLanguage = SoundKitLanguageOfFolder(folderName)) kit_.SetLanguage(kitLanguage);
  if (!packagesLoaded_ && kit_.IsInitialised()) {
    // Set before the loop and whatever its outcome, so a package that failed is not tried again
    // until Term clears the flag and the kit is started anew.
    packagesLoaded_ = true;
    for (const char* name : kSoundPackageNames) {
      uint32_t packageId = 0;
      std::string error;
      // A package that does not load is skipped: its files fall through to loose files.
      fileIO_.LoadFilePackage(name, packageId, &error);
    }
  }
  return folderSet;
}

bool CSoundBackend::RegisterEmitter(uint32_t emitterId, const char* name) {
  kit_.RegisterObject(emitterId, Text(name));
  return true;
}

void CSoundBackend::UnregisterEmitter(uint32_t emitterId) {
  kit_.StopAll(emitterId);
  kit_.UnregisterObject(emitterId);
}

void CSoundBackend::StopEmitter(uint32_t emitterId) { kit_.StopAll(emitterId); }

// The kit takes the event first, then the emitter, the reverse of this interface. Both are
// uint32_t, so the compiler would not notice a swap.
uint32_t CSoundBackend::PostEvent(uint32_t emitterId, uint32_t eventId) { return kit_.PostEvent(eventId, emitterId); }

// The cookie must stay alive while callbacks can still come: SoundEventCallback reads its emitter
// id on the kit's thread.
uint32_t CSoundBackend::PostEventWithCallback(uint32_t emitterId, uint32_t eventId, SoundEventCookie* cookie) {
  return kit_.PostEvent(eventId, emitterId, kSoundCallbackFlags, &KitCallback, cookie);
}

void CSoundBackend::StopPlayingId(uint32_t playingId, int32_t fadeMs) {
  kit_.StopPlayingId(playingId, FadeMs(fadeMs), audiokit::EFadeCurve::Linear);
}

bool CSoundBackend::ActOnEvent(uint32_t emitterId, uint32_t eventId, audiokit::EEventAction action, int32_t fadeMs) {
  return kit_.ExecuteActionOnEvent(eventId, action, emitterId, FadeMs(fadeMs), audiokit::EFadeCurve::Linear);
}

bool CSoundBackend::StopEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) {
  return ActOnEvent(emitterId, eventId, audiokit::EEventAction::Stop, fadeMs);
}

bool CSoundBackend::PauseEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) {
  return ActOnEvent(emitterId, eventId, audiokit::EEventAction::Pause, fadeMs);
}

bool CSoundBackend::ResumeEvent(uint32_t emitterId, uint32_t eventId, int32_t fadeMs) {
  return ActOnEvent(emitterId, eventId, audiokit::EEventAction::Resume, fadeMs);
}

bool CSoundBackend::SetState(const char* group, const char* state) {
  if (group == nullptr || state == nullptr) return false;
  return kit_.SetState(group, state);
}

bool CSoundBackend::SetStateById(const char* group, uint32_t stateId) {
  if (group == nullptr) return false;
  // The group is hashed here so that both arguments are ids, as the state already is.
  return kit_.SetState(audiokit::NameToId(group), stateId);
}

bool CSoundBackend::GetState(const char* group, uint32_t* stateId) {
  if (group == nullptr || stateId == nullptr) return false;
  return kit_.GetState(std::string_view(group), *stateId);
}

bool CSoundBackend::SetSwitch(uint32_t emitterId, const char* group, const char* switchName) {
  if (group == nullptr || switchName == nullptr) return false;
  return kit_.SetSwitch(group, switchName, emitterId);
}

bool CSoundBackend::SetParameter(uint32_t emitterId, const char* name, float value) {
  if (name == nullptr) return false;
  return kit_.SetGameParameter(name, value, emitterId);
}

bool CSoundBackend::SetAuxSends(uint32_t emitterId, const SoundAuxSend* sends, uint32_t count) {
  // The limit also keeps the loop inside kitSends. A null `sends` is accepted with count 0 and
  // becomes an empty span.
  if (count > kMaxSoundAuxSends || (count > 0 && sends == nullptr)) return false;
  audiokit::SAuxSend kitSends[kMaxSoundAuxSends];
  for (uint32_t i = 0; i < count; ++i) kitSends[i] = {sends[i].auxBusId, sends[i].level};
  return kit_.SetAuxSends(emitterId, std::span<const audiokit::SAuxSend>(kitSends, count));
}

bool CSoundBackend::SetListener(const Vec3& position, const Vec3& front, const Vec3& top, uint32_t listenerIndex) {
  // Focus and distances measure from the listener the kit has: one it refuses (not finite, or
  // an index it does not keep) changes nothing.
  if (!kit_.SetListener(ToKit(position), ToKit(front), ToKit(top), listenerIndex)) return false;
  // Kept in engine axes, as the emitter positions it is compared with are; z flips only in what
  // the kit gets.
  listener_ = position;
  return true;
}

// The point is checked even when focus is being switched off, so that call needs a finite point
// too.
bool CSoundBackend::SetFocus(bool enabled, const Vec3& point) {
  // A point that is not finite would place every emitter nowhere: the focus stays as it was.
  if (!IsFinite(point)) return false;
  focusEnabled_ = enabled;
  focusPoint_ = point;
  return true;
}

bool CSoundBackend::SetOrientationOverride(bool enabled, const Vec3& front) {
  // The kit refuses a facing that is not finite, with the position that comes with it.
  if (!IsFinite(front)) return false;
  orientationOverride_ = enabled;
  overrideFront_ = front;
  return true;
}

// Focus moves the position and the override replaces the facing, independently of each other.
bool CSoundBackend::SetEmitterPosition(uint32_t emitterId, const Vec3& position, const Vec3& front) {
  const Vec3 placed = focusEnabled_ ? FocusedSoundPosition(position, listener_, focusPoint_) : position;
  const Vec3 facing = orientationOverride_ ? overrideFront_ : front;
  if (!kit_.SetPosition(emitterId, ToKit(placed), ToKit(facing))) return false;
  // Measured from the placed position, not the real one: an emitter 1000 away that focus puts at
  // 250 reports 250. It is skipped when the kit refused the position.
  kit_.SetGameParameter(kSoundDistanceParameter, std::sqrt((placed - listener_).LengthSquared()), emitterId);
  return true;
}

bool CSoundBackend::LoadBank(const void* data, uint32_t size, uint32_t* bankId) {
  uint32_t id = 0;
  const bool loaded = data != nullptr && kit_.LoadBank(data, size, id);
  // On failure a caller that passed a pointer gets 0, the id UnloadBank refuses.
  if (bankId != nullptr) *bankId = loaded ? id : 0;
  return loaded;
}

bool CSoundBackend::UnloadBank(uint32_t bankId, const void* data) {
  if (bankId == 0) return false;
  return kit_.UnloadBank(bankId, data);
}

uint32_t CSoundBackend::GetIdFromName(const char* name) { return audiokit::NameToId(Text(name)); }

float CSoundBackend::GetMaxRadius(uint32_t emitterId) { return kit_.GetMaxRadius(emitterId); }

float CSoundBackend::GetTime() { return GetSecondsSinceStart(); }

int CSoundBackend::ServiceOutput() { return kit_.ServiceOutput(); }

// The hook is one global, not a member, so the last queue set serves the whole program.
void CSoundBackend::SetCallbackQueue(SoundEventQueue* queue) { SetSoundEventHook(queue); }

// Built on the first call and destroyed at program exit, where the destructor runs Term.
CSoundBackend& GetSoundBackend() {
  static CSoundBackend backend;
  return backend;
}

}  // namespace qv
