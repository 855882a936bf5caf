// The input hook: the window's messages as the keyboard and the mouse see them.
#include "engine/app/window/MessagePump.h"
#include "engine/app/window/ModifierState.h"
#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/app/window/WindowMessage.h"
#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/InputDevices.h"
#include "engine/input/devices/KeyboardDevice.h"
#include "engine/input/devices/MouseDevice.h"

namespace qv {
namespace {

// The function keys have consecutive virtual-key codes, so F4 lies three after F1.
constexpr uint32_t kF4 = vk::kF1 + 3;

// Alt may show in the modifier mask or in the key data; either one is enough.
bool IsAltF4(const WindowMessage& message) {
  const bool altDown = (message.modifiers & kModifierAlt) != 0 || (message.lParam & kKeyDataAltDown) != 0;
  return message.wParam == kF4 && altDown;
}

}  // namespace

// The casts hold because Init fills these two slots with exactly these types. Both slots are null
// before Init and after Term, hence the null checks below.
void CInputDevices::HandleWindowMessage(const WindowMessage& message) {
  auto* keyboard = static_cast<CKeyboardDevice*>(devices_[kKeyboardSlot]);
  auto* mouse = static_cast<CMouseDevice*>(devices_[kMouseSlot]);
  switch (message.type) {
    case WindowMessageType::Activate:
      ResetAll();
      active_ = true;
      break;
    case WindowMessageType::Deactivate:
      // Mouse messages are ignored from here until Activate, so a button's release would be
      // missed; ResetAll makes held buttons and keys read released from the next Update.
      active_ = false;
      ResetAll();
      break;
    case WindowMessageType::KeyDown:
    case WindowMessageType::SysKeyDown:
      if (IsAltF4(message)) {
        // Leaving the switch here keeps F4 out of the pending keys, so the game never sees it
        // pressed.
        PostCloseRequest();
        break;
      }
      // Keys count even while inactive, so a key released elsewhere is not held forever.
      if (keyboard != nullptr) keyboard->SetPending(message.wParam, true);
      break;
    case WindowMessageType::KeyUp:
    case WindowMessageType::SysKeyUp:
      if (keyboard != nullptr) keyboard->SetPending(message.wParam, false);
      break;
    case WindowMessageType::MouseMove:
      if (active_ && mouse != nullptr) {
        const ClientArea area = area_ ? area_() : ClientArea{};
        // Client coordinates become screen coordinates: with the client area's left edge at 100, x
        // 50 is stored as 150. The sum is made in 64 bits so it cannot overflow.
        mouse->SetCursorScreenPosition(int64_t{area.left} + message.point.x,
                                       int64_t{area.top} + message.point.y);
      }
      break;
    case WindowMessageType::MouseButtonDown:
    case WindowMessageType::MouseButtonDoubleClick:
    case WindowMessageType::MouseButtonUp:
      // Engine buttons 1 left, 2 right, 3 middle; the extra buttons have no control.
      if (active_ && mouse != nullptr && message.wParam >= 1 && message.wParam <= 3) {
        // Buttons 1 to 3 become indexes 0 to 2, and a double click counts as a press.
        mouse->SetPendingButton(message.wParam - 1, message.type != WindowMessageType::MouseButtonUp);
      }
      break;
    case WindowMessageType::MouseWheel:
      if (active_ && mouse != nullptr) mouse->SetPendingWheel(message.wheelDelta);
      break;
    default:
      break;
  }
}

}  // namespace qv
