// An ".fxo" reader for checks, written from the file layout alone: it shares no code with the
// engine's effect loading or with the writers in tools/fxbuild, so a test that reads back what
// qv-fxbuild wrote compares two readings of the layout rather than one code path with itself.
//
// Container (little-endian):
//   0   "SRHR"
//   4   u32 version, 3 or 4
//   8   u16 annotation count N
//   10  16 header bytes: file bytes 10-17 are the block's bytes 0, 2, ..., 14 and file bytes 18-25
//       its bytes 1, 3, ..., 15 (the reader answers the block in its own order)
//   26  N annotations: u16 name length, name, u8 type, u16 value length, value
//   then version 4: u32 payload size S and S payload bytes, the end of the file;
//        version 3: the payload is the rest of the file.
//
// The payload decoder reads the effect payload (magic "QVFX", u32 version, parameters, programs,
// techniques) field by field as kits/effect/EffectPayload.h lays it out, so tests can look at
// names, declarations, states and used lists. It checks structure only (every length against
// the bytes left, nothing after the end), not the effect rules the engine adds.
//
// Both readers keep names and values whole, however long. Any fault answers false with a reason.
//
// Threads: any; no state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::tools::fxo {

struct ContainerAnnotation {
  std::string name;
  uint8_t type = 0;
  std::string value;
};

struct Container {
  uint32_t version = 0;
  std::array<uint8_t, 16> headerBlock{};
  std::vector<ContainerAnnotation> annotations;
  std::vector<uint8_t> payload;
};

bool ReadContainer(std::span<const uint8_t> file, Container& container, std::string& error);

struct PayloadAnnotation {
  std::string name;
  uint8_t type = 0;    // 1 bool, 2 int, 3 float, 4 string
  uint32_t word = 0;   // bool, int and float values (a float's bits)
  std::string text;    // string values
};

struct Parameter {
  std::string name;
  std::string semantic;
  uint8_t parameterClass = 0;
  uint8_t type = 0;
  uint8_t rows = 0;
  uint8_t columns = 0;
  uint16_t elements = 0;
  uint16_t flags = 0;
  std::vector<uint8_t> defaultValue;
  std::vector<PayloadAnnotation> annotations;
};

struct Uniform {
  std::string glslName;
  uint16_t parameter = 0;
};

struct Program {
  std::string name;
  std::string vertexSource;
  std::string fragmentSource;
  std::vector<Uniform> uniforms;
};

struct StateValue {
  uint32_t state = 0;
  uint32_t value = 0;
};

struct Sampler {
  std::string glslName;
  uint8_t unit = 0;
  uint16_t textureParameter = 0;  // 0xFFFF: none
  std::vector<StateValue> states;
};

struct Pass {
  std::string name;
  std::vector<PayloadAnnotation> annotations;
  uint16_t program = 0;
  std::vector<StateValue> renderStates;
  std::vector<Sampler> samplers;
  std::vector<uint16_t> used;
};

struct Technique {
  std::string name;
  std::vector<PayloadAnnotation> annotations;
  std::vector<Pass> passes;
};

struct Payload {
  uint32_t version = 0;
  std::vector<Parameter> parameters;
  std::vector<Program> programs;
  std::vector<Technique> techniques;
};

bool ReadPayload(std::span<const uint8_t> bytes, Payload& payload, std::string& error);

}  // namespace qv::tools::fxo
