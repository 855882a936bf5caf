/*
 * Checks a vertex element list in one forward pass that stops at the end marker or the first
 * broken rule, using the type-to-size table to bound each element's end.
 */
#include "kits/device/core/VertexDeclarationRules.h"

namespace devicekit {

uint32_t VertexElementSize(uint8_t type) {
  switch (type) {
    case decltype_::kFloat1:
      return 4;
    case decltype_::kFloat2:
      return 8;
    case decltype_::kFloat3:
      return 12;
    case decltype_::kFloat4:
      return 16;
    case decltype_::kColor:
    case decltype_::kUByte4:
    case decltype_::kShort2:
    case decltype_::kUByte4N:
    case decltype_::kShort2N:
    case decltype_::kUShort2N:
    case decltype_::kUDec3:
    case decltype_::kDec3N:
    case decltype_::kFloat16x2:
      return 4;
    case decltype_::kShort4:
    case decltype_::kShort4N:
    case decltype_::kUShort4N:
    case decltype_::kFloat16x4:
      return 8;
    default:
      return 0;
  }
}

HResult ValidateVertexElements(const VertexElement* elements, uint32_t* count) {
  if (elements == nullptr) return kErrInvalidCall;
  uint32_t n = 0;
  while (!(elements[n] == kDeclEnd)) {
    // Tested after the marker check, so a list of exactly kMaxVertexElements elements still passes
    // when the marker comes right after them.
    if (n == kMaxVertexElements) return kErrInvalidCall;
    const VertexElement& element = elements[n];
    // A four-byte element at offset 65528 ends at 65532 and passes; at 65532 it would end at 65536
    // and fails.
    if (element.stream >= kStreamCount || element.type > decltype_::kUnused ||
        element.method != kDeclMethodDefault || element.usage > declusage::kSample ||
        element.usageIndex > 15 || element.offset % 4 != 0 ||
        uint32_t{element.offset} + VertexElementSize(element.type) > 0xFFFFu) {
      return kErrInvalidCall;
    }
    if (element.type != decltype_::kUnused) {
      for (uint32_t earlier = 0; earlier < n; ++earlier) {
        const VertexElement& other = elements[earlier];
        if (other.type != decltype_::kUnused && other.usage == element.usage &&
            other.usageIndex == element.usageIndex) {
          return kErrInvalidCall;
        }
      }
    }
    ++n;
  }
  // Written only on success, so a failed check leaves the caller's count untouched; null skips it.
  if (count != nullptr) *count = n;
  return kOk;
}

}  // namespace devicekit
