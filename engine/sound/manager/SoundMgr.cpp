// Lifecycle, forwards to the back-end, the listener and bank sets.
#include "engine/sound/manager/SoundMgr.h"

#include <mutex>

#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/sound/manager/SoundBankType.h"
#include "engine/sound/manager/SoundMgrVars.h"

namespace qv {

namespace {

bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

// At the limit of 1024 instances the pool needs 22 chunks of 48, since 21 chunks hold only 1008.
CSoundMgr::CSoundMgr() : instancePool_(sizeof(CSoundInstance), kSoundInstancesPerChunk) {}

CSoundMgr::~CSoundMgr() {
  // Term comes first so that the kit is stopped before cookies are freed. It does nothing on a
  // manager that is not initialised, so the two calls after it clear whatever is left in either
  // case.
  Term();
  DropAllInstances();
  FreeOutstandingCookies();
}

void CSoundMgr::DropAllInstances() {
  // The kit is gone (or was never started): instances let go of their owners without calling it.
  for (uint32_t i = 0; i < activeCount_; ++i) {
    // With the flag cleared, the instance's Release only unlinks the owner and makes no kit call.
    active_[i]->releaseUnregisters_ = false;
    instancePool_.DeleteObject(active_[i]);
    active_[i] = nullptr;
  }
  activeCount_ = 0;
}

int CSoundMgr::Init(const char* languageFolder) {
  // A repeated Init answers success and leaves the running kit, its instances and its language as
  // they are.
  if (initialized_) return 0;
  lastUpdateTime_ = 0.0f;
  // Instances from before a Term belong to the kit that stopped; their emitters start over.
  DropAllInstances();
  if (backend_ == nullptr || !backend_->Init()) {
    Term();
    return 1;
  }
  initialized_ = true;
  if (!backend_->SetLanguage(languageFolder != nullptr ? languageFolder : "")) return 1;
  // Read at this point only, so a later change of the variable takes effect with the next Init
  // that follows a Term.
  if (g_soundEnableLoader.Get()) RegisterBankType();
  HookQueue(true);
  // PostGlobalEvent plays on this id. InstanceFor refuses it, so no emitter's instance can stop or
  // unregister it.
  backend_->RegisterEmitter(kSoundGlobalEmitterId, kSoundGlobalEmitterName);
  return 0;
}

bool CSoundMgr::Term() {
  if (!initialized_) return true;
  // Cleared before the teardown: a delivery still running further up the stack reads this flag,
  // stops calling emitters and frees the cookies when it ends.
  initialized_ = false;
  HookQueue(false);
  backend_->StopEmitter(kSoundGlobalEmitterId);
  backend_->UnregisterEmitter(kSoundGlobalEmitterId);
  backend_->Term();
  // With the kit stopped no callback can come any more: what it never finished is freed here.
  queue_.DiscardAll();
  // Called from an emitter's handler, the delivery still holds cookies of its batch: it frees
  // what is left once it is done.
  if (deliveryDepth_ == 0) FreeOutstandingCookies();
  UnregisterBankType();
  return true;
}

void CSoundMgr::HookQueue(bool hook) {
  // Under the lock the kit's pushes take: once closed, a callback already past the hook finds
  // the queue refusing.
  std::lock_guard<std::mutex> lock(queue_.Mutex());
  queue_.SetOpenLocked(hook);
  backend_->SetCallbackQueue(hook ? &queue_ : nullptr);
}

void CSoundMgr::RegisterBankType() {
  CResourceType* type = CreateSoundBankType(*this);
  // The result is kept so that UnregisterBankType removes the type only if this Add went through.
  bankTypeRegistered_ = GetResourceTypeRegistry().Add(kSoundBankTypeName, type, kFinalizeQueueMain);
  type->Release();
  GetResourceLoaderRegistry().Add(kSoundBankTypeName, GetDefaultResourceLoader());  // a present loader stays
}

void CSoundMgr::UnregisterBankType() {
  // The handler points at this manager, so it may not outlive it.
  if (!bankTypeRegistered_) return;
  GetResourceTypeRegistry().Remove(kSoundBankTypeName);
  bankTypeRegistered_ = false;
}

size_t CSoundMgr::GetOutstandingCookieCount() const {
  size_t count = 0;
  // The ring closes on its head, so reaching the head again ends the walk. The cost grows with the
  // number of outstanding events.
  for (const RefRingLink* link = outstandingCookies_.First(); link != &outstandingCookies_; link = link->next) ++count;
  return count;
}

int CSoundMgr::RenderAudio() { return backend_ != nullptr ? backend_->ServiceOutput() : 0; }

// Only asks the kit to stop. The pending count stays as it is until DeliverEvents handles the end
// of each event, so IsObjectPlaying can still answer true right after this call.
bool CSoundMgr::StopObjectSounds(CSoundInstance* instance) {
  if (!Talks() || instance == nullptr) return false;
  backend_->StopEmitter(instance->emitterId_);
  return true;
}

int CSoundMgr::StopAll(bool force) {
  if (backend_ == nullptr) return 0;
  if (force || !g_soundEnableSoundWhileLoading.Get()) {
    backend_->StopEmitter(kAllSoundEmitters);
  } else {
    // The global emitter never has an instance, so stopping the active ones by id leaves its
    // sounds playing.
    for (uint32_t i = 0; i < activeCount_; ++i) backend_->StopEmitter(active_[i]->emitterId_);
  }
  return 0;
}

// Posts without a cookie, so no instance counts the event as pending and no emitter hears its end.
// An empty name posts nothing, which SwitchBankSetEvents relies on for sets without an enter or
// leave event.
uint32_t CSoundMgr::PostGlobalEvent(const char* eventName) {
  if (!Talks() || IsEmpty(eventName)) return 0;
  return backend_->PostEvent(kSoundGlobalEmitterId, backend_->GetIdFromName(eventName));
}

uint32_t CSoundMgr::PostEvent(CSoundEmitter* emitter, const char* eventName) {
  if (!Talks() || IsEmpty(eventName)) return 0;
  // PostEventById does the rest: it finds or attaches the instance, links a cookie and counts the
  // event as pending. It also turns away id 0, so a name without an id posts nothing.
  return PostEventById(emitter, GetSoundId(eventName));
}

bool CSoundMgr::StopPlayingId(CSoundInstance* /*instance*/, uint32_t playingId, int32_t fadeMs) {
  if (!Talks()) return false;
  // A playing id of 0 means that nothing is playing, so there is nothing to stop and the answer is
  // still true. The playing id is enough for the kit, hence the unused instance.
  if (playingId != 0) backend_->StopPlayingId(playingId, fadeMs);
  return true;
}

bool CSoundMgr::StopEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) {
  if (!Talks() || instance == nullptr || eventId == 0) return false;
  return backend_->StopEvent(instance->emitterId_, eventId, fadeMs);
}

bool CSoundMgr::PauseEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) {
  if (!Talks() || instance == nullptr || eventId == 0) return false;
  return backend_->PauseEvent(instance->emitterId_, eventId, fadeMs);
}

