// The render command ring: the one channel by which game-side code changes anything the render
// thread owns. A command names a routine, a target and its arguments, copied by value into a
// preallocated ring; the render thread runs the commands in the order they were written.
//
// Contract
// - One producer at a time: the owner thread. The main thread claims the process ring during
//   client start-up (GetRenderCommandQueue().ClaimProducer()); any other thread that posts
//   brackets its posts with ClaimProducer / ReleaseProducer. Allocate, the builders (PostCall,
//   PushCall), the inline writers (QueueString, AppendArray, AppendBytes), Kick, Sync, Flush,
//   PostEmpty and PostStop are for the owner only.
// - Every command is one builder call (plus optional inline writers) followed by exactly one
//   Kick, which publishes it. Nothing is visible to the reader before its Kick.
// - One consumer: the render thread loops on ExecuteOne while it answers true. In single-thread
//   mode (the initial mode, and again after PostStop) each Kick runs its command at once on the
//   publishing thread; a routine running so may post and kick in turn, which runs the inner
//   command at once, nested. Inner posts that would have to wait for the running outer command's
//   space are refused: nobody else could make room. ExecuteOne and the argument readers
//   (AlignReadCursor, ReadString, ReadFloat, ReadBytes, ReadArray) are for the consumer, i.e. for
//   executors and for routines that read inline data while they run.
// - Oversize posts are refused, never waited for: one allocation may take at most a quarter of
//   the ring (MaxAllocation) and one command at most half of it. A refused Allocate answers null;
//   a builder answers false; the Kick that follows discards the whole unpublished command and
//   answers false, so a half-written command is never executed. The discarded record's argument
//   copies are destroyed then, so counted arguments get their references back.
// - Waits: a full ring makes the producer wait, an empty ring the consumer, Sync waits for a full
//   drain. Each wait spins briefly and then sleeps on the atomic it waits for; the idle consumer
//   runs the idle hook (the renderer's deferred releases) before each sleep and after each
//   wake-up.
// - Thread kinds: 1 main thread, 2 render thread, 0 any other; each thread stores its own
//   (SetThreadKind, any thread, for itself). IsRenderThread may be called from any thread.
// - The process ring (GetRenderCommandQueue, 1,048,576 bytes) is made on first use and lives
//   until exit; FindRenderCommandQueue answers it without making it. Tests build private rings of
//   any size from 128 bytes (kMinRingSize: a quarter of it holds the stop command).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "engine/render/ring/RenderCommandRecord.h"

namespace qv {

inline constexpr int kThreadKindOther = 0;
inline constexpr int kThreadKindMain = 1;
inline constexpr int kThreadKindRender = 2;

// Run by the idle render thread on each idle turn (deferred releases).
using RenderIdleHook = void (*)();

class CRenderCommandQueue {
 public:
  static constexpr size_t kDefaultRingSize = 1048576;
  // Records and inline pieces start on multiples of this.
  static constexpr size_t kAlignment = ring_detail::kRecordAlignment;

  // The smallest ring: its largest allocation must still hold the stop command's record, or
  // PostStop could never reach the render thread.
  static constexpr size_t kMinRingSize = 128;

  // ringSize is rounded down to a multiple of 8; at least kMinRingSize. Starts in single-thread
  // mode.
  explicit CRenderCommandQueue(size_t ringSize = kDefaultRingSize);
  ~CRenderCommandQueue();
  CRenderCommandQueue(const CRenderCommandQueue&) = delete;
  CRenderCommandQueue& operator=(const CRenderCommandQueue&) = delete;

  size_t GetRingSize() const { return size_; }
  // The buffer's first byte (offsets of pieces are measured from it).
  const void* GetRingStart() const { return buffer_; }
  // Largest single allocation (a quarter of the ring).
  size_t MaxAllocation() const { return maxAllocation_; }
  // Largest command: record and inline pieces together (half the ring).
  size_t MaxCommand() const { return size_ / 2; }

  // --- Ownership (any thread) ---
  // Makes the calling thread the owner, waiting while another thread owns the ring. An owner
  // that claims again returns at once.
  void ClaimProducer();
  // Gives up ownership when the calling thread owns the ring; otherwise does nothing.
  void ReleaseProducer();
  bool IsProducer() const;
  // Threads inside ClaimProducer that are not owner yet.
  int GetWaiterCount() const { return waiters_.load(std::memory_order_acquire); }

