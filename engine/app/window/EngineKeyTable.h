// Virtual-key code to engine key code. A supported key keeps its virtual-key number; every other
// key (and every code above 255) is 0.
#pragma once

#include <cstdint>

namespace qv {

// Any thread: the table is built once, on first use, under the language's static-init guard.
uint32_t VirtualKeyToEngineKey(uint32_t virtualKey);

}  // namespace qv
