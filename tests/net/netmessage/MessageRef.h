// Holds one reference to a message for a test's scope.
#pragma once

#include <utility>

namespace qv::test {

template <class T>
class MessageRef {
 public:
  MessageRef() = default;
  // Takes over a reference the caller already holds (Clone, ReadMessage, CreateReadMessage...).
  explicit MessageRef(T* message) : message_(message) {}
  MessageRef(MessageRef&& other) noexcept : message_(std::exchange(other.message_, nullptr)) {}
  MessageRef& operator=(MessageRef&& other) noexcept {
    std::swap(message_, other.message_);
    return *this;
  }
  ~MessageRef() {
    if (message_ != nullptr) message_->Release();
  }
  T* operator->() const { return message_; }
  T* get() const { return message_; }
  explicit operator bool() const { return message_ != nullptr; }

 private:
  T* message_ = nullptr;
};

// Adds the first reference to a message a factory made.
template <class T>
MessageRef<T> Hold(T* message) {
  if (message != nullptr) message->AddRef();
  return MessageRef<T>(message);
}

}  // namespace qv::test