  // --- Producer (owner) ---
  // Reserves n bytes (rounded up to 8) for a record or an inline piece; waits while the reader
  // still holds the space. Null when refused (see the contract).
  void* Allocate(size_t n);
  // True when Allocate(n) would wait for the reader now (false when it would refuse).
  bool WouldWait(size_t n) const;
  // Publishes what was written since the last Kick; in single-thread mode runs that command now.
  // False when the command was discarded because one of its allocations was refused.
  bool Kick();
  // Waits until the reader has run every published command. keepOwnership false first gives
  // ownership up until every thread waiting in ClaimProducer has had its turn, then reclaims.
  void Sync(bool keepOwnership);
  // Posts an empty command, kicks and syncs without keeping ownership.
  void Flush();
  // Posts an empty command and kicks, without waiting.
  void PostEmpty();
  // Posts the command that returns the ring to single-thread mode, publishes it and syncs keeping
  // ownership: the render thread's ExecuteOne answers false after it; later kicks run inline.
  // The stop command itself never runs on the calling thread. A refused post still waiting for
  // its Kick is discarded first, as that Kick would have. Does nothing in single-thread mode.
  void PostStop();

  // Builders: one record calling routine(args...) or (target->*routine)(args...) on the render
  // thread. Arguments are copied by value into the record (counted references keep their
  // reference until the call has returned); a parameter taken by const reference sees the
  // record's copy. A RingText argument copies the text into the ring and reaches a `const char*`
  // parameter; a RingArray<T> argument copies the elements and reaches a `std::span<const T>`
  // parameter. A free routine whose first parameter is `CRenderCommandQueue&` gets the queue, to
  // read inline pieces written after the record. The builder does not publish: Kick follows.
  template <typename T, typename R, typename... Params, typename... Args>
  bool PostCall(T* target, R (T::*routine)(Params...), Args&&... args);
  template <typename T, typename R, typename... Params, typename... Args>
  bool PostCall(const T* target, R (T::*routine)(Params...) const, Args&&... args);
  template <typename R, typename... Params, typename... Args>
  bool PostCall(R (*routine)(Params...), Args&&... args);
  // The routine gets no argument beyond its target.
  template <typename T, typename R>
  bool PushCall(T* target, R (T::*routine)()) {
    return PostCall(target, routine);
  }

  // Inline writers (follow a record of the same command). Null when refused.
  // Copies at most maxLength characters of the text and a terminating zero; null text is "".
  const char* QueueString(const char* text, size_t maxLength = SIZE_MAX);
  // Writes the element size and the count as 32-bit words, then the elements.
  void* AppendArray(const void* source, uint32_t elementSize, uint32_t count);
  void* AppendBytes(const void* source, size_t size);

  // --- Consumer ---
  // Runs one command, waiting for one while none is published. Answers true while the ring is
  // not in single-thread mode.
  bool ExecuteOne();
  // True when the reader has run every published command (any thread).
  bool IsDrained() const;
  // Moves the read cursor to the next multiple of 8, and to the next lap when it reaches the end
  // of the data written in this lap.
  void AlignReadCursor();
  const char* ReadString();
  float ReadFloat();
  // Aligns, answers the address of the next n bytes and moves past them. One read per piece.
  const void* ReadBytes(size_t n);
  // Reads a piece written by AppendArray.
  const void* ReadArray(uint32_t* elementSize, uint32_t* count);

  // Set by the renderer before its render thread starts; null for none.
  void SetIdleHook(RenderIdleHook hook) { idleHook_.store(hook, std::memory_order_release); }

  // --- Modes and thread kinds ---
  // Main thread, while no render thread runs: false before the render thread starts.
  void SetSingleThreadMode(bool single) { singleThread_.store(single, std::memory_order_release); }
  bool IsSingleThreadMode() const { return singleThread_.load(std::memory_order_acquire); }
  // Stores the calling thread's kind; always succeeds.
  static bool SetThreadKind(int kind);
  static int GetThreadKind();
  // Single-thread mode: true only on the thread whose Kick runs a command inline, while it does
  // (a thread that borrowed the ring may be that thread; any other is not). Otherwise: whether the
  // calling thread stored kind 2.
  bool IsRenderThread() const;

  // Posts refused since construction.
  uint64_t GetRefusedCount() const { return refusedCount_.load(std::memory_order_relaxed); }

  // What the renderer's run report tells of the ring. Counted with relaxed atomics (no lock, no
  // system call per command), so a reading taken while the render thread runs is a close
  // snapshot rather than an exact cut.
  struct Statistics {
    uint64_t executed = 0;         // commands run by the consumer (inline runs included)
    uint64_t peakFill = 0;         // most bytes published and not yet released, seen as a command starts
    uint64_t idleNanoseconds = 0;  // time the consumer spent waiting for a command
  };
  // Any thread.
  Statistics GetStatistics() const;
  // Owner, while no consumer runs a command: starts every count from zero.
  void ResetStatistics();

