// Instances, posting with callbacks, the per-frame update and the delivery of kit notifications.
#include <new>

#include "engine/sound/manager/SoundMgr.h"

namespace qv {

CSoundInstance* CSoundMgr::InstanceFor(CSoundEmitter* emitter) {
  CSoundInstance* instance = emitter->soundInstance;
  if (instance != nullptr) {
    instance->Update(true);
    return instance;
  }
  // These ids stand for every emitter and for the manager's global one: an instance on them would
  // turn this emitter's stops, parameters and unregistering into theirs.
  const uint32_t id = emitter->soundEmitterId;
  if (id == kAllSoundEmitters || id == kSoundGlobalEmitterId) return nullptr;
  // An instance still playing out on this id after its owner let go takes the emitter back: a
  // second instance on the same kit emitter would have the ends counted against the wrong one,
  // and the older one's drop would stop (and unregister) the id under the newer one's sounds.
  for (uint32_t i = 0; i < activeCount_; ++i) {
    instance = active_[i];
    if (instance->emitterId_ != id || instance->Owner() != nullptr) continue;
    instance->releaseUnregisters_ = false;
    instance->Attach(emitter);
    instance->Update(true);
    return instance;
  }
  if (activeCount_ >= kMaxSoundInstances) return nullptr;
  void* storage = instancePool_.Alloc();
  if (storage == nullptr) return nullptr;
  instance = new (storage) CSoundInstance(backend_);
  active_[activeCount_++] = instance;
  instance->Attach(emitter);
  instance->Update(true);
  return instance;
}

void CSoundMgr::DestroyInstance(CSoundInstance* instance) { instancePool_.DeleteObject(instance); }

uint32_t CSoundMgr::PostEventById(CSoundEmitter* emitter, uint32_t eventId) {
  if (!Talks() || emitter == nullptr || eventId == 0) return 0;
  CSoundInstance* instance = InstanceFor(emitter);
  if (instance == nullptr) return 0;
  auto* cookie = new SoundEventCookie();
  cookie->emitter.Set(emitter);
  cookie->eventId = eventId;
  cookie->emitterId = emitter->soundEmitterId;
  cookie->outstanding.LinkBefore(&outstandingCookies_);
  const uint32_t playingId = backend_->PostEventWithCallback(instance->emitterId_, eventId, cookie);
  if (playingId == 0) {
    DestroyCookie(cookie);
    return 0;
  }
  ++instance->pendingCount_;
  return playingId;
}

void CSoundMgr::DestroyCookie(SoundEventCookie* cookie) {
  cookie->outstanding.Unlink();
  delete cookie;
}

void CSoundMgr::FreeOutstandingCookies() {
  while (!outstandingCookies_.IsEmpty()) {
    DestroyCookie(static_cast<SoundEventCookie::OutstandingLink*>(outstandingCookies_.First())->cookie);
  }
}

bool CSoundMgr::StopInstance(CSoundEmitter* emitter) {
  if (emitter == nullptr || backend_ == nullptr) return false;
  CSoundInstance* instance = emitter->soundInstance;
  if (instance != nullptr) {
    instance->Detach();
    instance->releaseUnregisters_ = true;
    return true;
  }
  if (emitter->soundRegistered) {
    backend_->StopEmitter(emitter->soundEmitterId);
    backend_->UnregisterEmitter(emitter->soundEmitterId);
    emitter->soundRegistered = false;
  }
  return false;
}

bool CSoundMgr::IsObjectPlaying(CSoundEmitter* emitter) {
  if (!Talks() || emitter == nullptr) return false;
  return emitter->soundInstance != nullptr && emitter->soundInstance->pendingCount_ != 0;
}

int CSoundMgr::Update() {
  if (!initialized_) return 1;
  backend_->ServiceOutput();
  const float now = backend_->GetTime();
  lastUpdateTime_ = now;

  uint32_t i = 0;
  while (i < activeCount_) {
    CSoundInstance* instance = active_[i];
    if (instance->Update(false)) {
      ++i;
      continue;
    }
    // The last instance takes the slot and is processed in this same pass.
    --activeCount_;
    active_[i] = active_[activeCount_];
    active_[activeCount_] = nullptr;
    DestroyInstance(instance);
  }

  ChooseBankSet();
  DeliverEvents();
  return 0;
}

void CSoundMgr::DeliverEvents() {
  SoundEventArray taken = queue_.TakeAll();
  ++deliveryDepth_;
  for (SoundEvent& event : taken) {
    SoundEventCookie* cookie = event.cookie;
    // A handler that terminated the manager ends what the game hears.
    CSoundEmitter* owner = initialized_ ? cookie->emitter.Get() : nullptr;
    // An emitter that has taken another id since the post is no longer the one that played it.
    if (owner != nullptr && owner->soundEmitterId != event.emitterId) owner = nullptr;
    if (event.kind == kSoundEventMarker) {
      if (owner != nullptr) owner->OnSoundMarker(cookie->eventId, event.playingId, event.label != nullptr ? event.label : "");
    } else {
      // An owner detached by StopInstance no longer points at the instance that plays its
      // events; the id still finds it, so it can drop as soon as its events end.
      CSoundInstance* instance = owner != nullptr ? owner->soundInstance : nullptr;
      if (instance == nullptr) instance = FindInstanceByEmitter(event.emitterId);
      if (instance != nullptr && instance->pendingCount_ != 0) --instance->pendingCount_;
      if (owner != nullptr) owner->OnSoundEnd(cookie->eventId, event.playingId);
      DestroyCookie(cookie);
    }
    MemFree(event.label);
    event.label = nullptr;
  }
  // Term left the cookies to this delivery.
  if (--deliveryDepth_ == 0 && !initialized_) FreeOutstandingCookies();
}

}  // namespace qv
