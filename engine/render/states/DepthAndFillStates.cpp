/*
 * Sets depth and fill render states directly on the device, without saving the previous values, so
 * a caller that needs them back must set them again.
 */
#include "engine/render/states/DepthAndFillStates.h"

#include "engine/render/device/RenderDevice.h"

namespace qv {

using devicekit::RenderState;

bool SetDepthBias(float bias, float slopeScale) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  // Render states take 32-bit integers, so the floats are passed as their bit patterns, not
  // converted.
  device->SetRenderState(RenderState::SlopeScaleDepthBias, devicekit::FloatBits(slopeScale));
  device->SetRenderState(RenderState::DepthBias, devicekit::FloatBits(bias));
  return true;
}

bool SetDepthMode(uint32_t mode) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr || mode > 3) return false;
  // Bit 1 (value 2) selects the test and bit 0 the write: mode 2 gives ZEnable 1 and ZWriteEnable
  // 0.
  device->SetRenderState(RenderState::ZEnable, (mode & 2) != 0 ? 1u : 0u);
  device->SetRenderState(RenderState::ZWriteEnable, (mode & 1) != 0 ? 1u : 0u);
  return true;
}

bool SetWireframe(bool on) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  device->SetRenderState(RenderState::FillMode, on ? devicekit::fill::kWireframe : devicekit::fill::kSolid);
  return true;
}

}  // namespace qv
