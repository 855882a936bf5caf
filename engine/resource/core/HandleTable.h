// The process-wide handle table: 128 buckets of handles chosen by the low 7 bits of the name hash,
// one lock (the table lock) over all of them. Names are compared by hash, then in full ignoring
// ASCII case, so there is at most one handle per name.
//
// Threads: any. Every function takes the table lock for its lookup or walk only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/resource/core/ResourceHandle.h"

namespace qv {

// Finds the handle of the name or creates it (appended at its bucket's tail), and stores it into
// `out` with a reference of its own: a new handle ends with exactly that reference. `out` is null
// (false) for a null name or when the name copy or the handle pool fails.
bool GetResourceHandle(const char* name, ResourceHandleRef& out);
// The same without creating; false (and `out` unchanged) when there is none.
bool FindResourceHandleByName(const char* name, ResourceHandleRef& out);
// Matches the name hash alone.
bool FindResourceHandleByKey(uint32_t nameHash, ResourceHandleRef& out);

using ResourceHandleVisitor = void (*)(ResourceHandle* handle, void* user);
// Visits every handle bucket by bucket under the table lock, holding a reference on the handle
// while the visitor runs. The visitor may lock, unlock and reload handles, and look names up.
void ForEachResourceHandle(ResourceHandleVisitor visitor, void* user);

// The handles in the table (diagnostics and tests).
size_t CountResourceHandles();

}  // namespace qv
