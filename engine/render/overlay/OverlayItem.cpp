/*
 * Keeps overlay items in per-layer lists sorted by priority and manages the references each item
 * holds. The static Insert and Destroy work on the process-wide list and take an item pointer, so
 * they can run as posted commands.
 */
#include "engine/render/overlay/OverlayItem.h"

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/TextureSources.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

COverlayItem::COverlayItem(ICountedTextureObject* textureSource, CParameterBlock* block, uint8_t layer,
                           uint8_t priority)
    : textureSource_(textureSource), block_(block), layer_(layer), priority_(priority) {
  if (textureSource_ != nullptr) textureSource_->AddRef();
  if (block_ != nullptr) block_->AddRef();
}

COverlayItem::~COverlayItem() {
  // Unlinked before the references go, so the layer never leads to an item that is half torn down.
  IntrusiveList<COverlayItem, COverlayItem>::Remove(*this);
  ReleaseParameterBlockRef(block_);
  if (textureSource_ != nullptr) textureSource_->Release();
  textureSource_ = nullptr;
}

COverlayList::~COverlayList() {
  // The list does not own its items; unlinking keeps survivors from pointing into freed list
  // heads.
  for (auto& layer : layers_) layer.UnlinkAll();
}

void COverlayList::Insert(COverlayItem* item) { GetOverlayList().InsertItem(*item); }

void COverlayList::Destroy(COverlayItem* item) { delete item; }

void COverlayList::InsertItem(COverlayItem& item) {
  if (item.GetLayer() >= kOverlayLayerCount) {
    // Kept out of every layer, so it is never drawn; its removal does nothing.
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "[render] overlay of layer %u left undrawn: layers are 0 to %u\n",
                                 static_cast<unsigned>(item.GetLayer()), kOverlayLayerCount - 1);
    return;
  }
  auto& layer = layers_[item.GetLayer()];
  for (COverlayItem& other : layer) {
    // Stopping at an equal priority puts the newcomer first: inserting 3 into 1, 3, 5 gives 1, new
    // 3, old 3, 5.
    if (other.GetPriority() >= item.GetPriority()) {
      IntrusiveList<COverlayItem, COverlayItem>::InsertBefore(other, item);
      return;
    }
  }
  layer.PushBack(item);
}

COverlayList& GetOverlayList() {
  static COverlayList list;
  return list;
}

}  // namespace qv
