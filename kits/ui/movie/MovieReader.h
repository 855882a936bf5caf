#pragma once
// Reads movie files (MovieFormat.h) into descriptions. Every count and length is checked against
// its cap and against the bytes that remain before anything is allocated, so hostile bytes cost
// at most their own size. Any thread; nothing is shared.
#include <cstdint>
#include <span>
#include <string>

#include "kits/ui/movie/MovieFormat.h"

namespace uikit::movie {

// Only the header (what the loader needs first); false with the reason in error.
bool ReadMovieHeader(std::span<const uint8_t> bytes, SMovieHeader& out, std::string& error);

// The whole movie; false with the reason in error (out is then unspecified).
bool ReadMovie(std::span<const uint8_t> bytes, SMovieDesc& out, std::string& error);

// True when `name` is a valid scene name (1..kMaxNameLength letters, digits and '_').
bool IsValidSceneName(std::string_view name);

}  // namespace uikit::movie
