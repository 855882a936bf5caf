// A counted reference to an object with AddRef/Release (mesh connections, read messages, net
// state machines): the reference is taken on construction and given back on destruction.
#pragma once

#include <utility>

namespace qv {

template <class T>
class TCountedRef {
 public:
  TCountedRef() = default;
  explicit TCountedRef(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  // Takes over a reference the caller already holds.
  static TCountedRef Adopt(T* object) {
    TCountedRef ref;
    ref.object_ = object;
    return ref;
  }
  TCountedRef(const TCountedRef& other) : TCountedRef(other.object_) {}
  TCountedRef(TCountedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  TCountedRef& operator=(const TCountedRef& other) {
    TCountedRef copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }
  TCountedRef& operator=(TCountedRef&& other) noexcept {
    TCountedRef moved(std::move(other));
    std::swap(object_, moved.object_);
    return *this;
  }
  ~TCountedRef() { Reset(); }

  void Reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace qv
