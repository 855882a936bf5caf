// The input devices of the client: slot 0 the keyboard, slot 1 the mouse, slots 2 to 5 game pads
// 0 to 3. Keyboard and mouse are fed by the window's messages, which the message pump hands to the
// input hook before the program's own window procedure; the pads are polled once per frame, which
// also sends their vibration levels. Every device answers the same questions about a control, named
// by one id space shared by all devices (InputControls.h). Pads come through an IPadSource
// (PadState.h; SDL's game controllers in SdlPadSource.h).
//
// Who calls it: the input service (CZTInput) owns one CInputDevices and calls Init, Update (once per
// client frame), the value queries and Term.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/input/devices/ClientArea.h"
#include "engine/input/devices/InputControls.h"

namespace qv {

struct WindowMessage;
class IPadSource;

// One device, in slot order.
class IInputDevice {
 public:
  virtual ~IInputDevice() = default;                              // 0
  virtual bool HasChanged(uint32_t control) = 0;                  // 1
  virtual void Advance() = 0;                                     // 2
  virtual float GetValue(uint32_t control) = 0;                   // 3
  virtual float GetPreviousValue(uint32_t control) = 0;           // 4
  virtual float GetScale(uint32_t control) = 0;                   // 5
  virtual float GetDeadZone(uint32_t control) = 0;                // 6
  virtual float GetMaxValue(uint32_t control) = 0;                // 7
  virtual bool IsConnected() = 0;                                 // 8
  virtual void SetConnected(bool connected) = 0;                  // 9
  virtual void Reset() = 0;                                       // 10
};

// The device in a slot (0-5), or null when absent. Asked again after every offer, so an offer's
// callback may delete devices.
using InputDeviceLookup = std::function<IInputDevice*(uint32_t slot)>;
// (control id, device slot: 0 for keyboard and mouse, the pad's slot for pads, user value); true
// accepts the control and ends the scan.
using InputDetectFn = bool (*)(uint32_t control, uint32_t slot, void* user);

// Offers each control whose value is not 0 and exceeds its default dead zone to `accept`:
// keyboard 0-255, mouse 1000-1006, pads in slots 2-5 with 2000-2021. The first acceptance ends
// the scan with true. Every device scanned is advanced once after its scan; missing devices are
// skipped. The one scan behind CInputDevices::DetectInput and the input service's.
bool DetectInputIn(const InputDeviceLookup& deviceAt, InputDetectFn accept, void* user);

class CInputDevices {
 public:
  CInputDevices();
  ~CInputDevices();
  CInputDevices(const CInputDevices&) = delete;
  CInputDevices& operator=(const CInputDevices&) = delete;

  // Creates the keyboard and mouse when missing and hooks the window's messages.
  bool Init();
  // Advances every device, then polls the pads (and sends their vibration).
  void Update();
  // Slot 0-5: false for a missing device, else the device's answer.
  bool IsConnected(uint32_t slot);
  // Routed by the control's slot for an action set bound to `device` (0-3, 254, 255); 0 or false
  // for a missing device, device byte 255, or a pad control through 254.
  float GetValue(uint8_t device, uint32_t control);
  float GetPreviousValue(uint8_t device, uint32_t control);
  float GetDeadZone(uint8_t device, uint32_t control);
  bool HasChanged(uint8_t device, uint32_t control);
  // motor 0 (left, low frequency) or 1 (right); level clamped to [0, 1].
  void SetVibration(uint32_t slot, uint32_t motor, float level);
  // 254: the keyboard; 0-3: that pad; others do nothing.
  void ResetDevice(uint8_t device);
  // DetectInputIn over this manager's slots.
  using DetectCallback = InputDetectFn;
  bool DetectInput(DetectCallback accept, void* user);
  // Ids 1-255 only; the key's English name, cut to fit and always terminated when size > 0. True
  // even when there is no name (an empty text).
  bool GetKeyName(uint32_t control, wchar_t* buffer, uint32_t size);
  bool GetKeyName(uint32_t control, char16_t* buffer, uint32_t size);
  // Unhooks the window and deletes the devices.
  void Term();

  // The input hook: what the message pump hands over before the window procedure sees each
  // message. Activation resets every device; keys are recorded whether or not the window is
  // active, mouse input only while it is; Alt+F4 posts a close request and records no key.
  void HandleWindowMessage(const WindowMessage& message);
  bool IsActive() const { return active_; }

  // Where pads come from (SDL's game controllers by default) and where the client area lies (the
  // main game window by default). Set before Init; for tests and tools.
  void SetPadSource(std::unique_ptr<IPadSource> source);
  void SetClientAreaSource(ClientAreaSource source);

  // Tests: the device in a slot (null when absent).
  IInputDevice* GetDevice(uint32_t slot) const { return slot < kInputDeviceSlots ? devices_[slot] : nullptr; }

 private:
  void ResetAll();
  void PollPads();

  IInputDevice* devices_[kInputDeviceSlots] = {};
  float vibration_[kInputDeviceSlots][2] = {};
  bool active_ = true;
  bool hooked_ = false;
  std::unique_ptr<IPadSource> pads_;
  ClientAreaSource area_;
};

}  // namespace qv
