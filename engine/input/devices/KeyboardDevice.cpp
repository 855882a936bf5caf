/*
 * Answers key queries from three byte tables. SetPending writes only the pending one, and Advance
 * shifts the tables along, so the answers stay fixed between two calls of Advance.
 */
#include "engine/input/devices/KeyboardDevice.h"

namespace qv {

bool CKeyboardDevice::HasChanged(uint32_t control) {
  return control < kKeyboardControlCount && current_[control] != previous_[control];
}

void CKeyboardDevice::Advance() {
  previous_ = current_;
  current_ = pending_;
}

float CKeyboardDevice::GetValue(uint32_t control) {
  return control < kKeyboardControlCount ? current_[control] : 0.0f;
}

float CKeyboardDevice::GetPreviousValue(uint32_t control) {
  return control < kKeyboardControlCount ? previous_[control] : 0.0f;
}

// The current table is left alone, so a held key reads down until the next Advance, after which
// HasChanged reports its release.
void CKeyboardDevice::Reset() { pending_.fill(0); }

void CKeyboardDevice::SetPending(uint32_t virtualKey, bool down) {
  if (virtualKey < kKeyboardControlCount) pending_[virtualKey] = down ? 1 : 0;
}

}  // namespace qv
