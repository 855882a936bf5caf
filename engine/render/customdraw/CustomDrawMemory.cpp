/*
 * Shares out per-frame memory to custom-draw callbacks and walks the list of objects that want it.
 * Each frame Flip comes first, then Collect once per view; the views of a frame share used_ and
 * objects_, so a later view's data follows the earlier one's. The free functions at the end
 * forward to one process-wide instance.
 */
#include "engine/render/customdraw/CustomDrawMemory.h"

#include <new>

#include "engine/render/dynamic/PostToRenderThread.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

// The last draw lies in the 5 frames before the current one.
constexpr uint32_t kRecentFrameWindow = 0xFFFFFFFBu;

}  // namespace

// Both blocks go to locals first, so if either allocation fails the other is released and the
// members stay unallocated. A call while allocated ignores a different size.
bool CCustomDrawMemory::Allocate(uint32_t size) {
  if (IsAllocated()) return true;
  std::unique_ptr<uint8_t[]> first(new (std::nothrow) uint8_t[size]);
  std::unique_ptr<uint8_t[]> second(new (std::nothrow) uint8_t[size]);
  if (first == nullptr || second == nullptr) return false;
  buffers_[0] = std::move(first);
  buffers_[1] = std::move(second);
  size_ = size;
  used_ = 0;
  return true;
}

// Leaves current_ and gameFrame_ alone, so their shared parity survives a later Allocate.
void CCustomDrawMemory::Free() {
  buffers_[0].reset();
  buffers_[1].reset();
  size_ = 0;
  used_ = 0;
}

void CCustomDrawMemory::Flip() {
  current_ ^= 1;
  used_ = 0;
  objects_ = 0;
  ++gameFrame_;
  // Posted after the increment, so the render thread receives the new number.
  RunOnRenderThread(this, &CCustomDrawMemory::SetRenderFrame, gameFrame_);
}

uint32_t CCustomDrawMemory::Collect(const RigidTransform& view) {
  CustomDrawObject* next = nullptr;
  for (CustomDrawObject* object = head_; object != nullptr; object = next) {
    // Read first: the callbacks may unlink the object.
    next = object->next;
    const uint32_t lastDraw = object->lastDrawFrame.load(std::memory_order_relaxed);
    // Unsigned wrap does the range check: at game frame 100, a stamp of 95 gives 0xFFFFFFFB and
    // passes, while 94 gives 0xFFFFFFFA and fails.
    const bool drawnRecently = lastDraw - gameFrame_ >= kRecentFrameWindow;
    const uint8_t flags = object->flags;
    ICustomDrawOwner* owner = object->owner;
    if ((flags & kCustomDrawEnabled) != 0 && (drawnRecently || (flags & kCustomDrawAlwaysUpdate) != 0) &&
        object->callback != nullptr) {
      CustomDrawUpdate update;
      update.object = object;
      update.userData = object->userData;
      update.view = &view;
      update.drawnRecently = drawnRecently;
      uint8_t* buffer = buffers_[current_].get();
      update.position = buffer != nullptr ? buffer + used_ : nullptr;
      update.bytesLeft = buffer != nullptr ? size_ - used_ : 0;
      update.drawData = &object->drawData[current_];
      CustomDrawUse use;
      object->callback->Update(update, use);
      // The clamp keeps used_ within size_, so size_ - used_ cannot wrap for the next object. With
      // 864 bytes left, a report of 1000 counts as 864 and the next object is offered 0.
      if (use.bytes > update.bytesLeft) {
        WarnOverReport(use.bytes, update.bytesLeft);
        use.bytes = update.bytesLeft;
      }
      used_ += use.bytes;
      objects_ += use.objects;
    }
    // Independent of the update above: a disabled object, or one without a callback, still
    // notifies its owner.
    if (!drawnRecently && owner != nullptr) {
      if ((flags & kCustomDrawNotifyOwner0) != 0) owner->OnNotDrawnRecently(0);
      if ((flags & kCustomDrawNotifyOwner1) != 0) owner->OnNotDrawnRecently(1);
    }
  }
  return objects_;
}

void CCustomDrawMemory::WarnOverReport(uint32_t reported, uint32_t left) {
  if (overReportWarned_) return;
  overReportWarned_ = true;
  GetConsoleRepository().Print(
      kConsoleColourWarning, 0,
      "[render] a custom-draw update reported %u bytes of frame memory used with only %u "
      "left; counted as %u (further cases are not reported)\n",
      reported, left, left);
}

void CCustomDrawMemory::Link(CustomDrawObject& object) {
  if (object.linked) return;
  object.previous = nullptr;
  object.next = head_;
  if (head_ != nullptr) head_->previous = &object;
  head_ = &object;
  object.linked = true;
}

void CCustomDrawMemory::Unlink(CustomDrawObject& object) {
  if (!object.linked) return;
  // No previous node means the object is the head, so head_ itself moves on.
  if (object.previous != nullptr) {
    object.previous->next = object.next;
  } else {
    head_ = object.next;
  }
  if (object.next != nullptr) object.next->previous = object.previous;
  object.previous = nullptr;
  object.next = nullptr;
  object.linked = false;
}

CCustomDrawMemory& GetCustomDrawMemory() {
  static CCustomDrawMemory memory;
  return memory;
}

bool AllocateCustomDrawMemory() { return GetCustomDrawMemory().Allocate(); }
void FreeCustomDrawMemory() { GetCustomDrawMemory().Free(); }
void FlipCustomDrawMemory() { GetCustomDrawMemory().Flip(); }
uint32_t CollectCustomDrawData(const RigidTransform& view) { return GetCustomDrawMemory().Collect(view); }
void LinkCustomDrawObject(CustomDrawObject& object) { GetCustomDrawMemory().Link(object); }
void UnlinkCustomDrawObject(CustomDrawObject& object) { GetCustomDrawMemory().Unlink(object); }

}  // namespace qv
