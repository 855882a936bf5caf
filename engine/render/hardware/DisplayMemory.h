// The adapter's video memory.
//
// - ParseDisplayMemoryText reads a display-memory text in the system report's English form
//   ("512.0 MB", "1.5 GB", "262144 KB"): the decimal number at its start (leading blanks and a
//   sign allowed) times 1024 when the text contains "KB", else times 1073741824 when it contains
//   "GB", else times 1048576. Any failure (no number, a negative or non-finite one, bytes beyond
//   64 bits) gives 0. Locale-independent; reads no further than `length`.
// - QueryDisplayMemory finds the adapter whose device identifier matches among the adapter list's
//   factory's adapters and answers its video memory as the device kit reports it (the driver's own
//   figure where it gives one; 0 on a software rasteriser such as llvmpipe). Any failure gives 0.
//
// Threads: ParseDisplayMemoryText any; QueryDisplayMemory on the main thread (the adapter list's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kits/device/DeviceTypes.h"

namespace qv {

uint64_t ParseDisplayMemoryText(std::string_view text);

// Bytes.
uint64_t QueryDisplayMemory(const devicekit::AdapterIdentifier& identifier);

}  // namespace qv
