// The checks a vertex declaration passes before a device makes it, and the sizes of the element
// types.
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

// Bytes of an element type (kUnused: 0); 0 for an unknown type.
uint32_t VertexElementSize(uint8_t type);

// Counts the elements before the end marker into *count (the marker excluded) and checks each:
// kErrInvalidCall for a null list, no end marker within kMaxVertexElements elements, a stream
// at or past kStreamCount, an unknown type, a method other than the default, an unknown usage,
// a usage index above 15, an offset not a multiple of 4, an element reaching past 65535 bytes,
// or two elements with the same usage and index. An element of type kUnused takes no bytes and
// feeds nothing (the engine's layouts may carry such elements); it is kept but never checked for
// duplicates.
HResult ValidateVertexElements(const VertexElement* elements, uint32_t* count);

}  // namespace devicekit
