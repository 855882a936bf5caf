// Devices that tests drive: each holds pending, current and previous values per control and
// advances like the real ones (previous = current, current = pending), so the service sees
// changes exactly where a real device would report them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/actions/InputActions.h"

namespace qv::test {

// Stands in for the input hardware: a test stores a value with Set, and the source's Update
// advances each device it holds, which makes the value current. Set 1 and advance once: HasChanged
// is true, with previous 0 and current 1; advance again without a new Set and it is false. The
// source owns the devices by slot, and public counters let tests see which calls the service made.
class FakeDevice final : public IInputDevice {
 public:
  // The value the device will hold after its next advance.
  void Set(uint32_t control, float value) { pending_[control] = value; }
  void SetDeadZone(uint32_t control, float deadZone) { deadZones_[control] = deadZone; }

  bool HasChanged(uint32_t control) override { return Read(current_, control) != Read(previous_, control); }
  void Advance() override {
    ++advances;
    previous_ = current_;
    current_ = pending_;
  }
  float GetValue(uint32_t control) override { return Read(current_, control); }
  float GetPreviousValue(uint32_t control) override { return Read(previous_, control); }
  float GetScale(uint32_t) override { return 1.0f; }
  float GetDeadZone(uint32_t control) override { return Read(deadZones_, control); }
  float GetMaxValue(uint32_t) override { return 1.0f; }
  bool IsConnected() override { return connected; }
  void SetConnected(bool value) override { connected = value; }
  // Clears only what is pending, so a held control still reads its value until the next advance
  // brings it to 0 as a change.
  void Reset() override {
    ++resets;
    pending_.clear();
  }

  bool connected = true;
  int advances = 0;
  int resets = 0;

 private:
  // An unset control reads 0 and is not inserted, so a control left unset and one set to 0 compare
  // as equal.
  static float Read(const std::map<uint32_t, float>& values, uint32_t control) {
    auto it = values.find(control);
    return it == values.end() ? 0.0f : it->second;
  }
  std::map<uint32_t, float> pending_, current_, previous_, deadZones_;
};

class FakeDeviceSource final : public IInputDeviceSource {
 public:
  // The slot must be below 6. The reference lasts until the slot is filled again or emptied by
  // Remove or Term.
  FakeDevice& Add(uint32_t slot) {
    devices_[slot] = std::make_unique<FakeDevice>();
    return *devices_[slot];
  }
  void Remove(uint32_t slot) { devices_[slot].reset(); }
  FakeDevice& At(uint32_t slot) { return *devices_[slot]; }

  bool Init() override {
    ++inits;
    return initResult;
  }
  void Update() override {
    for (auto& device : devices_) {
      // A device whose connected flag is false still advances; only an empty slot is passed over.
      if (device) device->Advance();
    }
  }
  void Term() override {
    for (auto& device : devices_) device.reset();
  }
  IInputDevice* GetDevice(uint32_t slot) override { return slot < 6 ? devices_[slot].get() : nullptr; }
  void SetVibration(uint32_t slot, uint32_t motor, float level) override {
    vibrations.push_back({slot, motor, level});
  }
  bool GetKeyName(uint32_t control, char16_t* buffer, uint32_t size) override {
    if (control < 1 || control > 255 || size < 2) return false;
    buffer[0] = u'K';
    buffer[1] = 0;
    return true;
  }

  struct Vibration {
    uint32_t slot, motor;
    float level;
  };
  std::vector<Vibration> vibrations;
  bool initResult = true;
  int inits = 0;

 private:
  std::unique_ptr<FakeDevice> devices_[6];
};

}  // namespace qv::test
