/*
 * Turns each overlay setter into one ring command on the item, followed by a kick, so the render
 * thread applies the changes in the order the game thread made them. The last release sends the
 * item's destruction down the same ring and frees the handle on the calling thread.
 */
#include "engine/render/handles/OverlayHandle.h"

#include "engine/render/overlay/OverlayItem.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

template <typename... Params, typename... Args>
void PostOnItem(COverlayItem* item, void (COverlayItem::*executor)(Params...), Args... args) {
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  queue.PostCall(item, executor, args...);
  queue.Kick();
}

}  // namespace

void COverlayHandle::Release() {
  if (--references_ != 0) return;
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  // The command carries the item pointer itself, so it needs nothing from the handle deleted
  // below.
  queue.PostCall(&COverlayList::Destroy, item_);
  queue.Kick();
  delete this;
}

void COverlayHandle::SetDestRect(float left, float top, float right, float bottom) {
  PostOnItem(item_, &COverlayItem::SetDestRect, left, top, right, bottom);
}

void COverlayHandle::SetSourceRect(float left, float top, float right, float bottom) {
  PostOnItem(item_, &COverlayItem::SetSourceRect, left, top, right, bottom);
}

void COverlayHandle::SetColor(uint32_t colour) { PostOnItem(item_, &COverlayItem::SetColor, colour); }

void COverlayHandle::SetFlag(uint8_t flag) { PostOnItem(item_, &COverlayItem::SetFlag, flag); }

void COverlayHandle::SetValue(uint32_t value) { PostOnItem(item_, &COverlayItem::SetValue, value); }

}  // namespace qv
