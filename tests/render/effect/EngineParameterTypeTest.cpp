// The engine type of an effect parameter from its class, type and shape.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/effect/ShaderEffect.h"

namespace qv {
namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;

// One row of the table: what the effect says about a parameter and the engine type number expected
// for it. The same numbers identify global constants and form the top bits of material parameter
// keys, so k_mObjectToWorld, a float matrix of 3 rows by 4, is looked up as type 10.
struct ClassCase {
  ParameterClass parameterClass;
  ParameterType type;
  uint32_t rows;
  uint32_t columns;
  // 0 stands for a parameter that has no engine type.
  uint32_t engineType;
};

// Float vectors go by their larger dimension: 2 gives 11, 3 gives 2, 4 gives 3, and a single
// element gives 0. Matrices count only when stored by rows and shaped 4x4 or 3x4. Among the object
// types listed, only the plain texture has a number.
TEST(GetEngineParameterType, ClassTable) {
  const ClassCase cases[] = {
      {ParameterClass::kVector, ParameterType::kFloat, 1, 2, 11},
      {ParameterClass::kVector, ParameterType::kFloat, 1, 3, 2},
      {ParameterClass::kVector, ParameterType::kFloat, 1, 4, 3},
      {ParameterClass::kVector, ParameterType::kFloat, 4, 1, 3},  // the larger of rows and columns
      {ParameterClass::kVector, ParameterType::kInt, 1, 4, 0},
      {ParameterClass::kVector, ParameterType::kFloat, 1, 1, 0},
      {ParameterClass::kObject, ParameterType::kTexture, 0, 0, 1},
      {ParameterClass::kObject, ParameterType::kTexture2D, 0, 0, 0},
      {ParameterClass::kObject, ParameterType::kTextureCube, 0, 0, 0},
      {ParameterClass::kObject, ParameterType::kSampler2D, 0, 0, 0},
      {ParameterClass::kMatrixRows, ParameterType::kFloat, 4, 4, 9},
      {ParameterClass::kMatrixRows, ParameterType::kFloat, 3, 4, 10},  // float4x3: 3 rows of 4
      {ParameterClass::kMatrixRows, ParameterType::kFloat, 4, 3, 0},
      {ParameterClass::kMatrixRows, ParameterType::kFloat, 3, 3, 0},
      {ParameterClass::kMatrixColumns, ParameterType::kFloat, 4, 4, 0},
      {ParameterClass::kScalar, ParameterType::kBool, 1, 1, 6},
      {ParameterClass::kScalar, ParameterType::kInt, 1, 1, 4},
      {ParameterClass::kScalar, ParameterType::kFloat, 1, 1, 5},
      {ParameterClass::kScalar, ParameterType::kString, 1, 1, 0},
      {ParameterClass::kStruct, ParameterType::kVoid, 0, 0, 0},
  };
  for (const ClassCase& c : cases) {
    // A fresh description for each row, so nothing carries over from the row before. The name is
    // the same throughout and cannot account for a difference.
    effectkit::ParameterDesc desc;
    desc.name = "p";
    desc.parameterClass = c.parameterClass;
    desc.type = c.type;
    desc.rows = c.rows;
    desc.columns = c.columns;
    // Scoped enums have no stream output of their own, hence the casts in the message.
    EXPECT_EQ(GetEngineParameterType(desc), c.engineType)
        << static_cast<int>(c.parameterClass) << " " << static_cast<int>(c.type) << " " << c.rows << "x" << c.columns;
  }
}

}  // namespace
}  // namespace qv
