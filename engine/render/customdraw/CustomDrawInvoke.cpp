/*
 * Runs an object's own draw callback and stamps the object with the render frame. The two-pass
 * form draws it twice, each time inside its own occlusion query, first under the current depth
 * test and then with every depth passing.
 */
#include "engine/render/customdraw/CustomDrawInvoke.h"

#include "engine/render/device/RenderDevice.h"

namespace qv {

void InvokeCustomDraw(const CCustomDrawMemory& memory, IDynamicBuffers& buffers, const Vec3& eye,
                      CustomDrawObject& object) {
  const uint32_t frame = memory.GetRenderFrame();
  // The frame's lowest bit picks the draw data, so consecutive frames use different entries.
  if (object.callback != nullptr) object.callback->Draw(buffers, eye, object.drawData[frame & 1]);
  // The stamp is written even without a callback. Relaxed order makes the number itself atomic but
  // publishes no other data with it.
  object.lastDrawFrame.store(frame, std::memory_order_relaxed);
}

void DrawCustomObjectTwoPass(const CCustomDrawMemory& memory, IDynamicBuffers& buffers, const Vec3& eye,
                             CustomDrawObject& object, IOcclusionQuerySlot& slot) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return;
  slot.Flip();
  slot.Begin(0);
  InvokeCustomDraw(memory, buffers, eye, object);
  slot.End(0);
  // Used for the restore below if the device does not fill in the current value.
  uint32_t depthFunction = devicekit::cmp::kLessEqual;
  device->GetRenderState(devicekit::RenderState::ZFunc, &depthFunction);
  device->SetRenderState(devicekit::RenderState::ZFunc, devicekit::cmp::kAlways);
  slot.Begin(1);
  InvokeCustomDraw(memory, buffers, eye, object);
  slot.End(1);
  slot.ClearPending();
  device->SetRenderState(devicekit::RenderState::ZFunc, depthFunction);
}

}  // namespace qv
