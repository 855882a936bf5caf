// UniverseVoice: each user's voice capture source and the documented PCM voice format.
// (Placeholder: the part's owner replaces this file.)
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include "engine/online/local/context/UniverseContext.h"

namespace qv {

class UniverseVoice {
 public:
  explicit UniverseVoice(UniverseContext& context) : context_(context) {}

 private:
  [[maybe_unused]] UniverseContext& context_;
};

}  // namespace qv
