// The renderer handle's posting helpers: one command on the process ring, published at once, and
// the inline values a command carries after its record (written and read back in one order).
//
// Threads: PostToRenderer and AppendInline on the ring's producer; ReadInline in the routine, on
// the render thread (inline while the ring is single-threaded).
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

// Builds the command and kicks; false when the ring refused it.
template <typename... Args>
bool PostToRenderer(Args&&... args) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(std::forward<Args>(args)...);
  return ring.Kick();
}

template <typename T>
void AppendInline(CRenderCommandQueue& ring, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  ring.AppendBytes(&value, sizeof(T));
}

template <typename T>
T ReadInline(CRenderCommandQueue& ring) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(static_cast<void*>(&value), ring.ReadBytes(sizeof(T)), sizeof(T));
  return value;
}

}  // namespace qv
