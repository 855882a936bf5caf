// The effect container writer: the ".fxo" file the engine's "fxo" resources load, around a
// payload (EffectPayloadWriter.h):
//
//   "SRHR", u32 version, u16 annotation count N, 16 header bytes, N annotations
//   {u16 name length, name, u8 type, u16 value length, value text}, then for version 4 a u32
//   payload size and the payload; for version 3 the payload is simply the rest of the file.
//
// The 16 header bytes are stored interleaved: the block's even bytes 0, 2, ..., 14 come first
// (file bytes 10-17), then its odd bytes 1, 3, ..., 15 (file bytes 18-25); the engine reads them
// back into the block in its own order.
//
// Any version number is written as given (tests build containers the engine must refuse); only
// version 4 carries the size word. A name or value longer than its u16 length field, more than
// 65535 annotations, or a payload above 4 GiB in version 4 throws std::length_error.
//
// Threads: any; no state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

struct ContainerAnnotation {
  std::string name;
  uint8_t type = 0;  // kept in the file; the engine does not read it
  std::string value;
};

struct EffectContainerDescription {
  uint32_t version = 4;
  std::array<uint8_t, 16> headerBlock{};
  std::vector<ContainerAnnotation> annotations;
  std::vector<uint8_t> payload;
};

std::vector<uint8_t> WriteEffectContainer(const EffectContainerDescription& container);

}  // namespace qv::tools
