#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneObject.h"

namespace qv {

CSceneObjectRing::CSceneObjectRing() = default;

CSceneObjectRing::~CSceneObjectRing() {
  // Objects outliving their context must not reach back into this ring when they die, nor take
  // the ids of link nodes that went with the context's render world (gone before the ring) to
  // another one.
  while (first_ != nullptr) {
    first_->sectionLinks = kNoIndex;
    Unlink(*first_);
  }
}

void CSceneObjectRing::Link(CSceneObject& object) {
  if (object.ring_ != nullptr) return;
  if (first_ == nullptr) {
    object.ringLink.next = &object;
    object.ringLink.prev = &object;
    first_ = &object;
  } else {
    // At the tail: a walk meets the objects in the order they were made.
    CSceneObject* last = first_->ringLink.prev;
    object.ringLink.next = first_;
    object.ringLink.prev = last;
    last->ringLink.next = &object;
    first_->ringLink.prev = &object;
  }
  object.ring_ = this;
  ++count_;
}

void CSceneObjectRing::Unlink(CSceneObject& object) {
  if (object.ring_ != this) return;
  if (count_ == 1) {
    first_ = nullptr;
  } else {
    object.ringLink.prev->ringLink.next = object.ringLink.next;
    object.ringLink.next->ringLink.prev = object.ringLink.prev;
    if (first_ == &object) first_ = object.ringLink.next;
  }
  object.ringLink.next = &object;
  object.ringLink.prev = &object;
  object.ring_ = nullptr;
  --count_;
}

void RelinkAllSceneObjects() {
  GetSceneContext().GetObjectRing().ForEach([](CSceneObject& object) { object.Relink(); });
}

}  // namespace qv
