// The parameter shapes the kit supports (EffectPayload.h's table), their value sizes and how a
// value reaches a device program.
#pragma once

#include <cstdint>

#include "kits/effect/EffectPayload.h"

namespace effectkit {

enum class UploadKind : uint8_t {
  kNone,        // textures: bound through samplers, no uniform
  kFloats,      // float, vecN and their arrays: the floats as they are
  kInts,        // int, ivecN and their arrays: the words as they are
  kBools,       // bool: words set as ints, any non-zero word as 1
  kMatrixRows,  // R rows of C floats per element, transposed into GLSL's column order
};

struct ParameterShape {
  UploadKind upload = UploadKind::kNone;
  uint32_t valueBytes = 0;  // the whole value (all elements); a pointer for textures
  uint32_t words = 0;       // 4-byte words of the whole value (0 for textures)
};

// False for a shape the table does not list (or a texture array, or more than
// kMaxArrayElements elements).
bool DescribeParameterShape(ParameterClass parameterClass, ParameterType type, uint32_t rows, uint32_t columns,
                            uint32_t elements, ParameterShape* shape);

bool IsTextureType(ParameterType type);

}  // namespace effectkit
