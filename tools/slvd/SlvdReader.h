// A reader of static-light-volume ("SLVD", extension "sldv") files for checks and tools, written
// from the file layout alone and sharing no code with the engine's writer, so a test that reads
// back a baked file compares two readings of the layout rather than one code path with itself.
//
// Layout (little-endian):
//   0   "SLVD"
//   4   u32 version, 1
//   8   u32 X, 12 u32 Y, 16 u32 Z: grid points along x, y and z
//   20  X * Y * Z records, x fastest, then y, then z; a record is six colours of three floats
//       (72 bytes): light from -X, -Y, -Z, +X, +Y, +Z.
// Each of X, Y and Z is at least 1 and the file must end after the last record. Any fault answers false with
// a reason; the reader allocates nothing before it knows the file holds every record it announces.
//
// Threads: any; no state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::tools::slvd {

struct Colour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// Indices of a record's colours.
enum Direction : uint32_t { kNegX = 0, kNegY = 1, kNegZ = 2, kPosX = 3, kPosY = 4, kPosZ = 5 };

struct Record {
  std::array<Colour, 6> light;
};

struct File {
  uint32_t version = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;
  std::vector<Record> records;  // index (z * Y + y) * X + x

  const Record& At(uint32_t ix, uint32_t iy, uint32_t iz) const {
    return records[(static_cast<size_t>(iz) * y + iy) * x + ix];
  }
};

bool ReadFile(std::span<const uint8_t> bytes, File& out, std::string& error);

// The name of a direction: "-X" ... "+Z".
const char* DirectionName(uint32_t direction);

}  // namespace qv::tools::slvd
