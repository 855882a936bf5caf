/*
 * Keeps one intrusive ring of controllers per bone: Create allocates the rings, Add links a
 * controller into one, and CallControllers walks it in order.
 */
#include "engine/animation/skeleton/BoneControllerTable.h"

#include <new>

namespace qv {

bool BoneControllerTable::Create(uint32_t boneCount) {
  // Unlinks the old controllers without calling their Release, before the rings they are linked
  // into are freed.
  Clear(false, true);
  if (boneCount == 0) return true;
  rings_.reset(new (std::nothrow) IntrusiveList<BoneController>[boneCount]);
  if (!rings_) return false;
  boneCount_ = boneCount;
  return true;
}

void BoneControllerTable::Clear(bool release, bool forget) {
  for (uint32_t bone = 0; bone < boneCount_; ++bone) {
    IntrusiveList<BoneController>& ring = rings_[bone];
    while (BoneController* controller = ring.First()) {
      // Unlinked first, because an overriding Release may destroy the controller and its links.
      IntrusiveList<BoneController>::Remove(*controller);
      if (release) controller->Release();
    }
  }
  if (forget) {
    rings_.reset();
    boneCount_ = 0;
  }
}

bool BoneControllerTable::Add(uint32_t bone, BoneController& controller) {
  if (bone >= boneCount_) return false;
  rings_[bone].PushBack(controller);
  return true;
}

void BoneControllerTable::CallControllers(const BoneControllerCall& call) const {
  if (call.bone >= boneCount_) return;
  for (BoneController& controller : rings_[call.bone]) controller.Call(call);
}

}  // namespace qv
