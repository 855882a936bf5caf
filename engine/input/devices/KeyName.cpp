// Key names: SDL's English name of the key a virtual-key code stands for.
#include <SDL2/SDL_keyboard.h>

#include <cstring>

#include "engine/app/window/SdlKeyMapping.h"
#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/input/devices/InputDevices.h"

namespace qv {
namespace {

// Left and right keys share a name, as their generic codes do.
uint32_t GenericKey(uint32_t virtualKey) {
  switch (virtualKey) {
    case vk::kLShift:
    case vk::kRShift:
      return vk::kShift;
    case vk::kLControl:
    case vk::kRControl:
      return vk::kControl;
    case vk::kLMenu:
    case vk::kRMenu:
      return vk::kMenu;
    default:
      return virtualKey;
  }
}

// The key's name, or "" when no key gives that code. With Num Lock on, the numeric pad gives its
// numbers, so the navigation codes name the dedicated navigation keys.
const char* KeyNameOf(uint32_t virtualKey) {
  const uint32_t wanted = GenericKey(virtualKey);
  for (int code = SDL_SCANCODE_UNKNOWN + 1; code < SDL_NUM_SCANCODES; ++code) {
    const auto scancode = static_cast<SDL_Scancode>(code);
    if (SdlScancodeToVirtualKey(scancode, true) == wanted) return SDL_GetScancodeName(scancode);
  }
  return "";
}

template <typename Char>
bool WriteKeyName(uint32_t control, Char* buffer, uint32_t size) {
  if (control < 1 || control > 255) return false;
  if (buffer == nullptr || size == 0) return true;
  // SDL's names are ASCII; anything else would not be a key name we show.
  const char* name = KeyNameOf(control);
  const uint32_t generic = GenericKey(control);
  const bool sided = generic == vk::kShift || generic == vk::kControl || generic == vk::kMenu;
  if (sided && std::strncmp(name, "Left ", 5) == 0) name += 5;  // "Shift" for either Shift key
  uint32_t length = 0;
  for (; name[length] != '\0' && length + 1 < size; ++length) {
    const auto c = static_cast<unsigned char>(name[length]);
    buffer[length] = static_cast<Char>(c < 0x80 ? c : '?');
  }
  buffer[length] = 0;
  return true;
}

}  // namespace

bool CInputDevices::GetKeyName(uint32_t control, char16_t* buffer, uint32_t size) {
  return WriteKeyName(control, buffer, size);
}

bool CInputDevices::GetKeyName(uint32_t control, wchar_t* buffer, uint32_t size) {
  return WriteKeyName(control, buffer, size);
}

}  // namespace qv
