// The cursor file decoder: turns the bytes of a cursor file into one RGBA picture and its hotspot,
// the form the system layer makes a colour cursor from. Files come from game data (outside input):
// every size, offset and count is checked before use and a bad file gets a clear error.
//
// Formats read
// - The icon/cursor container: u16 reserved 0, u16 type (1 icon, 2 cursor), u16 entry count,
//   then 16-byte entries {u8 width, u8 height, u8 colours, u8 reserved, u16 hotspot x (planes for
//   icons), u16 hotspot y (bit count for icons), u32 byte size, u32 offset}. The first entry is
//   decoded; icons have their hotspot at 0, 0. Hotspots are clamped into the picture.
// - An entry is a PNG stream (by its signature) or a bitmap: a 40-byte (or longer) info header,
//   uncompressed, 1, 4, 8, 24 or 32 bits per pixel, height counting the picture and its 1-bit AND
//   mask, rows bottom-up padded to 4 bytes, palette (4 bytes a colour) before the pixels for 1-8
//   bits. A set AND bit makes the pixel transparent (0, 0, 0, 0); 32-bit pixels keep their own
//   alpha unless every alpha is 0, when the AND mask decides.
// - An animated cursor: "RIFF" size "ACON", chunks padded to even sizes; the first "icon" chunk of
//   the "LIST" "fram" chunk is decoded as a container. An "anih" header whose flags say the frames
//   are raw bitmaps is refused.
// - Width and height are 1 to 256.
//
// Threads: any; no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

inline constexpr uint32_t kMaxCursorDimension = 256;
// Larger files are refused before they are read whole.
inline constexpr uint32_t kMaxCursorFileSize = 4u << 20;

struct CursorImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t hotspotX = 0;
  uint32_t hotspotY = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, top row first
};

// A .cur/.ico container or an .ani file. False with `error` set for anything unreadable; `out`
// is then empty.
bool DecodeCursorFile(std::span<const uint8_t> bytes, CursorImage& out, std::string& error);

// One entry's data (PNG or bitmap with AND mask), without hotspot.
bool DecodeCursorEntry(std::span<const uint8_t> bytes, CursorImage& out, std::string& error);

}  // namespace qv
