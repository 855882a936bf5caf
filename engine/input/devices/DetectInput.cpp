/*
 * Looks for the first control in use that the caller's callback accepts, trying keyboard, mouse
 * and four pads in that order. Devices come from a lookup function, and an absent one is skipped.
 * A device that was scanned is advanced once afterwards, even when one of its controls was
 * accepted; devices after the accepted one are neither scanned nor advanced.
 */
#include <cmath>

#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/InputDevices.h"

namespace qv {

bool DetectInputIn(const InputDeviceLookup& deviceAt, InputDetectFn accept, void* user) {
  if (accept == nullptr) return false;
  struct Range {
    uint32_t slot;
    uint32_t first;
    uint32_t last;
  };
  // Both ends are inclusive, hence the keyboard's count minus 1.
  static constexpr Range kRanges[] = {
      {kKeyboardSlot, 0, kKeyboardControlCount - 1},
      {kMouseSlot, kMouseFirstControl, kMouseLastControl},
      {kFirstPadSlot + 0, kPadFirstControl, kPadLastControl},
      {kFirstPadSlot + 1, kPadFirstControl, kPadLastControl},
      {kFirstPadSlot + 2, kPadFirstControl, kPadLastControl},
      {kFirstPadSlot + 3, kPadFirstControl, kPadLastControl},
  };
  for (const Range& range : kRanges) {
    // Mouse controls are reported under the keyboard's slot, while values and dead zones are still
    // read from the mouse.
    const uint32_t offeredSlot = range.slot == kMouseSlot ? kKeyboardSlot : range.slot;
    bool accepted = false;
    bool scanned = false;
    for (uint32_t control = range.first; control <= range.last && !accepted; ++control) {
      // Looked up each time: a rejecting callback may have terminated the devices.
      IInputDevice* device = deviceAt(range.slot);
      if (device == nullptr) break;
      scanned = true;
      const float value = device->GetValue(control);
      // Either direction counts: -0.5 passes a dead zone of 0.2. A value of 0 never does, whatever
      // the dead zone.
      if (value != 0.0f && std::fabs(value) > device->GetDeadZone(control)) {
        accepted = accept(control, offeredSlot, user);
      }
    }
    if (scanned) {
      // Looked up again because the callback may have removed the device during the scan.
      if (IInputDevice* device = deviceAt(range.slot)) device->Advance();
    }
    if (accepted) return true;
  }
  return false;
}

}  // namespace qv
