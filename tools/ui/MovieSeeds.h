// Named sample movies: the UI movie fuzz target's seed corpus is written from them
// (qv-movie-seeds) and tests load them. They cover every scene section, text fields with and
// without markup in every alignment, fonts FreeType refuses, a font it reads (FontWriter.h) and
// one whose glyph is far larger than its em.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

struct MovieSeed {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<MovieSeed> MovieSeeds();

// The font family the seeds embed with the writer's block font, regular and bold.
inline constexpr const char* kSeedFontFamily = "Block";

}  // namespace qv::tools
