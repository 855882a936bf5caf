// UniverseServers: game servers with their rules, counts and flags, and the LAN list.
// (Placeholder: the part's owner replaces this file.)
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include "engine/online/local/context/UniverseContext.h"

namespace qv {

class UniverseServers {
 public:
  explicit UniverseServers(UniverseContext& context) : context_(context) {}

 private:
  [[maybe_unused]] UniverseContext& context_;
};

}  // namespace qv
