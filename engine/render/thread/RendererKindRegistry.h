// The renderer's registrations of its resource kinds and loaders, remembered so that stop removes
// only what the renderer itself registered: a kind or loader that someone else registered first
// stays theirs.
//
// Threads: the main thread, and the render thread during its start-up (the start-up event and
// the join order the two).
#pragma once

#include <span>

namespace qv {

class CResourceType;

// Registers `type` for finalisation queue 1 and drops the caller's reference. Null (the step that
// makes the handler failed) and a name registered already are logged.
void AddRendererType(const char* name, CResourceType* type);
// Removes those of `names` that AddRendererType registered, in the given order.
void RemoveRendererTypes(std::span<const char* const> names);

// The generic loader for every renderer kind, in the start-up order.
void AddRendererLoaders();
// Removes the loaders AddRendererLoaders registered, in the stop order.
void RemoveRendererLoaders();

}  // namespace qv
