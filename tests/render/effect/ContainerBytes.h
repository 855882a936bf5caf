// Effect containers written byte by byte in the tests, so that damaged ones are easy to make: the
// fields in file order with the lengths as given (they need not match what follows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

class ContainerBytes {
 public:
  ContainerBytes& Raw(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  ContainerBytes& Raw(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  ContainerBytes& U8(uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  ContainerBytes& U16(uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  ContainerBytes& U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    return *this;
  }
  // Magic, version, annotation count and 16 header bytes 0x10, 0x11, ..., 0x1F.
  ContainerBytes& Start(uint32_t version, uint16_t annotations) {
    Raw("SRHR").U32(version).U16(annotations);
    for (uint8_t i = 0; i < 16; ++i) U8(static_cast<uint8_t>(0x10 + i));
    return *this;
  }
  ContainerBytes& Annotation(const std::string& name, const std::string& value, uint8_t type = 4) {
    return U16(static_cast<uint16_t>(name.size())).Raw(name).U8(type).U16(static_cast<uint16_t>(value.size())).Raw(value);
  }

  std::vector<uint8_t> bytes;
};

}  // namespace qv::test
