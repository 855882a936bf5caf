// The registered input service: one static object over the real device manager.
#include "engine/input/actions/InputActions.h"

#if QV_INPUT_HAS_DEVICES

namespace qv {
namespace {

class CInputDevicesSource final : public IInputDeviceSource {
 public:
  bool Init() override { return devices_.Init(); }
  void Update() override { devices_.Update(); }
  void Term() override { devices_.Term(); }
  IInputDevice* GetDevice(uint32_t slot) override {
    return slot < kInputDeviceSlots ? devices_.GetDevice(slot) : nullptr;
  }
  void SetVibration(uint32_t slot, uint32_t motor, float level) override {
    devices_.SetVibration(slot, motor, level);
  }
  bool GetKeyName(uint32_t control, char16_t* buffer, uint32_t size) override {
    // Key names are short English names; the device manager writes the platform's wide text.
    wchar_t wide[128] = {};
    const uint32_t wideSize = size < 128 ? size : 128;
    if (!devices_.GetKeyName(control, wide, wideSize)) return false;
    uint32_t i = 0;
    for (; i + 1 < wideSize && wide[i] != 0; ++i) {
      buffer[i] = wide[i] <= 0xFFFF ? static_cast<char16_t>(wide[i]) : u'?';
    }
    buffer[i] = 0;
    return true;
  }

 private:
  CInputDevices devices_;
};

// The source is defined before the service, so it is built first and destroyed last.
CInputDevicesSource g_inputDevices;
CZTInput g_input(g_inputDevices);

}  // namespace

QV_REGISTER_INTERFACE_OBJECT(g_input, "IEngineInput.Default");

}  // namespace qv

#endif
