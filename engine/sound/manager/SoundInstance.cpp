/*
 * Ties one kit emitter id to a game emitter and decides on each update whether that tie lives on.
 * Attach registers the id and links both sides; Update then passes the owner's position to the kit
 * and answers false once the record can go. Destruction unlinks the owner, and unregisters the id
 * only if the release flag was set.
 */
#include "engine/sound/manager/SoundInstance.h"

#include "engine/sound/manager/SoundEmitter.h"

namespace qv {

CSoundInstance::~CSoundInstance() { Release(); }

uint32_t CSoundInstance::GetEmitterId() const { return emitterId_; }
void CSoundInstance::SetMarked(bool marked) { marked_ = marked; }
bool CSoundInstance::IsMarked() const { return marked_; }
Vec3 CSoundInstance::GetLastPosition() const { return lastPosition_; }
uint32_t CSoundInstance::GetPendingEventCount() const { return pendingCount_; }
uint32_t CSoundInstance::GetUnmovedCount() const { return unmovedCount_; }

const char* CSoundInstance::GetOwnerName() const {
  CSoundEmitter* owner = Owner();
  // The text belongs to the owner: the pointer is good only while the owner lives and keeps its
  // name.
  return owner != nullptr ? owner->soundOwnerName.c_str() : nullptr;
}

bool CSoundInstance::SetAuxSends(const SoundAuxSend* sends, uint32_t count) {
  if (count > kMaxSoundAuxSends || (count != 0 && sends == nullptr)) return false;
  return backend_->SetAuxSends(emitterId_, sends, count);
}

void CSoundInstance::Attach(CSoundEmitter* emitter) {
  bool flag = false;
  const char* name = nullptr;
  emitter->GetSoundName(&flag, &name);
  backend_->RegisterEmitter(emitter->soundEmitterId, name != nullptr ? name : "");
  emitter->soundRegistered = true;
  emitterId_ = emitter->soundEmitterId;
  nameFlag_ = flag;
  ownerlessCount_ = 0;
  owner_.Set(emitter);
  emitter->soundInstance = this;
}

void CSoundInstance::Detach() {
  CSoundEmitter* owner = Owner();
  // The owner may point at another instance by now; that link stays.
  if (owner != nullptr && owner->soundInstance == this) owner->soundInstance = nullptr;
  owner_.Reset();
}

void CSoundInstance::Release() {
  Detach();
  if (releaseUnregisters_) {
    backend_->StopEmitter(emitterId_);
    backend_->UnregisterEmitter(emitterId_);
    releaseUnregisters_ = false;
  }
}

bool CSoundInstance::Update(bool force) {
  CSoundEmitter* owner = Owner();
  // With nothing pending, an unforced update only asks whether an owner is left, so an idle
  // ownerless instance drops at once without waiting out the count.
  if (!force && pendingCount_ == 0) return owner != nullptr;
  if (owner != nullptr) {
    Vec3 position;
    Vec3 front;
    if (owner->GetSoundTransform(&position, &front)) {
      backend_->SetEmitterPosition(emitterId_, position, front);
      // Exact comparison on purpose: any change at all counts as a move.
      if (position.x == lastPosition_.x && position.y == lastPosition_.y && position.z == lastPosition_.z) {
        ++unmovedCount_;
      } else {
        unmovedCount_ = 0;
        lastPosition_ = position;
      }
    }
    ownerlessCount_ = 0;
    return true;
  }
  // Ownerless updates 1 to 899 keep the instance; the 900th stops the id and drops it.
  if (++ownerlessCount_ < kSoundOwnerlessDropCount) return true;
  backend_->StopEmitter(emitterId_);
  ownerlessCount_ = 0;
  return false;
}

}  // namespace qv
