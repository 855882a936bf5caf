// The animation engine's console variables.
// - "Animation.UseCtAnimation" (Bool, 0): registered with the console; nothing reads it.
// - "Anim.UseRootCache" (Bool, 1): trackers sample the root bone through the qualified
//   animation's cache of root transforms when set.
#pragma once

namespace qv {

bool UseRootCache();

}  // namespace qv
