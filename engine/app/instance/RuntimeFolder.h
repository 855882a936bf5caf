// Where the single-instance lock and socket live (used by SingleInstanceGuard.cpp only).
#pragma once

#include <cstddef>

namespace qv {

// Writes the runtime folder to `out`: `injected` when given, else $XDG_RUNTIME_DIR when it is an
// absolute path, else "/tmp/quorvane-<uid>" (created 0700 when missing). The folder must be a real
// directory (not a symlink, for the folder this creates), owned by the effective user, with no
// access for group or others. False with a reason in `error` otherwise. Any thread.
bool ResolveRuntimeFolder(const char* injected, char* out, size_t outSize, char* error, size_t errorSize);

}  // namespace qv
