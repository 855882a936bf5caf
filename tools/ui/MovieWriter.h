// Writes UI kit movies (kits/ui/movie/MovieFormat.h) from their descriptions.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kits/ui/movie/MovieFormat.h"

namespace qv::tools {

// The file's bytes; false with the reason in error when the kit's reader would refuse them (a
// count past its cap, a bad name, ...), so a written movie always loads.
bool WriteMovie(const uikit::movie::SMovieDesc& movie, std::vector<uint8_t>& out, std::string& error);

// The bytes as they are, without the check: tests and fuzz seeds use it to make refused files.
std::vector<uint8_t> SerialiseMovie(const uikit::movie::SMovieDesc& movie);

}  // namespace qv::tools
