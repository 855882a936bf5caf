// The locks of the resource core that several files take (internal to this folder).
//
// The stripe locks: 32 locks in one array, a handle's chosen by the low 5 bits of its name hash.
// They are re-entrant because handler code that runs under one (a discard during a withdrawn
// load) may lock or unlock another handle of the same stripe.
#pragma once

#include <cstdint>
#include <mutex>

namespace qv {

inline constexpr uint32_t kResourceStripeCount = 32;

std::recursive_mutex& ResourceStripeLock(uint32_t nameHash);

// Built on first use; the resource manager touches them (and the stripe locks) in its
// constructor, so they are destroyed after it at exit.
void TouchResourceHandleTable();
void TouchResourceDataPool();

}  // namespace qv
