// The registered input service: one static object over the real device manager.
#include "engine/input/actions/InputActions.h"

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
    return devices_.GetKeyName(control, buffer, size);
  }
  bool DetectInput(InputDetectCallback accept, void* user) override {
    return devices_.DetectInput(accept, user);
  }

 private:
  CInputDevices devices_;
};

// The source is defined before the service, so it is built first and destroyed last.
CInputDevicesSource g_inputDevices;
CZTInput g_input(g_inputDevices);

}  // namespace

QV_REGISTER_INTERFACE_OBJECT(g_input, kEngineInputInterfaceName);

}  // namespace qv
