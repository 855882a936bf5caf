// The input service: the game module describes what it wants to know as action sets; each set
// holds actions, each action has up to two bindings to device controls, and each binding may go
// through a response curve (gain, dead zone, press/release threshold). Once per client frame
// Update advances the devices, calls the callbacks of the actions whose bindings triggered, and
// reports devices that connected or disconnected. Between updates the game module reads actions
// (value, raw value, down) whenever it likes.
//
// Who calls it: client start-up (Init), the client frame (Update), client shutdown (Term); the
// game module through IEngineInput (InputFace.h), registered as "IEngineInput.Default".
//
// Contract
// - Sets live from CreateActionSet to DestroyActionSet (or the service's end); Init and Term leave
//   them alone. Destroying a set moves the last set into its place in the update order.
// - Handles are checked before use: a set or action that is not live, or a binding other than 0
//   or 1, answers false, 0 or null without effect (IsActionDown checks only for null).
// - Callbacks may create, reset or destroy sets while Update runs: every set that was live when
//   Update started and is still live is updated exactly once; sets made during Update wait for the
//   next one. Update called from a callback returns at once: advancing the devices under the
//   sets still to run would drop this frame's changes before they see them.
// - Device bytes: 0-3 a pad (its controls plus keyboard and mouse), 254 keyboard and mouse only,
//   255 none (not updated, every read is 0).
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input/actions/InputFace.h"
#include "engine/input/actions/InputResponseCurve.h"
#include "engine/input/devices/InputDevices.h"

namespace qv {

// What the service needs of the device manager: the devices in their six slots and the things
// only the manager does (window hook, pad polling, vibration, key names). The registered service
// uses the real device manager; tests fill slots with their own devices.
class IInputDeviceSource {
 public:
  virtual ~IInputDeviceSource() = default;
  virtual bool Init() = 0;
  // Advances every device, then polls the pads.
  virtual void Update() = 0;
  virtual void Term() = 0;
  // Slot 0-5; null when absent.
  virtual IInputDevice* GetDevice(uint32_t slot) = 0;
  virtual void SetVibration(uint32_t slot, uint32_t motor, float level) = 0;
  virtual bool GetKeyName(uint32_t control, char16_t* buffer, uint32_t size) = 0;
  // The device manager's scan (DetectInputIn) over these slots.
  virtual bool DetectInput(InputDetectCallback accept, void* user) {
    return DetectInputIn([this](uint32_t slot) { return GetDevice(slot); }, accept, user);
  }
};

// The most actions a set may hold. The block is allocated and built whole at creation, so a
// capacity the game module got wrong would otherwise take gigabytes or abort on allocation.
inline constexpr uint32_t kMaxActionSetCapacity = 65536;

struct InputAction {
  uint32_t key = 0;
  InputActionCallback callback = nullptr;
  uint32_t userValue = 0;
  InputActionSet* set = nullptr;
  int32_t control[2] = {kInputControlUnbound, kInputControlUnbound};
  int32_t curve[2] = {-1, -1};
};

struct InputActionSet {
  InputAction* actions = nullptr;  // `capacity` records, the first `count` in use
  uint32_t capacity = 0;
  uint32_t count = 0;
  std::vector<InputResponseCurve> curves;
  uint8_t device = kInputDeviceNone;
  // Tells a live set from a later one made at the same address.
  uint64_t serial = 0;
};

class CZTInput final : public IEngineInput {
 public:
  explicit CZTInput(IInputDeviceSource& devices);
  ~CZTInput() override;
  CZTInput(const CZTInput&) = delete;
  CZTInput& operator=(const CZTInput&) = delete;

  const char* GetClassName() const override { return "CZTInput"; }
  // Hooks the window and creates the keyboard and mouse; false when the hook fails.
  bool Init() override;
  void Update() override;
  // Unhooks the window and destroys the devices; the action sets stay.
  void Term() override;
  bool IsRandomInputMode() override { return false; }
  // Device 255 and no actions; null when memory runs out or the capacity exceeds
  // kMaxActionSetCapacity.
  InputActionSet* CreateActionSet(uint32_t capacity) override;
  bool DestroyActionSet(InputActionSet* set) override;
  bool SetActionSetDevice(InputActionSet* set, uint8_t device) override;
  uint32_t GetDeviceSlotCount() override { return kInputDeviceSlots; }
  bool IsDeviceConnected(uint32_t slot) override;
  bool SetDeviceCallback(InputDeviceCallback callback, void* userValue) override;
  // Stores the motor level of the set's pad; false for other devices, a missing pad or a motor
  // other than 0 or 1.
  bool SetDeviceVibration(InputActionSet* set, uint32_t motor, float level) override;
  // The set's action with the key; else a new unbound one while the set has room; else null.
  InputAction* GetAction(InputActionSet* set, uint32_t key) override;
  // Resets the set's device (keyboard for 254, the pad for 0-3), then drops its actions and
  // curves; the capacity stays.
  bool ResetActionSet(InputActionSet* set) override;
  // Stores the control; a binding with a curve takes its press state from the control's value.
  bool BindControl(InputAction* action, int32_t control, uint32_t binding) override;
  // Appends a new curve for the binding (an earlier one stays unused in the set).
  bool SetBindingCurve(InputAction* action, const Vec3& settings, uint32_t binding) override;
  bool SetActionCallback(InputAction* action, InputActionCallback callback,
                         uint32_t userValue) override;
  InputActionCallback GetActionCallback(InputAction* action, uint32_t* userValue) override;
  // The binding value of strictly largest magnitude (the earlier one on a tie), after curves.
  float GetActionValue(InputAction* action) override;
  float GetActionRawValue(InputAction* action) override;
  bool IsActionDown(InputAction* action) override;
  // Offers keyboard 0-255, mouse 1000-1006, then pads (slots 2-5) 2000-2021 whose value is not 0
  // and beyond the control's default dead zone; advances each scanned device after its scan.
  bool DetectInput(InputDetectCallback callback, void* userValue) override;
  bool GetControlName(int32_t control, char16_t* buffer, uint32_t size) override;
  bool ReservedFalse() override { return false; }

  // The sets in update order (tests).
  const std::vector<InputActionSet*>& GetActionSets() const { return sets_; }

 private:
  bool IsLiveSet(const InputActionSet* set) const;
  bool IsLiveAction(const InputAction* action) const;
  // The device that answers for a control read through a set's device byte (the device
  // manager's routing); null when none.
  IInputDevice* RouteControl(uint8_t device, int32_t control);
  float ControlValue(uint8_t device, int32_t control);
  float CurveResponse(InputActionSet& set, int32_t control, int32_t curve);
  // `value` of `control` (read from `device`, null when none answers) through the curve; a curve
  // still waiting for its control's default dead zone takes it from the device.
  float Shape(InputResponseCurve& curve, IInputDevice* device, int32_t control, float value);
  float ActionValue(InputAction* action, bool withCurves);
  void UpdateSet(InputActionSet* set, uint64_t serial);
  void ReportConnections();

  IInputDeviceSource& devices_;
  std::vector<InputActionSet*> sets_;
  uint64_t nextSerial_ = 1;
  bool updating_ = false;
  bool connected_[kInputDeviceSlots] = {};
  InputDeviceCallback deviceCallback_ = nullptr;
  void* deviceUserValue_ = nullptr;
};

}  // namespace qv
