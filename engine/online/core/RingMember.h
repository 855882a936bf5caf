// Maps a RefRingLink back to the object that embeds it as a member. The core's request and event
// rings link the `link` member of OnlineRequest and OnlineEvent; those classes are polymorphic,
// so offsetof is only conditionally supported by the language. GCC and Clang give the member's
// fixed offset inside the class for single, non-virtual inheritance, which is all these rings hold.
//
// Threads: pure pointer arithmetic; callers hold whatever lock guards the ring.
#pragma once

#include <cstddef>

#include "engine/core/ref/ObjectRef.h"

namespace qv {

template <typename Owner>
Owner* RingMemberOwner(RefRingLink* link) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr size_t kOffset = offsetof(Owner, link);
#pragma GCC diagnostic pop
  return reinterpret_cast<Owner*>(reinterpret_cast<char*>(link) - kOffset);
}

}  // namespace qv
