/*
 * Owns one device object per slot and routes control queries to them. Init installs a hook that
 * feeds window messages to the keyboard and mouse, while PollPads fetches the pad states. Key,
 * button and wheel messages only set pending state, which the queries see after the next Update,
 * so Update has to run once per frame. A query turns its device byte and control id into a slot
 * through SlotForControl, and a slot without a device reads 0 or false.
 */
#include "engine/input/devices/InputDevices.h"

#include <utility>

#include "engine/app/window/MessagePump.h"
#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/KeyboardDevice.h"
#include "engine/input/devices/MouseDevice.h"
#include "engine/input/devices/PadDevice.h"
#include "engine/input/devices/SdlPadSource.h"

namespace qv {

CInputDevices::CInputDevices() : pads_(std::make_unique<SdlPadSource>()), area_(GetMainClientArea) {}

CInputDevices::~CInputDevices() { Term(); }

void CInputDevices::SetPadSource(std::unique_ptr<IPadSource> source) { pads_ = std::move(source); }
void CInputDevices::SetClientAreaSource(ClientAreaSource source) { area_ = std::move(source); }

bool CInputDevices::Init() {
  // The null checks let Init run again without leaking devices. The mouse gets its own copy of
  // area_, so a source set later does not reach it.
  if (devices_[kKeyboardSlot] == nullptr) devices_[kKeyboardSlot] = new CKeyboardDevice();
  if (devices_[kMouseSlot] == nullptr) devices_[kMouseSlot] = new CMouseDevice(area_);
  // Installing the hook cannot fail: the pump calls it for every message before the window
  // procedure, which it still calls afterwards.
  SetInputHook([this](const WindowMessage& message) { HandleWindowMessage(message); });
  hooked_ = true;
  return true;
}

// The hook captures this, so it is removed before the devices go. Clearing the flag and the
// pointers lets the destructor run this again after an explicit Term.
void CInputDevices::Term() {
  if (hooked_) {
    SetInputHook({});
    hooked_ = false;
  }
  for (IInputDevice*& device : devices_) {
    delete device;
    device = nullptr;
  }
}

void CInputDevices::Update() {
  for (IInputDevice* device : devices_) {
    if (device != nullptr) device->Advance();
  }
  // Polling follows advancing: Store keeps the old state as previous when it takes a new one, and
  // an Advance after it would overwrite that and hide the change.
  PollPads();
}

void CInputDevices::PollPads() {
  if (pads_ == nullptr) return;
  pads_->Refresh();
  for (uint32_t pad = 0; pad < kPadCount; ++pad) {
    const uint32_t slot = kFirstPadSlot + pad;
    PadState state;
    if (pads_->GetState(pad, &state)) {
      if (devices_[slot] == nullptr) devices_[slot] = new CPadDevice();
      auto* device = static_cast<CPadDevice*>(devices_[slot]);
      device->SetConnected(true);
      device->Store(state);
    } else if (devices_[slot] != nullptr && devices_[slot]->IsConnected()) {
      // Only when it goes away: resetting a pad that stays away would report its controls as
      // changed again every frame.
      devices_[slot]->Reset();
      // Comes after Reset because it replaces the start state with the pad's last state; in the
      // other order a held button's release would go unreported.
      devices_[slot]->SetConnected(false);
    }
    // Levels are kept in [0, 1], so the products fit a motor speed.
    pads_->SetVibration(pad, static_cast<uint16_t>(vibration_[slot][0] * 65535.0f),
                        static_cast<uint16_t>(vibration_[slot][1] * 65535.0f));
  }
}

bool CInputDevices::IsConnected(uint32_t slot) {
  IInputDevice* device = GetDevice(slot);
  return device != nullptr && device->IsConnected();
}

float CInputDevices::GetValue(uint8_t device, uint32_t control) {
  // With device 1, control 2000 goes to slot 3 and control 65 to the keyboard. kNoSlot fails
  // GetDevice's range check and so yields null.
  IInputDevice* target = GetDevice(SlotForControl(device, control));
  return target != nullptr ? target->GetValue(control) : 0.0f;
}

float CInputDevices::GetPreviousValue(uint8_t device, uint32_t control) {
  IInputDevice* target = GetDevice(SlotForControl(device, control));
  return target != nullptr ? target->GetPreviousValue(control) : 0.0f;
}

float CInputDevices::GetDeadZone(uint8_t device, uint32_t control) {
  IInputDevice* target = GetDevice(SlotForControl(device, control));
  return target != nullptr ? target->GetDeadZone(control) : 0.0f;
}

bool CInputDevices::HasChanged(uint8_t device, uint32_t control) {
  IInputDevice* target = GetDevice(SlotForControl(device, control));
  return target != nullptr && target->HasChanged(control);
}

void CInputDevices::SetVibration(uint32_t slot, uint32_t motor, float level) {
  if (slot >= kInputDeviceSlots || motor > 1) return;
  // Out-of-range levels would make the motor-speed conversion undefined; NaN counts as off.
  if (!(level > 0.0f)) level = 0.0f;
  if (level > 1.0f) level = 1.0f;
  // The level stays until changed and goes out at every poll, 0.5 as 32767. PollPads reads only
  // the pad slots, 2 to 5.
  vibration_[slot][motor] = level;
}

void CInputDevices::ResetDevice(uint8_t device) {
  const uint32_t slot = ResetSlotForDevice(device);
  if (slot != kNoSlot && devices_[slot] != nullptr) devices_[slot]->Reset();
}

void CInputDevices::ResetAll() {
  for (IInputDevice* device : devices_) {
    if (device != nullptr) device->Reset();
  }
}

bool CInputDevices::DetectInput(DetectCallback accept, void* user) {
  return DetectInputIn([this](uint32_t slot) { return GetDevice(slot); }, accept, user);
}

}  // namespace qv
