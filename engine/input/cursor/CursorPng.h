// PNG cursor entries through libpng (internal to the decoder).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/input/cursor/CursorFile.h"

namespace qv {

// RGBA, dimensions 1 to 256 (checked before the pixels are allocated). Every chunk must lie inside
// the entry; ancillary chunks other than transparency and colour-space ones never reach libpng.
bool DecodeCursorPng(std::span<const uint8_t> bytes, CursorImage& out, std::string& error);

}  // namespace qv
