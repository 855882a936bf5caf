// The "fxo" resource type: a compiled effect file. The loader thread reads the whole stream into
// one block {u32 length, the bytes}; finalisation (queue 1, the render thread) hands the bytes,
// their length and the resource's name to the effect creation of the render-service seam
// (RenderServiceSteps.h), frees the block and keeps the effect it answers.
//
// Failure: a stream that cannot be read whole, or whose size cannot be a file's (the block must
// fit in 32 bits) or cannot be had from memory, loads as null (the resource fails); a refused
// effect finalises as null. An empty stream is a block of length 0: the effect creation decides.
//
// Threads: Load on the loader thread; the rest on the thread that finalises queue 1.
#pragma once

#include <cstdint>

namespace qv {

class CResourceType;

inline constexpr char kFxoTypeName[] = "fxo";

// The loaded block: `length` bytes follow the header in the same allocation.
struct FxoBlock {
  uint32_t length;
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// A new handler (count 1).
CResourceType* CreateFxoResourceType();

}  // namespace qv
