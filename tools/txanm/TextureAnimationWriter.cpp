/*
 * Stores each distinct frame name once in a block, then writes the header, the block and one
 * offset a frame.
 */
#include "tools/txanm/TextureAnimationWriter.h"

#include <map>

namespace qv::tools {

namespace {

// Least significant byte first.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::vector<uint8_t> WriteTextureAnimation(uint32_t frameRate, const std::vector<std::string>& frameNames) {
  std::string block;
  std::map<std::string, uint32_t> offsets;
  std::vector<uint32_t> frames;
  for (const std::string& name : frameNames) {
    // For a repeated name emplace changes nothing and yields the first offset: "a", "bc", "a" give
    // the block "a\0bc\0" and offsets 0, 2, 0.
    auto [at, added] = offsets.emplace(name, static_cast<uint32_t>(block.size()));
    if (added) block.append(name).push_back('\0');
    frames.push_back(at->second);
  }
  std::vector<uint8_t> out = {'K', 'V', 'T', 'A'};
  PutU32(out, 1);
  PutU32(out, frameRate);
  PutU32(out, static_cast<uint32_t>(block.size()));
  PutU32(out, static_cast<uint32_t>(frames.size()));
  out.insert(out.end(), block.begin(), block.end());
  for (uint32_t offset : frames) PutU32(out, offset);
  return out;
}

}  // namespace qv::tools
