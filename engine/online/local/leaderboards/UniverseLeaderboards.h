// UniverseLeaderboards: leaderboards found or created by name, keep-best uploads and downloads.
// (Placeholder: the part's owner replaces this file.)
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include "engine/online/local/context/UniverseContext.h"

namespace qv {

class UniverseLeaderboards {
 public:
  explicit UniverseLeaderboards(UniverseContext& context) : context_(context) {}

 private:
  [[maybe_unused]] UniverseContext& context_;
};

}  // namespace qv
