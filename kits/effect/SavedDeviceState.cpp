/*
 * Saves chosen device state and later puts it back. TouchedState collects what to save, Capture
 * reads those values from the device, and Restore writes them and empties the object. In between,
 * the object owns references to the program and textures, and holds_ says whether there is
 * anything to restore.
 */
#include "kits/effect/SavedDeviceState.h"

namespace effectkit {

using devicekit::HResult;

// A linear search keeps the list free of repeats, so each state is saved and restored once.
void TouchedState::AddRenderState(uint32_t state) {
  const auto id = static_cast<devicekit::RenderState>(state);
  for (const devicekit::RenderState known : renderStates) {
    if (known == id) return;
  }
  renderStates.push_back(id);
}

void TouchedState::AddSamplerState(uint32_t unit, uint32_t state) {
  const auto id = static_cast<devicekit::SamplerState>(state);
  for (const auto& [knownUnit, known] : samplerStates) {
    if (knownUnit == unit && known == id) return;
  }
  samplerStates.emplace_back(unit, id);
}

// Drops any earlier capture first, so its references are released. A state that cannot be read is
// skipped and the last such failure is returned, but the rest is still held for Restore.
HResult SavedDeviceState::Capture(devicekit::IDevice* device, const TouchedState& touched) {
  Drop();
  HResult result = devicekit::kOk;
  for (const devicekit::RenderState state : touched.renderStates) {
    uint32_t value = 0;
    const HResult got = device->GetRenderState(state, &value);
    if (devicekit::Failed(got)) {
      result = got;
      continue;
    }
    renderStates_.push_back({state, value});
  }
  for (const auto& [unit, state] : touched.samplerStates) {
    uint32_t value = 0;
    const HResult got = device->GetSamplerState(unit, state, &value);
    if (devicekit::Failed(got)) {
      result = got;
      continue;
    }
    samplerStates_.push_back({unit, state, value});
  }
  device->GetShaderProgram(&program_);
  textureUnits_ = touched.textureUnits;
  for (uint32_t unit = 0; unit < devicekit::kSamplerCount; ++unit) {
    if ((textureUnits_ & (1u << unit)) != 0) device->GetTexture(unit, &textures_[unit]);
  }
  holds_ = true;
  return result;
}

HResult SavedDeviceState::Restore(devicekit::IDevice* device) {
  if (!holds_) return devicekit::kOk;
  HResult result = devicekit::kOk;
  // Remembers the first failure while the remaining steps still run.
  const auto keep = [&result](HResult step) {
    if (devicekit::Failed(step) && devicekit::Succeeded(result)) result = step;
  };
  for (const SavedRenderState& saved : renderStates_) keep(device->SetRenderState(saved.state, saved.value));
  for (const SavedSamplerState& saved : samplerStates_) {
    keep(device->SetSamplerState(saved.unit, saved.state, saved.value));
  }
  keep(device->SetShaderProgram(program_));
  for (uint32_t unit = 0; unit < devicekit::kSamplerCount; ++unit) {
    if ((textureUnits_ & (1u << unit)) != 0) keep(device->SetTexture(unit, textures_[unit]));
  }
  // Released only after the device has been given the objects back.
  Drop();
  return result;
}

void SavedDeviceState::Drop() {
  if (program_ != nullptr) program_->Release();
  program_ = nullptr;
  for (devicekit::IBaseTexture*& texture : textures_) {
    if (texture != nullptr) texture->Release();
    texture = nullptr;
  }
  renderStates_.clear();
  samplerStates_.clear();
  textureUnits_ = 0;
  holds_ = false;
}

// The unit's bit stays in textureUnits_, so Restore sets a null texture there.
void SavedDeviceState::DropDefaultPoolTextures() {
  for (devicekit::IBaseTexture*& texture : textures_) {
    if (texture != nullptr && texture->GetPool() == devicekit::Pool::Default) {
      texture->Release();
      texture = nullptr;
    }
  }
}

}  // namespace effectkit
