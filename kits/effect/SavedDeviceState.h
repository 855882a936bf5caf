// What Begin (flags 0) saves and End restores: the render states and sampler states a technique
// assigns, the device's program, and the textures of the units the technique's samplers use.
// The saved program and textures are held with a reference until they are restored or dropped.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kits/device/Device.h"

namespace effectkit {

// What one technique's passes touch, gathered once at load.
struct TouchedState {
  std::vector<devicekit::RenderState> renderStates;                        // no repeats
  std::vector<std::pair<uint32_t, devicekit::SamplerState>> samplerStates;  // (unit, state), no repeats
  uint32_t textureUnits = 0;                                               // bit per unit

  void AddRenderState(uint32_t state);
  void AddSamplerState(uint32_t unit, uint32_t state);
};

class SavedDeviceState {
 public:
  SavedDeviceState() = default;
  SavedDeviceState(const SavedDeviceState&) = delete;
  SavedDeviceState& operator=(const SavedDeviceState&) = delete;
  ~SavedDeviceState() { Drop(); }

  bool Holds() const { return holds_; }
  // Reads the device's current values of what `touched` names.
  devicekit::HResult Capture(devicekit::IDevice* device, const TouchedState& touched);
  // Sets the saved values back and lets the references go.
  devicekit::HResult Restore(devicekit::IDevice* device);
  // Lets the references go without restoring.
  void Drop();
  // Lets go of saved Default-pool textures (a device reset needs them released); End then
  // restores no texture on their units.
  void DropDefaultPoolTextures();

 private:
  struct SavedRenderState {
    devicekit::RenderState state;
    uint32_t value;
  };
  struct SavedSamplerState {
    uint32_t unit;
    devicekit::SamplerState state;
    uint32_t value;
  };
  bool holds_ = false;
  std::vector<SavedRenderState> renderStates_;
  std::vector<SavedSamplerState> samplerStates_;
  devicekit::IShaderProgram* program_ = nullptr;
  uint32_t textureUnits_ = 0;
  devicekit::IBaseTexture* textures_[devicekit::kSamplerCount] = {};
};

}  // namespace effectkit
