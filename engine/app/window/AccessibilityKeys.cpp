/*
 * Decides, for each of three saved key settings, whether it is to be written and with which flag
 * bits; the guard runs that decision on its saved copy and returns it.
 */
#include "engine/app/window/AccessibilityKeys.h"

namespace qv {
namespace {

constexpr uint32_t kHotKeyBits = kAccessHotKeyActive | kAccessConfirmHotKey;

// A template because the three setting types share only their flags field. Flags 0x0C (hot key and
// confirmation) come out as 0; 0x0D has the feature on, so out stays untouched and false means no
// write.
template <typename Setting>
bool QuietHotKey(const Setting& saved, Setting& out) {
  if (saved.flags & kAccessFeatureOn) return false;
  out = saved;
  out.flags &= ~kHotKeyBits;
  return true;
}

}  // namespace

AccessibilityWrites DecideAccessibilityWrites(const AccessibilitySettings& saved, bool restore,
                                              bool rendererWindowed) {
  AccessibilityWrites writes;
  writes.values = saved;
  if (restore || rendererWindowed) {
    writes.writeSticky = writes.writeToggle = writes.writeFilter = true;
    return writes;
  }
  writes.writeSticky = QuietHotKey(saved.sticky, writes.values.sticky);
  writes.writeToggle = QuietHotKey(saved.toggle, writes.values.toggle);
  writes.writeFilter = QuietHotKey(saved.filter, writes.values.filter);
  return writes;
}

void AccessibilityKeyGuard::Save() { saved_ = {}; }

AccessibilityWrites AccessibilityKeyGuard::Set(bool restore, bool rendererWindowed) {
  // Nothing to write to on this system; the decision is still made so callers see it.
  return DecideAccessibilityWrites(saved_, restore, rendererWindowed);
}

}  // namespace qv
