#include "engine/core/ref/ObjectRef.h"

namespace qv {

namespace {

CObjectRef* RefOf(RefRingLink* link) { return static_cast<CObjectRef*>(static_cast<CListNode*>(link)); }

}  // namespace

void RefRingLink::LinkBefore(RefRingLink* at) {
  prev = at->prev;
  next = at;
  at->prev->next = this;
  at->prev = this;
}

void RefRingLink::Unlink() {
  next->prev = prev;
  prev->next = next;
  next = this;
  prev = this;
}

void RefRingHead::UnlinkAll() {
  while (!IsEmpty()) First()->Unlink();
}

void CObjectRef::Reset() {
  Unlink();
  target_ = nullptr;
}

void CObjectRef::OnTargetEvent(CObjectRef* ref, CRefTarget* target) {
  if (IRefOwner* owner = GetOwner()) owner->OnTargetEvent(ref, target);
}

void CObjectRef::SetTarget(CRefTarget* target) {
  // Leave the old ring first: linking a member twice would break both rings.
  Unlink();
  target_ = target;
  if (target != nullptr) LinkBefore(&target->refs_);
}

void CRefTarget::ResetAllRefs() {
  while (!refs_.IsEmpty()) {
    CObjectRef* ref = RefOf(refs_.Last());
    ref->Unlink();
    IRefOwner* owner = ref->GetOwner();
    ref->Reset();
    if (owner != nullptr) owner->OnTargetEvent(ref, this);
  }
}

size_t CRefTarget::CountRefs() const {
  size_t count = 0;
  for (const RefRingLink* link = refs_.First(); link != &refs_; link = link->next) ++count;
  return count;
}

void NotifyRefRing(CRefTarget* target) {
  if (target == nullptr) return;
  RefRingHead& ring = target->refs_;
  for (RefRingLink* link = ring.First(); link != &ring;) {
    RefRingLink* next = link->next;
    CObjectRef* ref = RefOf(link);
    ref->OnTargetEvent(ref, target);
    link = next;
  }
  // A reference outside the ring would never hear of the target again, so it lets go of it too.
  while (!ring.IsEmpty()) {
    CObjectRef* ref = RefOf(ring.First());
    ref->Unlink();
    ref->target_ = nullptr;
  }
}

}  // namespace qv
