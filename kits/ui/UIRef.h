#pragma once
// Reference counting for the UI kit's objects: every object the kit hands out starts with one
// reference, which the receiver owns; Release at zero deletes it. TRef holds one reference.
// AddRef and Release may be called from any thread (the count is atomic); everything else of
// the kit is the main thread's, except drawing (UIDraw.h).
#include <atomic>
#include <cstdint>
#include <utility>

namespace uikit {

class CRefCounted {
 public:
  CRefCounted() = default;
  CRefCounted(const CRefCounted&) = delete;
  CRefCounted& operator=(const CRefCounted&) = delete;

  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t RefCount() const { return count_.load(std::memory_order_relaxed); }

 protected:
  virtual ~CRefCounted() = default;

 private:
  std::atomic<uint32_t> count_{1};
};

// Holds one reference. Adopt takes over a reference the caller owns (a new object's first one).
template <class T>
class TRef {
 public:
  TRef() = default;
  TRef(std::nullptr_t) {}
  // Takes a new reference on `object`.
  explicit TRef(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  static TRef Adopt(T* object) {
    TRef ref;
    ref.object_ = object;
    return ref;
  }
  TRef(const TRef& other) : TRef(other.object_) {}
  TRef(TRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  TRef(TRef<U>&& other) noexcept : object_(other.Detach()) {}
  TRef& operator=(TRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~TRef() {
    if (object_ != nullptr) object_->Release();
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

template <class T, class... Args>
TRef<T> MakeRef(Args&&... args) {
  return TRef<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace uikit
