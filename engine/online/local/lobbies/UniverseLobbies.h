// UniverseLobbies: lobbies with their data, members, game-server triple, search filters and chat.
// (Placeholder: the part's owner replaces this file.)
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include "engine/online/local/context/UniverseContext.h"

namespace qv {

class UniverseLobbies {
 public:
  explicit UniverseLobbies(UniverseContext& context) : context_(context) {}

 private:
  [[maybe_unused]] UniverseContext& context_;
};

}  // namespace qv
