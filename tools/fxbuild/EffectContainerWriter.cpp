/*
 * Builds the container in memory, front to back, in one growing byte vector. WriteEffectContainer
 * appends the fields through PutU16 and PutU32, which store the low byte first whatever the host's
 * byte order. A size too large for its field throws, and the partial vector is dropped.
 */
#include "tools/fxbuild/EffectContainerWriter.h"

#include <limits>
#include <stdexcept>

namespace qv::tools {

namespace {

// Takes a size_t so that an oversized count is refused before it is cut to 16 bits. 300 is stored
// as 2C 01.
void PutU16(std::vector<uint8_t>& out, size_t value, const char* what) {
  if (value > std::numeric_limits<uint16_t>::max()) {
    throw std::length_error(std::string("effect container: ") + what + " " + std::to_string(value) +
                            " does not fit its 16-bit field");
  }
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::vector<uint8_t> WriteEffectContainer(const EffectContainerDescription& container) {
  std::vector<uint8_t> out = {'S', 'R', 'H', 'R'};
  PutU32(out, container.version);
  PutU16(out, container.annotations.size(), "annotation count");
  // Block byte 2 lands at file byte 11 and block byte 3 at file byte 19.
  for (size_t i = 0; i < container.headerBlock.size(); i += 2) out.push_back(container.headerBlock[i]);
  for (size_t i = 1; i < container.headerBlock.size(); i += 2) out.push_back(container.headerBlock[i]);
  for (const ContainerAnnotation& annotation : container.annotations) {
    // Lengths count bytes, and no terminator is written.
    PutU16(out, annotation.name.size(), "annotation name length");
    out.insert(out.end(), annotation.name.begin(), annotation.name.end());
    out.push_back(annotation.type);
    PutU16(out, annotation.value.size(), "annotation value length");
    out.insert(out.end(), annotation.value.begin(), annotation.value.end());
  }
  if (container.version == 4) {
    if (container.payload.size() > std::numeric_limits<uint32_t>::max()) {
      throw std::length_error("effect container: the payload does not fit the 32-bit size field");
    }
    PutU32(out, static_cast<uint32_t>(container.payload.size()));
  }
  out.insert(out.end(), container.payload.begin(), container.payload.end());
  return out;
}

}  // namespace qv::tools
