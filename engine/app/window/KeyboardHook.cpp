/*
 * Decides from the event and context alone, with two separate rules once blocking is on: one for
 * the logo keys, one for Alt+Tab.
 */
#include "engine/app/window/KeyboardHook.h"

#include "engine/app/window/VirtualKeyCodes.h"

namespace qv {

bool ShouldSwallowKeyEvent(const KeyboardHookEvent& event, const KeyboardHookContext& context) {
  if (!event.isAction || !context.blockSystemKeys) return false;
  const bool plainKeyMessage =
      event.message == KeyboardHookMessage::KeyDown || event.message == KeyboardHookMessage::KeyUp;
  const bool logoKey = event.virtualKey == vk::kLWin || event.virtualKey == vk::kRWin;
  if (plainKeyMessage && !context.rendererWindowed && context.active && logoKey) return true;
  // Unlike the logo keys, this applies in a window, while inactive and for every message kind.
  return event.virtualKey == vk::kTab && (event.flags & kLowLevelAltDownFlag) != 0;  // Alt+Tab
}

}  // namespace qv