bool CSoundMgr::ResumeEvent(CSoundInstance* instance, uint32_t eventId, int32_t fadeMs) {
  if (!Talks() || instance == nullptr || eventId == 0) return false;
  return backend_->ResumeEvent(instance->emitterId_, eventId, fadeMs);
}

bool CSoundMgr::SetStateById(const char* group, uint32_t stateId) {
  if (!Talks() || IsEmpty(group)) return false;
  return backend_->SetStateById(group, stateId);
}

bool CSoundMgr::SetState(const char* group, const char* state) {
  if (!Talks() || IsEmpty(group) || IsEmpty(state)) return false;
  return backend_->SetState(group, state);
}

bool CSoundMgr::GetState(const char* group, uint32_t* stateId) {
  if (!Talks() || IsEmpty(group) || stateId == nullptr) return false;
  return backend_->GetState(group, stateId);
}

bool CSoundMgr::SetObjectSwitch(CSoundEmitter* emitter, const char* group, const char* switchName) {
  if (!Talks() || emitter == nullptr || IsEmpty(group) || IsEmpty(switchName)) return false;
  // Attaches an instance when the emitter has none, so a switch can be set before the first event
  // is posted. With nothing pending, that instance stays for as long as its owner does.
  CSoundInstance* instance = InstanceFor(emitter);
  return instance != nullptr && backend_->SetSwitch(instance->emitterId_, group, switchName);
}

bool CSoundMgr::SetObjectParameter(CSoundEmitter* emitter, const char* name, float value) {
  if (!Talks() || emitter == nullptr || IsEmpty(name)) return false;
  CSoundInstance* instance = InstanceFor(emitter);
  return instance != nullptr && backend_->SetParameter(instance->emitterId_, name, value);
}

bool CSoundMgr::SetGlobalParameter(const char* name, float value) {
  if (!Talks() || IsEmpty(name)) return false;
  // Sent on the id that stands for every emitter, so no instance is looked up or created.
  return backend_->SetParameter(kAllSoundEmitters, name, value);
}

bool CSoundMgr::SetListener(const Vec3& position, const Vec3& front, const Vec3& top, uint32_t listenerIndex) {
  if (!Talks()) return false;
  // One copy is kept whatever the index: after calls for listener 0 and then 1, the getters answer
  // with the values given for 1.
  listenerPosition_ = position;
  listenerFront_ = front;
  listenerTop_ = top;
  backend_->SetListener(position, front, top, listenerIndex);
  return true;
}

