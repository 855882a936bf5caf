// The engine's type codes (engine/render/params/ParameterKey.h) of effect parameters: only the
// shapes that parameter blocks and global constants can hold are engine parameters.
#include <algorithm>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/params/ParameterKey.h"

namespace qv {

// The class decides which other fields matter: a scalar ignores its rows and columns, and an
// object everything but its type. Whatever has no engine code gives kParameterTypeNone, which
// callers must expect.
uint32_t GetEngineParameterType(const effectkit::ParameterDesc& desc) {
  using effectkit::ParameterClass;
  using effectkit::ParameterType;
  switch (desc.parameterClass) {
    case ParameterClass::kVector:
      if (desc.type != ParameterType::kFloat) return kParameterTypeNone;
      // The larger dimension is taken as the length, so 1 x 3 and 3 x 1 both give float3.
      switch (std::max(desc.rows, desc.columns)) {
        case 2: return kParameterTypeFloat2;
        case 3: return kParameterTypeFloat3;
        case 4: return kParameterTypeFloat4;
        default: return kParameterTypeNone;
      }
    case ParameterClass::kObject:
      return desc.type == ParameterType::kTexture ? kParameterTypeTexture : kParameterTypeNone;
    case ParameterClass::kMatrixRows:
      // The engine's name puts the columns first: 3 rows of 4 columns are float4x3, while 4 rows
      // of 3 columns give none.
      if (desc.type != ParameterType::kFloat || desc.columns != 4) return kParameterTypeNone;
      if (desc.rows == 4) return kParameterTypeFloat4x4;
      if (desc.rows == 3) return kParameterTypeFloat4x3;
      return kParameterTypeNone;
    case ParameterClass::kScalar:
      switch (desc.type) {
        case ParameterType::kBool: return kParameterTypeBool;
        case ParameterType::kInt: return kParameterTypeInt;
        case ParameterType::kFloat: return kParameterTypeFloat;
        default: return kParameterTypeNone;
      }
    default:
      return kParameterTypeNone;
  }
}

}  // namespace qv
