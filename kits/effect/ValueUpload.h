// A parameter's value on its way to a device program uniform: floats as they are, ints and
// bools through SetInts (a bool as 0 or 1), matrices turned from the kit's R rows of C floats
// into GLSL's column order (a matCxR is C columns of R floats).
#pragma once

#include <cstdint>
#include <vector>

#include "kits/device/Device.h"
#include "kits/effect/ParameterShapes.h"

namespace effectkit {

struct ParameterValueView {
  UploadKind upload = UploadKind::kNone;
  uint32_t rows = 0;
  uint32_t columns = 0;
  uint32_t elements = 1;           // at least 1
  const float* floats = nullptr;   // kFloats, kMatrixRows
  const int32_t* ints = nullptr;   // kInts, kBools
};

// Writes `elements` matrices of R rows x C columns (row after row) as GLSL stores them: for each
// element, column after column, each column R floats.
void RowsToGlslColumns(const float* rows, uint32_t rowCount, uint32_t columnCount, uint32_t elements, float* out);

// Reused conversion room, so uploads do not allocate once warm.
struct UploadScratch {
  std::vector<float> floats;
  std::vector<int32_t> ints;
};

// SetFloats/SetInts of the whole value on the program's uniform.
devicekit::HResult UploadParameterValue(devicekit::IShaderProgram* program, int32_t uniform,
                                        const ParameterValueView& value, UploadScratch* scratch);

}  // namespace effectkit
