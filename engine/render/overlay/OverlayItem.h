// Overlays: textured screen rectangles the game places over the rendered scene. COverlayItem is
// the render-thread record of one overlay (made and owned by its game-side COverlayHandle,
// engine/render/handles/OverlayHandle.h); COverlayList holds the six layers the items sit in.
//
// Contract
// - An item is built on the game thread with its defaults (destination and source rectangles
//   0, 0, 1, 1, opaque white, value 0, flag 0) and its layer and priority; from then on only the
//   render thread touches it, through the commands its handle posts (the setters below, the
//   insertion, the destruction).
// - Insert orders a layer by ascending priority; a new item goes before older items of the same
//   priority. An item whose layer is not one of the six (0-5) stays in no list, so it is never
//   drawn and its removal does nothing; its insertion prints a warning on the console.
// - Destroying an item removes it from its layer and gives back its references on the texture
//   source and the parameter block.
//
// The layers are kept and ordered here; OverlayDraw.h draws them.
//
// Threads: render thread (in single-thread mode, the thread that kicks the ring).
#pragma once

#include <cstdint>

#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class CParameterBlock;
class ICountedTextureObject;

inline constexpr uint32_t kOverlayLayerCount = 6;

// A rectangle in 0..1 of the view (destination) or of the texture (source).
struct OverlayRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 1.0f;
  float bottom = 1.0f;
};

class COverlayItem : public ListNode<COverlayItem> {
 public:
  // Takes its own references on the texture source and the block (either may be null).
  COverlayItem(ICountedTextureObject* textureSource, CParameterBlock* block, uint8_t layer, uint8_t priority);
  // Leaves its layer; gives back its references.
  ~COverlayItem();
  COverlayItem(const COverlayItem&) = delete;
  COverlayItem& operator=(const COverlayItem&) = delete;

  // ---- Executors (render thread).
  void SetDestRect(float left, float top, float right, float bottom) { dest_ = {left, top, right, bottom}; }
  void SetSourceRect(float left, float top, float right, float bottom) { source_ = {left, top, right, bottom}; }
  // Bytes blue, green, red, alpha from low to high.
  void SetColor(uint32_t colour) { colour_ = colour; }
  void SetFlag(uint8_t flag) { flag_ = flag; }
  void SetValue(uint32_t value) { value_ = value; }

  const OverlayRect& GetDestRect() const { return dest_; }
  const OverlayRect& GetSourceRect() const { return source_; }
  ICountedTextureObject* GetTextureSource() const { return textureSource_; }
  uint32_t GetColor() const { return colour_; }
  CParameterBlock* GetBlock() const { return block_; }
  uint32_t GetValue() const { return value_; }
  uint8_t GetLayer() const { return layer_; }
  uint8_t GetPriority() const { return priority_; }
  uint8_t GetFlag() const { return flag_; }

 private:
  OverlayRect dest_;
  OverlayRect source_;
  ICountedTextureObject* textureSource_;
  uint32_t colour_ = 0xFFFFFFFFu;
  CParameterBlock* block_;
  uint32_t value_ = 0;
  uint8_t layer_;
  uint8_t priority_;
  uint8_t flag_ = 0;
};

class COverlayList {
 public:
  // Leaves every item self-linked.
  ~COverlayList();

  // Executor of the insertion the handle posts at creation.
  static void Insert(COverlayItem* item);
  // Executor of the handle's final release: removes the item from its layer and frees it.
  static void Destroy(COverlayItem* item);

  // Null for a layer that is not one of the six.
  const IntrusiveList<COverlayItem, COverlayItem>* GetLayer(uint32_t layer) const {
    return layer < kOverlayLayerCount ? &layers_[layer] : nullptr;
  }

 private:
  void InsertItem(COverlayItem& item);

  IntrusiveList<COverlayItem, COverlayItem> layers_[kOverlayLayerCount];
};

// The process's six layers (render thread).
COverlayList& GetOverlayList();

}  // namespace qv
