// Shapes as the shape stream holds them (engine/physics/shapes: a u32 type id, then the type's
// fields in their stored units; composites hold their children in place), for qv-dump.
//
// The engine's shape factory reads every shape first: it decides where the shape ends and whether
// it is made. A shape it made is then shown field by field as stored, read with the shape loaders'
// own field readers (ShapeFields.h, ReadMeshTreeBlock); one it refused is shown as its type id,
// the factory's reason and the bytes the factory read of it.
//
// Threads: the tool's one thread (the factory's reason is kept per thread).
#pragma once

#include <cstdint>
#include <span>

#include "tools/dump/JsonWriter.h"

namespace qv::tools {

// The shape set that starts `offset` bytes into `bytes` (u32 count, then per entry its placement,
// position and rotation, and its shape), as an array of one object per entry: "position",
// "rotation" and "shape". An entry the bytes cannot hold ends the array.
void WriteShapeSetJson(std::span<const uint8_t> bytes, uint64_t offset, JsonWriter& out);

}  // namespace qv::tools
