// The display gamma as the player sets it (gamma, contrast, brightness), turned into the device's
// 256-entry ramp. The device applies the ramp as a lookup when it presents; the display's own ramp
// is never touched, so a crash cannot leave the desktop changed.
//
// Threads: render thread only.
#pragma once

#include "kits/device/DeviceTypes.h"

namespace qv {

// Entry i (the same for red, green and blue): v = clamp(i / 255 x contrast + brightness, 0, 1),
// w = v to the power 1 / gamma, entry = w x 65535 + 0.5 truncated. A w outside 0..1 (a gamma of 0
// or below) is clamped and a NaN counts as 0, so any input gives a ramp.
void BuildGammaRamp(float gamma, float contrast, float brightness, devicekit::GammaRamp& ramp);
// Builds the ramp and hands it to the device; true (also without a device, when nothing is set).
bool ApplyGammaRamp(float gamma, float contrast, float brightness);

}  // namespace qv
