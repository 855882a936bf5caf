// Making render-target sets for their holders: at once on the render thread, or empty on any
// thread and created later by a posted command (the render textures handed to the game module).
//
// A holder is a pointer slot that owns one reference to its set (or holds null).
#pragma once

#include <cstdint>

#include "engine/render/targets/RenderTargetSet.h"

namespace qv {

// Render thread. Releases the held set; makes a new one, evicts managed resources and creates its
// targets; true with the set in the holder (one reference), false with the holder empty.
bool CreateRenderTargetSet(uint32_t width, uint32_t height, uint32_t flags, devicekit::Format format,
                           CRenderTargetSet*& holder);
// Any thread. Releases the held set and stores a new set without targets (one reference); false,
// with the holder empty, only when memory runs out.
bool CreateEmptyRenderTargetSet(CRenderTargetSet*& holder);
// Render thread. Evicts managed resources and creates the targets of a set made empty.
bool CreateTargetsOfEmptySet(CRenderTargetSet& set, uint32_t width, uint32_t height, uint32_t flags,
                             devicekit::Format format);
// The posted form, for the ring's owner: creates the set's targets (A8R8G8B8 colour) on the render
// thread; the command holds a reference to the set until it has run. False when the ring refused
// the command.
bool PostCreateTargetsOfEmptySet(CRenderTargetSet* set, uint32_t width, uint32_t height, uint32_t flags);

}  // namespace qv
