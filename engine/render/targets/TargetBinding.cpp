/*
 * Turns a bound-target record into calls on its render-target set, and a pixel rectangle into the
 * device viewport. The set routines fetch the pointer from the record's reference and answer false
 * when it is empty, so callers may pass a record that holds no set.
 */
#include "engine/render/targets/TargetBinding.h"

#include "engine/render/device/RenderDevice.h"

namespace qv {

// Clear flags count only as zero or non-zero: 1 and 4 ask for the same clear.
bool BindTargetSet(const BoundTargetRecord& record, int32_t layout, uint32_t clearFlags,
                   uint32_t clearColor) {
  CRenderTargetSet* set = record.set.Get();
  return set != nullptr && set->Bind(clearColor, record.origin, clearFlags != 0, layout);
}

// The rectangle's corner replaces the record's origin.
bool BindTargetSetRect(const BoundTargetRecord& record, int32_t layout, const PixelRect& rect,
                       uint32_t clearFlags, uint32_t clearColor) {
  CRenderTargetSet* set = record.set.Get();
  return set != nullptr && set->Bind(clearColor, IntPair{rect.left, rect.top}, clearFlags != 0, layout);
}

bool ResolveTargetSet(const BoundTargetRecord& record, uint32_t flags) {
  CRenderTargetSet* set = record.set.Get();
  return set != nullptr && set->Unbind(record.origin, flags);
}

bool ForgetTargetSetBinding(const BoundTargetRecord& record) {
  CRenderTargetSet* set = record.set.Get();
  if (set == nullptr) return false;
  set->ForgetBinding();
  return true;
}

bool SetDeviceViewport(const PixelRect& rect) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  // Checked before the casts below, where a negative corner would wrap to a huge unsigned value.
  // {16, 8, 656, 488} gives position 16, 8 and size 640 x 480; an empty rectangle passes with size
  // 0.
  if (device == nullptr || rect.left < 0 || rect.top < 0 || rect.right < rect.left ||
      rect.bottom < rect.top) {
    return false;
  }
  devicekit::Viewport viewport;
  viewport.x = static_cast<uint32_t>(rect.left);
  viewport.y = static_cast<uint32_t>(rect.top);
  viewport.width = static_cast<uint32_t>(rect.right - rect.left);
  viewport.height = static_cast<uint32_t>(rect.bottom - rect.top);
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;
  return devicekit::Succeeded(device->SetViewport(viewport));
}

IntPair GetTargetViewportOrigin(const BoundTargetRecord& record) {
  const CRenderTargetSet* set = record.set.Get();
  if (set != nullptr && (set->GetFlags() & target_flags::kBackBuffer)) return record.origin;
  return IntPair{};
}

void ClearIntPair(IntPair& pair) { pair = IntPair{}; }

}  // namespace qv
