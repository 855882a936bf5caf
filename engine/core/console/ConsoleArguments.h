// Argument access shared by the typed console variables (inside engine/core/console only).
#pragma once

namespace qv::console_vars {

// The first argument of a command, or null when there is none.
inline const char* FirstArgument(int argc, const char* const* argv) {
  return argc > 0 && argv != nullptr ? argv[0] : nullptr;
}

}  // namespace qv::console_vars
