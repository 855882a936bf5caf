// TRenderRef: one counted reference (AddRef/Release) held by a value. Copying adds a reference and
// destroying gives it back, so a TRenderRef passed to a ring builder travels inside the command
// with its own reference, which the command drops after its routine has returned. Not atomic
// itself: one thread uses one TRenderRef at a time.
#pragma once

#include <utility>

namespace qv {

template <class T>
class TRenderRef {
 public:
  TRenderRef() = default;
  // Adds a reference to the object (none for null).
  explicit TRenderRef(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  TRenderRef(const TRenderRef& other) : TRenderRef(other.object_) {}
  TRenderRef(TRenderRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  TRenderRef& operator=(TRenderRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~TRenderRef() { Reset(); }

  void Reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  T* Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace qv
