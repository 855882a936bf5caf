// Template bodies of the ring's builders and executors. Included at the end of
// RenderCommandQueue.h; include that header instead.
#pragma once

#include <new>
#include <utility>

namespace qv {
namespace ring_detail {

// A plain argument is used where it lies in the record. The text and array overloads take only the
// type from their slot and read the value at the ring's cursor.
template <typename Slot>
Slot& FetchSlot(CRenderCommandQueue&, Slot& slot) {
  return slot;
}
inline const char* FetchSlot(CRenderCommandQueue& queue, TextSlot&) { return queue.ReadString(); }
// The span points into ring memory, which can be overwritten once the command is released. A
// routine must copy what it keeps.
template <typename T>
std::span<const T> FetchSlot(CRenderCommandQueue& queue, ArraySlot<T>&) {
  uint32_t elementSize = 0;
  uint32_t count = 0;
  const void* data = queue.ReadArray(&elementSize, &count);
  return {static_cast<const T*>(data), count};
}

template <typename Fn, typename Target, bool kQueue, typename... Slots>
void CommandRecord<Fn, Target, kQueue, Slots...>::Execute(CRenderCommandQueue& queue, void* raw) {
  CommandRecord* record = std::launder(static_cast<CommandRecord*>(raw));
  // The inline pieces start behind the record, so the cursor has to pass it before the first
  // fetch.
  queue.SkipRead(sizeof(CommandRecord));
  std::apply(
      [&](Slots&... slots) {
        // A braced list reads the inline pieces in argument order.
        std::tuple<typename Fetched<Slots>::Type...> fetched{FetchSlot(queue, slots)...};
        // The values are passed as lvalues, so a by-value parameter gets a copy and the record
        // keeps its own reference during the call.
        std::apply(
            [&](auto&&... values) {
              if constexpr (!std::is_same_v<Target, std::nullptr_t>) {
                (record->target->*record->routine)(values...);
              } else if constexpr (kQueue) {
                // The cursor now stands behind the builder's pieces, where the routine can read
                // those appended after PostCall.
                record->routine(queue, values...);
              } else {
                record->routine(values...);
              }
            },
            fetched);
      },
      record->args);
  // Copies that hold references let them go only after the call.
  record->~CommandRecord();
}

template <typename Fn, typename Target, bool kQueue, typename... Slots>
void CommandRecord<Fn, Target, kQueue, Slots...>::Discard(void* raw) {
  CommandRecord* record = std::launder(static_cast<CommandRecord*>(raw));
  // The arguments are moved out and the record destroyed before they release anything. A release
  // may post a new command over this same memory.
  std::tuple<Slots...> args(std::move(record->args));
  record->~CommandRecord();
}

}  // namespace ring_detail

template <typename A>
bool CRenderCommandQueue::WriteInline(const A& arg) {
  if constexpr (std::is_same_v<A, RingText>) {
    return QueueString(arg.text, arg.maxLength) != nullptr;
  } else if constexpr (ring_detail::kIsRingArray<A>) {
    using Element = std::remove_cv_t<std::remove_pointer_t<decltype(arg.data)>>;
    return AppendArray(arg.data, static_cast<uint32_t>(sizeof(Element)), arg.count) != nullptr;
  } else {
    // A plain argument travels in the record and needs no piece.
    return true;
  }
}

template <bool kQueue, typename Fn, typename Target, typename... Params, typename... Args>
bool CRenderCommandQueue::Build(ring_detail::TypeList<Params...>, Fn routine, Target target, Args&&... args) {
  static_assert(sizeof...(Params) == sizeof...(Args), "one argument per routine parameter");
  using Record = ring_detail::CommandRecord<Fn, Target, kQueue, ring_detail::SlotType<Params, Args>...>;
  static_assert(alignof(Record) <= kAlignment, "ring records are aligned to 8 bytes");
  // The whole command is measured before anything is written. Each piece is rounded up to 8 bytes,
  // so a 24-byte record with a 6-byte piece counts as 32; zero sizes are skipped.
  const size_t pieces[] = {sizeof(Record), ring_detail::InlineSize(args)...};
  if (!CanHoldCommand(pieces)) {
    // The refusal lasts until the next Kick, so pieces the caller still appends are dropped with
    // the command.
    Refuse();
    return false;
  }
  void* memory = Allocate(sizeof(Record));
  if (memory == nullptr) return false;
  // The fold writes the pieces left to right, the order in which Execute fetches them, and stops
  // at the first refusal.
  bool written = true;
  ((written = written && WriteInline<std::decay_t<Args>>(args)), ...);
  // The record is not constructed yet, so there is nothing to destroy.
  if (!written) return false;
  ::new (memory)
      Record{&Record::Execute,
             target,
             routine,
             {ring_detail::MakeSlot<ring_detail::SlotType<Params, Args>>(std::forward<Args>(args))...}};
  // Inline pieces written after the builder may still be refused; the Kick that drops the command
  // then destroys the record, so that its counted arguments give their references back.
  if constexpr (!std::is_trivially_destructible_v<Record>) {
    // The next Kick takes both pointers: a refused command is discarded through them, a published
    // one is destroyed by Execute.
    unpublishedRecord_ = memory;
    discardUnpublished_ = &Record::Discard;
  }
  return true;
}

// Only the pointer is stored, so the target must live until the command has run.
template <typename T, typename R, typename... Params, typename... Args>
bool CRenderCommandQueue::PostCall(T* target, R (T::*routine)(Params...), Args&&... args) {
  return Build<false>(ring_detail::TypeList<Params...>{}, routine, target, std::forward<Args>(args)...);
}

template <typename T, typename R, typename... Params, typename... Args>
bool CRenderCommandQueue::PostCall(const T* target, R (T::*routine)(Params...) const, Args&&... args) {
  return Build<false>(ring_detail::TypeList<Params...>{}, routine, target, std::forward<Args>(args)...);
}

template <typename R, typename... Params, typename... Args>
bool CRenderCommandQueue::PostCall(R (*routine)(Params...), Args&&... args) {
  using Shape = ring_detail::FreeParams<Params...>;
  // A leading queue parameter is left out of the list matched with the arguments: RunSetTarget has
  // four parameters but is posted with three arguments.
  return Build<Shape::kTakesQueue>(typename Shape::List{}, routine, nullptr, std::forward<Args>(args)...);
}

}  // namespace qv