namespace {

// Serves the listener getters from the manager's own copies, without asking the kit. On failure
// the caller's vector keeps its old content.
bool CopyOut(bool talks, const Vec3& value, Vec3* out) {
  if (!talks || out == nullptr) return false;
  *out = value;
  return true;
}

}  // namespace

bool CSoundMgr::GetListenerPosition(Vec3* out) { return CopyOut(Talks(), listenerPosition_, out); }
bool CSoundMgr::GetListenerFront(Vec3* out) { return CopyOut(Talks(), listenerFront_, out); }
bool CSoundMgr::GetListenerTop(Vec3* out) { return CopyOut(Talks(), listenerTop_, out); }
bool CSoundMgr::GetListenerFocus(Vec3* out) { return CopyOut(Talks(), listenerFocus_, out); }

bool CSoundMgr::SetListenerFocus(bool enabled, const Vec3& point) {
  if (!Talks()) return false;
  // Stored even when focus is being switched off or the kit refuses, so GetListenerFocus answers
  // the last point given, which need not be in force.
  listenerFocus_ = point;
  return backend_->SetFocus(enabled, point);
}

bool CSoundMgr::IsListenerFocusEnabled() { return Talks() && backend_->IsFocusEnabled(); }

bool CSoundMgr::SetOrientationOverride(bool enabled, const Vec3& front) {
  if (!Talks()) return false;
  return backend_->SetOrientationOverride(enabled, front);
}

float CSoundMgr::GetMaxRadius(uint32_t emitterId) {
  if (!Talks()) return 0.0f;
  return backend_->GetMaxRadius(emitterId);
}

bool CSoundMgr::LoadBank(SoundBankResource* bank) {
  if (bank == nullptr) return false;
  // Cleared first so that a failed load leaves 0, which UnloadBank takes as nothing to unload.
  bank->bankId = 0;
  if (!Talks() || bank->data == nullptr) return false;
  uint32_t bankId = 0;
  if (!backend_->LoadBank(bank->data, bank->dataSize, &bankId)) return false;
  bank->bankId = bankId;
  return true;
}

bool CSoundMgr::UnloadBank(SoundBankResource* bank) {
  // Not gated by the enabled flag: the kit reads a loaded bank's bytes until it is unloaded, and
  // the caller frees them right after this call.
  if (backend_ == nullptr || bank == nullptr || bank->bankId == 0) return false;
  return backend_->UnloadBank(bank->bankId, bank->data);
}

uint32_t CSoundMgr::GetSoundId(const char* name) {
  if (IsEmpty(name) || backend_ == nullptr) return 0;
  return backend_->GetIdFromName(name);
}

// The check is against the array's size, not the active count. Update and DropAllInstances null
// the slots they vacate, so index 5 with 3 active instances gives null.
CSoundInstance* CSoundMgr::GetInstance(uint32_t index) { return index < kMaxSoundInstances ? active_[index] : nullptr; }

CSoundInstance* CSoundMgr::FindInstanceByEmitter(uint32_t emitterId) {
  for (uint32_t i = 0; i < activeCount_; ++i) {
    if (active_[i]->emitterId_ == emitterId) return active_[i];
  }
  return nullptr;
}

bool CSoundMgr::UseBankSet(const SoundBankSet& set, bool add) {
  if (add) {
    bankSets_.Add(set);
    return true;
  }
  bool wasLast = false;
  // The released record is owned here, so its fallback texts stay valid through the switch below.
  std::unique_ptr<SoundBankSetRecord> released = bankSets_.Release(set.name, &wasLast);
  // The last set gives way to its fallback at once: nothing else would be chosen in its place.
  if (released != nullptr && wasLast) {
    SwitchBankSetEvents(released->fallbackName, released->fallbackEnterEvent, released->fallbackLeaveEvent);
  }
  return true;
}

// The old set's leave event goes out before the new set's enter event. The new leave event is only
// stored; it is posted by the next switch, whether that comes from ChooseBankSet or from a
// fallback.
void CSoundMgr::SwitchBankSetEvents(const std::string& name, const std::string& enterEvent,
                                    const std::string& leaveEvent) {
  PostGlobalEvent(currentLeaveEvent_.c_str());
  currentBankSet_.clear();
  currentLeaveEvent_.clear();
  PostGlobalEvent(enterEvent.c_str());
  currentBankSet_ = name;
  currentLeaveEvent_ = leaveEvent;
}

void CSoundMgr::ChooseBankSet() {
  const SoundBankSetRecord* chosen = bankSets_.Choose();
  // With no set to choose, the current one stays, such as a fallback that UseBankSet has just
  // entered.
  if (chosen == nullptr) return;
  // Update comes through here each time; without this check a named set that is already current
  // would post its leave and enter events again on every update.
  if (!chosen->name.empty() && chosen->name == currentBankSet_) return;
  SwitchBankSetEvents(chosen->name, chosen->enterEvent, chosen->leaveEvent);
}

}  // namespace qv
