// COverlayHandle: the game-side handle of one overlay (CRendererHandle::CreateOverlay), owning
// its render-thread COverlayItem (engine/render/overlay/OverlayItem.h). Made with count 1 by
// CreateOverlayHandle (SceneHandleFactories.h), which posts the item's insertion into its layer.
// Every setter posts one command on the item; the final Release posts the item's destruction
// (after every command posted for it) and deletes the handle at once, since nothing on the render
// thread names the handle.
//
// Threads: the ring's producer (game thread); the count is plain.
#pragma once

#include <cstdint>

namespace qv {

class COverlayItem;

class COverlayHandle {
 public:
  // Count 1, owning `item` (made on the game thread and not yet seen by the render thread).
  explicit COverlayHandle(COverlayItem* item) : item_(item) {}
  COverlayHandle(const COverlayHandle&) = delete;
  COverlayHandle& operator=(const COverlayHandle&) = delete;

  virtual void AddRef() { ++references_; }
  virtual void Release();
  virtual void SetDestRect(float left, float top, float right, float bottom);
  virtual void SetSourceRect(float left, float top, float right, float bottom);
  // Bytes blue, green, red, alpha from low to high.
  virtual void SetColor(uint32_t colour);
  virtual void SetFlag(uint8_t flag);
  virtual void SetValue(uint32_t value);

  // The render-thread record (render thread only, beyond comparing the address).
  COverlayItem* GetItem() const { return item_; }
  int32_t GetRefCount() const { return references_; }

 protected:
  virtual ~COverlayHandle() = default;

 private:
  COverlayItem* item_;
  int32_t references_ = 1;
};

}  // namespace qv
