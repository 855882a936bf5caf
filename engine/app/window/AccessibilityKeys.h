// The accessibility hot keys (sticky, toggle and filter keys): while the game runs fullscreen,
// their hot keys and confirmation dialogs are switched off for each feature the user has not
// switched on, and the user's settings come back on suspension, in a window and at shutdown.
// The system has no such settings here: the decision is kept and tested, the settings read as
// all zero and writes go nowhere.
#pragma once

#include <cstdint>

namespace qv {

constexpr uint32_t kAccessFeatureOn = 1u << 0;
constexpr uint32_t kAccessHotKeyActive = 1u << 2;
constexpr uint32_t kAccessConfirmHotKey = 1u << 3;

struct StickyKeysSetting {
  uint32_t flags = 0;
};
struct ToggleKeysSetting {
  uint32_t flags = 0;
};
struct FilterKeysSetting {
  uint32_t flags = 0;
  uint32_t waitMs = 0;
  uint32_t delayMs = 0;
  uint32_t repeatMs = 0;
  uint32_t bounceMs = 0;
};

struct AccessibilitySettings {
  StickyKeysSetting sticky;
  ToggleKeysSetting toggle;
  FilterKeysSetting filter;
};

// What to write: a setting whose `write*` is false is left alone.
struct AccessibilityWrites {
  bool writeSticky = false;
  bool writeToggle = false;
  bool writeFilter = false;
  AccessibilitySettings values;
};

// restore, or a windowed renderer: all three saved settings are written back. Otherwise each
// setting whose feature is off is written with its hot-key and confirmation bits cleared, and a
// setting whose feature is on is left alone. Pure.
AccessibilityWrites DecideAccessibilityWrites(const AccessibilitySettings& saved, bool restore,
                                              bool rendererWindowed);

// The settings as saved once after start-up, and the writes made with them. Main thread.
class AccessibilityKeyGuard {
 public:
  void Save();  // reads the system's settings (none here: all zero)
  // Called with restore false after start-up and on every restore, with true on every suspension
  // and at shutdown. Returns what was written.
  AccessibilityWrites Set(bool restore, bool rendererWindowed);
  const AccessibilitySettings& Saved() const { return saved_; }

 private:
  AccessibilitySettings saved_;
};

}  // namespace qv
