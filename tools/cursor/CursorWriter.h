// The cursor file writer: builds icon/cursor containers (bitmap entries with their AND mask at 1,
// 4, 8, 24 or 32 bits, and PNG entries) and animated cursors ("RIFF" "ACON"), the layouts the
// engine's cursor decoder reads (engine/input/cursor/CursorFile.h). Tests, the fuzz seed corpus and
// sample content use it; the engine never writes these files.
//
// Pictures are RGBA, top row first; one holding fewer than width * height * 4 bytes is refused.
// In bitmap entries a pixel with alpha below 128 is written as palette index 0 / black with its
// AND bit set; 32-bit entries keep every pixel's own alpha too.
//
// Threads: any; no state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::tools {

struct CursorPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

struct CursorFileEntry {
  std::vector<uint8_t> data;  // a bitmap or PNG entry
  uint16_t hotspotX = 0;      // planes for icons
  uint16_t hotspotY = 0;      // bit count for icons
  uint8_t width = 0;          // directory sizes (0 stands for 256)
  uint8_t height = 0;
};

// A bitmap entry; empty (and `error` set) when the picture has more opaque colours than the
// depth's palette holds or the depth is not 1, 4, 8, 24 or 32.
std::vector<uint8_t> EncodeBitmapEntry(const CursorPicture& picture, uint16_t bitCount, std::string& error);
// A PNG entry (RGBA); empty on failure.
std::vector<uint8_t> EncodePngEntry(const CursorPicture& picture, std::string& error);
// type 2 cursor, 1 icon.
std::vector<uint8_t> WriteCursorContainer(const std::vector<CursorFileEntry>& entries, uint16_t type = 2);
// An animated cursor whose frames are containers; flags 1 marks frames as cursor data.
std::vector<uint8_t> WriteAnimatedCursor(const std::vector<std::vector<uint8_t>>& frames, uint32_t flags = 1);

}  // namespace qv::tools

namespace qv::tools {

// A small set of sample files, one for each kind the decoder reads (every bitmap depth, PNG, an
// icon, an animated cursor): file name and bytes. The fuzz seed corpus is made from it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleCursorFiles();

}  // namespace qv::tools
