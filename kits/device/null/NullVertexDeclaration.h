// A vertex declaration of the null device: the checked elements and the end marker.
#pragma once

#include <vector>

#include "kits/device/Device.h"
#include "kits/device/null/NullObject.h"

namespace devicekit::null {

class NullVertexDeclaration final : public NullObject<CountedObject<IVertexDeclaration>> {
 public:
  // `elements` holds `count` elements and the end marker.
  NullVertexDeclaration(NullObjectSetup setup, const VertexElement* elements, uint32_t count)
      : NullObject(std::move(setup)), elements_(elements, elements + count + 1) {}

  HResult GetDeclaration(VertexElement* elements, uint32_t* count) override {
    if (count == nullptr) return kErrInvalidCall;
    const uint32_t needed = static_cast<uint32_t>(elements_.size());
    if (elements == nullptr) {
      *count = needed;
      return kOk;
    }
    if (*count < needed) {
      *count = needed;
      return kErrInvalidCall;
    }
    for (uint32_t i = 0; i < needed; ++i) elements[i] = elements_[i];
    *count = needed;
    return kOk;
  }

  // Without the end marker.
  const VertexElement* Elements() const { return elements_.data(); }
  uint32_t ElementCount() const { return static_cast<uint32_t>(elements_.size() - 1); }

 private:
  const std::vector<VertexElement> elements_;
};

}  // namespace devicekit::null
