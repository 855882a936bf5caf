// Shared target pools: targets of one size and format are shared between render-target sets that
// draw at different times in a frame. Each set holds one bit of a 64-bit slot mask; a pooled
// target records in its user mask which sets use it. A set asking for a size and format gets the
// first pooled target of that size and format that it does not use yet, so a set asking twice
// gets two targets, and its n-th target of a size and format is the n-th of every other set.
//
// A set without a slot bit (every bit taken) cannot be recorded in a user mask: it gets a private
// target outside the pool, which only its own release destroys. Sharing a pooled target without a
// bit would let the target die while that set still draws into it, as soon as the set whose bit
// the mask held gave it back.
//
// Threads: render thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/targets/TargetTexture.h"

namespace qv {

enum class SharedTargetPool : uint8_t {
  kRenderTarget,  // CRenderTargetTexture without mipmaps
  kSystemMemory,  // CSystemMemoryTexture without mipmaps
  kDepthStencil,  // CDepthSurfaceTarget
};

// The target for the set of slotBit (one bit, or 0 for a set without one); null only when memory
// runs out or the size is refused (TargetTexture.h). A new target's device resource may be null
// (refused by the device): the caller checks HasResource.
CTargetTexture* AcquireSharedTarget(SharedTargetPool pool, uint32_t width, uint32_t height,
                                    devicekit::Format format, uint64_t slotBit);
// The set of slotBit gives the target back: its bit leaves the user mask, and a target whose mask
// becomes empty is destroyed and leaves the pool (later entries move up). A target that is not in
// the pool (a bit-less set's private one) is destroyed. Null does nothing.
void ReleaseSharedTarget(SharedTargetPool pool, CTargetTexture* target, uint64_t slotBit);

// What the pool holds, for reports and tests: its entry count, and the user mask of a target (0
// when it is not pooled).
size_t GetSharedTargetCount(SharedTargetPool pool);
uint64_t GetSharedTargetUsers(SharedTargetPool pool, const CTargetTexture* target);

}  // namespace qv
