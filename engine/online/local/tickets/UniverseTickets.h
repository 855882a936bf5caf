// UniverseTickets: encrypted application tickets (HMAC-SHA256 under a per-run key) and auth-session tickets.
// (Placeholder: the part's owner replaces this file.)
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include "engine/online/local/context/UniverseContext.h"

namespace qv {

class UniverseTickets {
 public:
  explicit UniverseTickets(UniverseContext& context) : context_(context) {}

 private:
  [[maybe_unused]] UniverseContext& context_;
};

}  // namespace qv
