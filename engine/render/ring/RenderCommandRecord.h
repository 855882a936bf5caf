// Command records of the render command ring: the argument wrappers that copy inline data into
// the ring, and the record layout {executor, target, routine, arguments} that one builder shape
// writes and its generated executor reads. Included by RenderCommandQueue.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>

namespace qv {

class CRenderCommandQueue;

// Builder argument: the text is copied into the ring (at most maxLength characters, then a zero)
// and the routine's parameter receives it as `const char*`. A null text arrives as "".
struct RingText {
  const char* text = nullptr;
  size_t maxLength = SIZE_MAX;

  size_t CopiedLength() const { return text == nullptr ? 0 : strnlen(text, maxLength); }
};

// Builder argument: count elements are copied into the ring and the routine's parameter
// receives them as `std::span<const T>`.
template <typename T>
struct RingArray {
  static_assert(std::is_trivially_copyable_v<T>, "ring arrays hold plain data");
  const T* data = nullptr;
  uint32_t count = 0;
};

namespace ring_detail {

inline constexpr size_t kRecordAlignment = 8;

constexpr size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

template <typename... Ts>
struct TypeList {};

// A free routine whose first parameter is the queue gets the queue; the rest are the arguments.
template <typename... Params>
struct FreeParams {
  static constexpr bool kTakesQueue = false;
  using List = TypeList<Params...>;
};
template <typename... Params>
struct FreeParams<CRenderCommandQueue&, Params...> {
  static constexpr bool kTakesQueue = true;
  using List = TypeList<Params...>;
};

// Record slots of inline arguments hold nothing: the data follows the record.
struct TextSlot {};
template <typename T>
struct ArraySlot {};

template <typename Param, typename Arg>
struct SlotOf {
  using Type = std::decay_t<Param>;
};
template <typename Param>
struct SlotOf<Param, RingText> {
  using Type = TextSlot;
};
template <typename Param, typename T>
struct SlotOf<Param, RingArray<T>> {
  using Type = ArraySlot<T>;
};

template <typename Param, typename Arg>
using SlotType = typename SlotOf<Param, std::decay_t<Arg>>::Type;

template <typename Slot>
inline constexpr bool kIsInlineSlot = false;
template <>
inline constexpr bool kIsInlineSlot<TextSlot> = true;
template <typename T>
inline constexpr bool kIsInlineSlot<ArraySlot<T>> = true;

template <typename Slot, typename Arg>
Slot MakeSlot(Arg&& arg) {
  if constexpr (kIsInlineSlot<Slot>) {
    return Slot{};
  } else {
    static_assert(std::is_convertible_v<Arg&&, Slot>, "argument does not convert to the parameter");
    return std::forward<Arg>(arg);
  }
}

template <typename Arg>
inline constexpr bool kIsRingArray = false;
template <typename T>
inline constexpr bool kIsRingArray<RingArray<T>> = true;

template <typename Arg>
size_t InlineSize(const Arg&) {
  return 0;
}
inline size_t InlineSize(const RingText& text) { return text.CopiedLength() + 1; }
template <typename T>
size_t InlineSize(const RingArray<T>& array) {
  return 8 + sizeof(T) * static_cast<size_t>(array.count);
}

// What the routine receives for a slot: inline data read from the ring, else the record's copy.
template <typename Slot>
struct Fetched {
  using Type = Slot&;
};
template <>
struct Fetched<TextSlot> {
  using Type = const char*;
};
template <typename T>
struct Fetched<ArraySlot<T>> {
  using Type = std::span<const T>;
};

// The record one builder shape writes; Execute is its executor (defined in
// RenderCommandBuild.h). Target is std::nullptr_t for free routines.
template <typename Fn, typename Target, bool kQueue, typename... Slots>
struct CommandRecord {
  void (*executor)(CRenderCommandQueue& queue, void* record);
  Target target;
  Fn routine;
  std::tuple<Slots...> args;

  static void Execute(CRenderCommandQueue& queue, void* raw);
  // Destroys a record whose command was dropped unpublished: the argument copies leave the ring
  // first, so the references they give back may post again over the dropped bytes.
  static void Discard(void* raw);
};

}  // namespace ring_detail
}  // namespace qv
