// Texture files built byte by byte for the tests, from the layouts alone: a DDS file (magic, the
// 124-byte header, the pixel bytes as given) and a "tex" file around it (magic "TEXR", version,
// the three drop bytes, the mark byte). Nothing here shares code with the engine's readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace qv::test {

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct DdsDescription {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;     // volume when non-zero
  uint32_t mipCount = 1;  // written with the mipmap flags when above 1
  const char* fourCC = nullptr;  // "DXT1", ...; null: uncompressed by masks
  uint32_t bitCount = 32;
  uint32_t masks[4] = {0xff0000u, 0xff00u, 0xffu, 0xff000000u};
  bool cube = false;  // all six faces
};

// "DDS ", the header, then `pixels`.
inline std::vector<uint8_t> MakeDds(const DdsDescription& d, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> bytes(128, 0);
  std::memcpy(bytes.data(), "DDS ", 4);
  uint32_t flags = 0x1007;  // caps, height, width, pixel format
  uint32_t caps = 0x1000;   // texture
  uint32_t caps2 = 0;
  if (d.mipCount > 1) {
    flags |= 0x20000;
    caps |= 0x400008;
  }
  if (d.cube) {
    caps |= 8;
    caps2 |= 0xfe00;
  }
  if (d.depth != 0) {
    flags |= 0x800000;
    caps |= 8;
    caps2 |= 0x200000;
  }
  PutU32(bytes, 4, 124);
  PutU32(bytes, 8, flags);
  PutU32(bytes, 12, d.height);
  PutU32(bytes, 16, d.width);
  PutU32(bytes, 24, d.depth);
  PutU32(bytes, 28, d.mipCount);
  PutU32(bytes, 76, 32);
  if (d.fourCC != nullptr) {
    PutU32(bytes, 80, 4);
    std::memcpy(bytes.data() + 84, d.fourCC, 4);
  } else {
    PutU32(bytes, 80, 0x40 | (d.masks[3] != 0 ? 1u : 0u));
    PutU32(bytes, 88, d.bitCount);
    for (int c = 0; c < 4; ++c) PutU32(bytes, 92 + 4 * c, d.masks[c]);
  }
  PutU32(bytes, 108, caps);
  PutU32(bytes, 112, caps2);
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// "TEXR", 1, drop bytes for "TextureLOD" 2, 1 and others, the mark byte, then the DDS file.
inline std::vector<uint8_t> MakeTex(uint8_t dropAt2, uint8_t dropAt1, uint8_t dropOther, uint8_t mark,
                                    const std::vector<uint8_t>& dds) {
  std::vector<uint8_t> bytes(12, 0);
  std::memcpy(bytes.data(), "TEXR", 4);
  PutU32(bytes, 4, 1);
  bytes[8] = dropAt2;
  bytes[9] = dropAt1;
  bytes[10] = dropOther;
  bytes[11] = mark;
  bytes.insert(bytes.end(), dds.begin(), dds.end());
  return bytes;
}

// Bytes 0, 1, 2, ... (mod 251, so rows and levels never repeat in step).
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 0) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i + seed) % 251);
  return bytes;
}

}  // namespace qv::test
