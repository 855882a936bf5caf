/*
 * Both writers put out the same header, "VIDO" and the version, then a payload that opens with a
 * memory size and flag bytes, followed by either the movie's bytes or a zero-terminated file name.
 */
#include "tools/video/VidWriter.h"

#include <cstring>

namespace qv::tools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  // Lowest byte first: version 5 becomes 05 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Header(uint32_t version) {
  std::vector<uint8_t> out = {'V', 'I', 'D', 'O'};
  PutU32(out, version);
  return out;
}

}  // namespace

std::vector<uint8_t> WriteVidMemory(const std::vector<uint8_t>& movie, uint32_t version, uint32_t memorySize) {
  std::vector<uint8_t> out = Header(version);
  // The 8 counts the size word itself and the four flag bytes, so a 100-byte movie gives 108.
  PutU32(out, memorySize != 0 ? memorySize : static_cast<uint32_t>(8 + movie.size()));
  out.insert(out.end(), {0, 0, 0, 0});
  out.insert(out.end(), movie.begin(), movie.end());
  return out;
}

std::vector<uint8_t> WriteVidFile(const std::string& fileName, uint32_t version) {
  std::vector<uint8_t> out = Header(version);
  // As above, plus the terminating zero: a 5-letter name gives 14.
  PutU32(out, static_cast<uint32_t>(8 + fileName.size() + 1));
  out.insert(out.end(), {0, 0, 1, 0});
  out.insert(out.end(), fileName.begin(), fileName.end());
  out.push_back(0);
  return out;
}

}  // namespace qv::tools
