// Where the single-instance lock and socket live (used by SingleInstanceGuard.cpp only).
#pragma once

#include <cstddef>

namespace qv {

// Writes the runtime folder to `out`: `injected` when given, else $XDG_RUNTIME_DIR when it is an
// absolute path, else "quorvane" in the user's state folder ($XDG_STATE_HOME when absolute, else
// $HOME/.local/state), created 0700 with any folder missing above it. Only when the user has no
// home in which that folder can be made: "/tmp/quorvane-<uid>" (created 0700 when missing). The
// folder must be a real directory (not a symlink, for the folders this makes), owned by the
// effective user, with no access for group or others. False with a reason in `error` otherwise.
// Any thread.
bool ResolveRuntimeFolder(const char* injected, char* out, size_t outSize, char* error, size_t errorSize);

}  // namespace qv
