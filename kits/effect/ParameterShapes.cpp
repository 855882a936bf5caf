/*
 * Decides which combinations of class, type and dimensions are accepted, and derives from them the
 * upload kind and storage size that the effect code uses to store and send values.
 */
#include "kits/effect/ParameterShapes.h"

#include "kits/device/Device.h"

namespace effectkit {

bool IsTextureType(ParameterType type) {
  return type == ParameterType::kTexture || type == ParameterType::kTexture2D || type == ParameterType::kTexture3D ||
         type == ParameterType::kTextureCube;
}

// The shape is cleared first and filled only on success, so a refused combination leaves it at its
// defaults. The shape pointer must not be null.
bool DescribeParameterShape(ParameterClass parameterClass, ParameterType type, uint32_t rows, uint32_t columns,
                            uint32_t elements, ParameterShape* shape) {
  *shape = ParameterShape{};
  if (elements > kMaxArrayElements) return false;
  // Zero elements means a single value, not an empty one; without this its size would come out as
  // 0.
  const uint32_t count = elements == 0 ? 1 : elements;
  UploadKind upload = UploadKind::kNone;
  switch (parameterClass) {
    case ParameterClass::kScalar:
      if (rows != 1 || columns != 1) return false;
      if (type == ParameterType::kFloat) {
        upload = UploadKind::kFloats;
      } else if (type == ParameterType::kInt) {
        upload = UploadKind::kInts;
      } else if (type == ParameterType::kBool) {
        upload = UploadKind::kBools;
      } else {
        return false;
      }
      break;
    case ParameterClass::kVector:
      if (rows != 1 || columns < 2 || columns > 4) return false;
      if (type == ParameterType::kFloat) {
        upload = UploadKind::kFloats;
      } else if (type == ParameterType::kInt) {
        upload = UploadKind::kInts;
      } else {
        // Bool vectors end up here: bools are accepted only as scalars or arrays of scalars.
        return false;
      }
      break;
    case ParameterClass::kMatrixRows:
      if (type != ParameterType::kFloat || rows < 2 || rows > 4 || columns < 2 || columns > 4) return false;
      upload = UploadKind::kMatrixRows;
      break;
    case ParameterClass::kObject:
      // One texture, read through samplers; rows and columns carry nothing.
      if (!IsTextureType(type) || elements != 0 || rows > 1 || columns > 1) return false;
      shape->upload = UploadKind::kNone;
      shape->valueBytes = sizeof(devicekit::IBaseTexture*);
      return true;
    default:
      return false;
  }
  shape->upload = upload;
  // A 4 x 3 matrix with 2 elements takes 24 words, or 96 bytes. Rows and columns are at most 4 by
  // now and elements are capped, which bounds the product.
  shape->words = rows * columns * count;
  shape->valueBytes = shape->words * 4;
  return true;
}

}  // namespace effectkit
