// Files the tools write: whole outputs written to "<path>.tmp" and renamed over the path, so an
// interrupted build never leaves half an archive, bundle or object resource behind.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv::tools {

// False, with the reason in error and no temporary file left, when the bytes cannot be written or
// the file cannot be renamed into place.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

}  // namespace qv::tools
