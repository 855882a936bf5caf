/*
 * Converts a parameter value to the layout its uniform needs and sends it with a single SetFloats
 * or SetInts call.
 */
#include "kits/effect/ValueUpload.h"

namespace effectkit {

void RowsToGlslColumns(const float* rows, uint32_t rowCount, uint32_t columnCount, uint32_t elements, float* out) {
  const uint32_t size = rowCount * columnCount;
  for (uint32_t e = 0; e < elements; ++e) {
    const float* in = rows + e * size;
    float* to = out + e * size;
    for (uint32_t c = 0; c < columnCount; ++c) {
      // Transposes one element: 2 rows of 3, stored 1 2 3 4 5 6, become 1 4 2 5 3 6.
      for (uint32_t r = 0; r < rowCount; ++r) to[c * rowCount + r] = in[r * columnCount + c];
    }
  }
}

devicekit::HResult UploadParameterValue(devicekit::IShaderProgram* program, int32_t uniform,
                                        const ParameterValueView& value, UploadScratch* scratch) {
  // Counts scalars, not vectors or matrices: two 4 x 4 matrices give 32.
  const uint32_t count = value.rows * value.columns * value.elements;
  switch (value.upload) {
    case UploadKind::kFloats:
      return program->SetFloats(uniform, value.floats, count);
    case UploadKind::kInts:
      return program->SetInts(uniform, value.ints, count);
    case UploadKind::kBools:
      // Any nonzero int becomes 1. The scratch vector keeps its capacity between calls.
      scratch->ints.resize(count);
      for (uint32_t i = 0; i < count; ++i) scratch->ints[i] = value.ints[i] != 0 ? 1 : 0;
      return program->SetInts(uniform, scratch->ints.data(), count);
    case UploadKind::kMatrixRows:
      scratch->floats.resize(count);
      RowsToGlslColumns(value.floats, value.rows, value.columns, value.elements, scratch->floats.data());
      return program->SetFloats(uniform, scratch->floats.data(), count);
    case UploadKind::kNone:
      break;
  }
  // Reached for kNone, which has nothing to upload.
  return devicekit::kErrInvalidCall;
}

}  // namespace effectkit
