// What the game module asks of the engine client through the registry ("IEngineClient.Default").
// Only the operations the game module needs so far; the vtable order is shared with the module.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

inline constexpr char kEngineClientInterfaceName[] = "IEngineClient.Default";

class IEngineClient : public IBaseInterface {
 public:
  // Ends the main loop once the client shell agrees (IClientShell::CanQuit).
  virtual void RequestQuit() = 0;
  // Stores a quit flag and an exit code that no engine code reads; it does not end the loop.
  virtual void RequestQuitWithCode(int32_t code) = 0;
};

}  // namespace qv
