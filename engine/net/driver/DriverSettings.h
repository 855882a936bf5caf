// The 16 bytes every net driver receives: the client shell fills them at start-up and the net
// manager hands them to its drivers.
#pragma once

#include <cstdint>

namespace qv {

struct DriverSettings {
  uint32_t words[4] = {};
};
static_assert(sizeof(DriverSettings) == 16);

}  // namespace qv