  // Test seam around PostStop; none in the engine. Tests hold either side at its point to reach the
  // moment where the stopping thread and the render thread meet.
  class IStopObserver {
   public:
    // On the thread calling PostStop, right after the stop command is published.
    virtual void StopPublished() = 0;
    // On the thread running the stop command, right after the ring went back to single-thread
    // mode and before that thread publishes its read position.
    virtual void StopRunning() = 0;

   protected:
    ~IStopObserver() = default;
  };
  // Null for none. Only while no PostStop runs.
  void SetStopObserver(IStopObserver* observer) { stopObserver_.store(observer, std::memory_order_release); }

 private:
  template <typename Fn, typename Target, bool kQueue, typename... Slots>
  friend struct ring_detail::CommandRecord;

  template <bool kQueue, typename Fn, typename Target, typename... Params, typename... Args>
  bool Build(ring_detail::TypeList<Params...>, Fn routine, Target target, Args&&... args);
  bool CanHoldCommand(std::span<const size_t> pieces);
  void Refuse();
  // Where an allocation of n (aligned) bytes goes; false when it must be refused.
  bool Place(size_t n, uint64_t* start, uint64_t* end) const;
  static void EnterSingleThreadMode(CRenderCommandQueue& queue);
  template <typename A>
  bool WriteInline(const A& arg);
  uint8_t* At(uint64_t position) const { return buffer_ + position % size_; }
  void SkipRead(size_t n) { read_ += n; }
  // Kick's halves: publishing what was written (false when the command was discarded), and
  // running it at once in single-thread mode.
  bool PublishWritten();
  void RunInlineInSingleThreadMode(uint64_t commandStart);
  // Runs the record at the read cursor and leaves the cursor aligned after what it read.
  void RunCommandAtCursor();
  void WaitForCommand();
  void NotePeakFill(uint64_t fill);
  void WaitForSpace(uint64_t end);
  void PublishRead();

  uint8_t* buffer_ = nullptr;
  size_t size_ = 0;
  size_t maxAllocation_ = 0;

  // Ownership.
  std::mutex ownerMutex_;
  std::atomic<uint64_t> owner_{0};  // thread token of the owner; 0 when none
  std::atomic<int> waiters_{0};

  // Positions are monotonic byte counters; the ring index is the counter modulo the size. Each
  // side's private fields, its published position and the sleep counters sit on cache lines of
  // their own, so that one side's writes do not keep pulling the other side's lines away.
  // Producer side (touched by the owner only; ownership changes hand them over under the lock).
  alignas(64) uint64_t write_ = 0;
  uint64_t lastKick_ = 0;
  uint64_t markAtKick_ = 0;
  // The reader's published position as last seen; it only lags, so the producer reads the shared
  // one again only when this says the ring is full.
  uint64_t knownRead_ = 0;
  bool refused_ = false;
  // The record of the command being written, when its arguments hold something to give back.
  void* unpublishedRecord_ = nullptr;
  void (*discardUnpublished_)(void*) = nullptr;
  // Commands running inline in single-thread mode, nested in each other.
  int inlineDepth_ = 0;

  alignas(64) std::atomic<uint64_t> publishedWrite_{0};
  // Where the data of the lap that the reader may be in ends early: the reader reaching it moves
  // to the next lap. Only set after the reader has passed the previous mark.
  std::atomic<uint64_t> wrapMark_{0};

  // Consumer side, with the statistics it writes.
  alignas(64) uint64_t read_ = 0;
  std::atomic<uint64_t> executedCount_{0};
  std::atomic<uint64_t> peakFill_{0};
  std::atomic<uint64_t> idleNanoseconds_{0};

  alignas(64) std::atomic<uint64_t> publishedRead_{0};

  alignas(64) std::atomic<int> consumerSleeping_{0};
  std::atomic<int> producerSleeping_{0};

  std::atomic<bool> singleThread_{true};
  // The token of the thread running a command inline in single-thread mode; 0 when none.
  std::atomic<uint64_t> inlineThread_{0};
  std::atomic<RenderIdleHook> idleHook_{nullptr};
  std::atomic<uint64_t> refusedCount_{0};
  std::atomic<IStopObserver*> stopObserver_{nullptr};
};

// The process ring: made (single-thread mode, 1,048,576 bytes) on first use; any thread.
CRenderCommandQueue& GetRenderCommandQueue();
// The process ring, or null while nothing has made it yet; any thread.
CRenderCommandQueue* FindRenderCommandQueue();

}  // namespace qv

#include "engine/render/ring/RenderCommandBuild.h"
