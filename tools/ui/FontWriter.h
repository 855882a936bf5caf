// Writes small TrueType fonts: a few glyphs of straight-edged outlines, a character map, the old
// "kern" table (the one FreeType's pair kerning reads) and, optionally, a hinting program. Movies
// that embed a font (fuzz seeds, tests) carry one of these instead of a system font's hundreds
// of kilobytes.
//
// The file holds the tables "cmap" (format 4), "glyf", "head", "hhea", "hmtx", "kern" (format 0),
// "loca" (long offsets), "maxp" (version 1), "name" (Windows Unicode names: family, style, full
// and PostScript name), "post" (version 3) and, with a program, "prep"; big-endian, each table
// padded to four bytes, with their checksums and the whole file's checksum adjustment.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

struct FontPoint {
  int16_t x = 0;
  int16_t y = 0;
  bool onCurve = true;
};

struct FontGlyph {
  char32_t character = 0;  // in the Basic Multilingual Plane; 0: the missing-glyph box (glyph 0)
  uint16_t advance = 0;    // font units
  std::vector<std::vector<FontPoint>> contours;  // none: a glyph that draws nothing (a space)
  std::vector<uint8_t> instructions;             // the glyph's own hinting program
};

struct FontKernPair {
  char32_t left = 0;
  char32_t right = 0;
  int16_t value = 0;  // font units, negative draws the pair closer
};

struct FontDesc {
  std::string family;
  bool bold = false;
  bool italic = false;
  uint16_t unitsPerEm = 1000;
  int16_t ascender = 800;
  int16_t descender = -200;  // below the baseline: negative
  int16_t lineGap = 90;
  // Glyph 0 first (character 0), then the rest in any order of characters.
  std::vector<FontGlyph> glyphs;
  std::vector<FontKernPair> kerning;
  std::vector<uint8_t> prep;  // the control value program; empty: no "prep" table
};

// The font file's bytes. Characters past the Basic Multilingual Plane, duplicate characters and
// kerning pairs naming a character without a glyph are left out of the maps.
std::vector<uint8_t> WriteFont(const FontDesc& font);

// A font of block letters: the missing-glyph box, the space, "A" and "V" (triangles, kerned
// closer both ways), "o" (a square with a hole) and "l" (a bar whose hinting program pushes and
// pops a value), with a short "prep" program. About a kilobyte.
FontDesc SampleBlockFont(std::string family, bool bold, bool italic);

}  // namespace qv::tools
