#include "engine/app/window/EngineKeyTable.h"

#include <array>

namespace qv {
namespace {

struct KeyRange {
  uint8_t first;
  uint8_t last;
};

// The keys the engine handles. Pause, Print Screen, the system and application keys, Sleep,
// comma and period stay unsupported.
constexpr KeyRange kSupported[] = {
    {0x08, 0x09},  // Backspace, Tab
    {0x0C, 0x0D},  // Clear, Enter
    {0x10, 0x12},  // Shift, Control, Alt
    {0x14, 0x14},  // Caps Lock
    {0x1B, 0x1B},  // Escape
    {0x20, 0x28},  // Space, Page Up/Down, End, Home, arrows
    {0x2D, 0x39},  // Insert, Delete, Help, digits
    {0x41, 0x5A},  // letters
    {0x60, 0x87},  // numeric pad, F1..F24
    {0x90, 0x91},  // Num Lock, Scroll Lock
    {0xBA, 0xBB},  // ; =
    {0xBD, 0xBD},  // -
    {0xBF, 0xC0},  // / `
    {0xDB, 0xDE},  // [ \ ] '
};

std::array<uint8_t, 256> BuildTable() {
  std::array<uint8_t, 256> table{};
  for (const KeyRange& range : kSupported) {
    for (unsigned code = range.first; code <= range.last; ++code) table[code] = static_cast<uint8_t>(code);
  }
  return table;
}

}  // namespace

uint32_t VirtualKeyToEngineKey(uint32_t virtualKey) {
  static const std::array<uint8_t, 256> table = BuildTable();
  return virtualKey < table.size() ? table[virtualKey] : 0;
}

}  // namespace qv
