#include "engine/render/ring/RenderCommandQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

namespace qv {
namespace {

using ring_detail::AlignUp;

// A waiting side spins this many turns with a pause, then yields a few turns, then sleeps.
constexpr int kSpinTurns = 64;
constexpr int kYieldTurns = 4;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

thread_local int t_threadKind = kThreadKindOther;

// Ownership is recorded as a per-thread token (never 0) rather than an OS thread id.
std::atomic<uint64_t> g_nextThreadToken{1};
thread_local uint64_t t_threadToken = 0;

uint64_t CurrentThreadToken() {
  if (t_threadToken == 0) t_threadToken = g_nextThreadToken.fetch_add(1, std::memory_order_relaxed);
  return t_threadToken;
}

// Waits until ready(value of word) holds. The side that changes the word calls Publish, which
// wakes sleepers only when `sleeping` counts one; sequentially consistent operations on both
// sides make sure that either the waiter sees the new value or the publisher sees the sleeper.
template <typename Ready, typename Idle>
void WaitOn(const std::atomic<uint64_t>& word, std::atomic<int>& sleeping, Ready ready, Idle idle) {
  idle();
  for (int turn = 0; turn < kSpinTurns + kYieldTurns; ++turn) {
    if (ready(word.load(std::memory_order_acquire))) return;
    if (turn < kSpinTurns) {
      CpuRelax();
    } else {
      std::this_thread::yield();
    }
  }
  for (;;) {
    sleeping.fetch_add(1, std::memory_order_seq_cst);
    uint64_t seen = word.load(std::memory_order_seq_cst);
    if (!ready(seen)) word.wait(seen, std::memory_order_acquire);
    sleeping.fetch_sub(1, std::memory_order_relaxed);
    if (ready(word.load(std::memory_order_acquire))) return;
    idle();
  }
}

void Publish(std::atomic<uint64_t>& word, uint64_t value, const std::atomic<int>& sleeping) {
  word.store(value, std::memory_order_seq_cst);
  if (sleeping.load(std::memory_order_seq_cst) != 0) word.notify_all();
}

void NoIdleWork() {}

void EmptyRoutine() {}

}  // namespace

CRenderCommandQueue::CRenderCommandQueue(size_t ringSize) {
  size_ = std::max<size_t>(kMinRingSize, ringSize & ~(kAlignment - 1));
  maxAllocation_ = (size_ / 4) & ~(kAlignment - 1);
  buffer_ = static_cast<uint8_t*>(::operator new (size_, std::align_val_t{64}));
}

CRenderCommandQueue::~CRenderCommandQueue() { ::operator delete (buffer_, std::align_val_t{64}); }

// --- Ownership ---

void CRenderCommandQueue::ClaimProducer() {
  const uint64_t self = CurrentThreadToken();
  if (owner_.load(std::memory_order_acquire) == self) return;
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  for (int turn = 0;; ++turn) {
    uint64_t current = owner_.load(std::memory_order_seq_cst);
    if (current == 0) {
      std::lock_guard<std::mutex> lock(ownerMutex_);
      if (owner_.load(std::memory_order_relaxed) == 0) {
        owner_.store(self, std::memory_order_seq_cst);
        waiters_.fetch_sub(1, std::memory_order_seq_cst);
        waiters_.notify_all();
        return;
      }
      continue;
    }
    // Owners often post only a few commands: look again for a while before sleeping.
    if (turn < kSpinTurns) {
      CpuRelax();
    } else if (turn < kSpinTurns + kYieldTurns) {
      std::this_thread::yield();
    } else {
      owner_.wait(current, std::memory_order_acquire);
    }
  }
}

void CRenderCommandQueue::ReleaseProducer() {
  {
    std::lock_guard<std::mutex> lock(ownerMutex_);
    if (owner_.load(std::memory_order_relaxed) != CurrentThreadToken()) return;
    owner_.store(0, std::memory_order_seq_cst);
  }
  owner_.notify_all();
}

bool CRenderCommandQueue::IsProducer() const {
  return owner_.load(std::memory_order_acquire) == CurrentThreadToken();
}

// --- Producer ---

void CRenderCommandQueue::Refuse() {
  refused_ = true;
  refusedCount_.fetch_add(1, std::memory_order_relaxed);
}

bool CRenderCommandQueue::CanHoldCommand(std::span<const size_t> pieces) {
  size_t total = 0;
  for (size_t piece : pieces) {
    if (piece == 0) continue;
    if (piece > maxAllocation_) return false;
    total += AlignUp(piece, kAlignment);
  }
  return total <= MaxCommand();
}

bool CRenderCommandQueue::Place(size_t n, uint64_t* start, uint64_t* end) const {
  *start = write_;
  const size_t offset = static_cast<size_t>(write_ % size_);
  if (offset + n > size_) *start += size_ - offset;  // does not fit before the end: next lap
  *end = *start + n;
  // Past this span the reader could never make room before the command is published.
  return n <= maxAllocation_ && *end - lastKick_ < size_;
}

bool CRenderCommandQueue::WouldWait(size_t n) const {
  uint64_t start = 0;
  uint64_t end = 0;
  if (n > maxAllocation_ || !Place(AlignUp(n, kAlignment), &start, &end)) return false;
  return end >= publishedRead_.load(std::memory_order_acquire) + size_ &&
         !singleThread_.load(std::memory_order_acquire);
}

void* CRenderCommandQueue::Allocate(size_t n) {
  if (refused_) return nullptr;
  // Checked before rounding up: a size near the top of the range would round to a small one.
  if (n > maxAllocation_) {
    Refuse();
    return nullptr;
  }
  n = AlignUp(n, kAlignment);
  uint64_t start = 0;
  uint64_t end = 0;
  if (!Place(n, &start, &end)) {
    Refuse();
    return nullptr;
  }
  // The piece must end below the reader's position one lap ahead.
  if (end >= knownRead_ + size_) knownRead_ = publishedRead_.load(std::memory_order_acquire);
  if (end >= knownRead_ + size_) {
    // In single-thread mode this thread is the only reader: the space is held by a command it is
    // running inline, which cannot give it up before this post returns. Waiting would be for good.
    if (singleThread_.load(std::memory_order_acquire)) {
      Refuse();
      return nullptr;
    }
    WaitForSpace(end);
    knownRead_ = publishedRead_.load(std::memory_order_acquire);
  }
  // The reader has passed the previous mark by now (it released more than a lap behind `end`).
  if (start != write_) wrapMark_.store(write_, std::memory_order_release);
  write_ = end;
  return At(start);
}

void CRenderCommandQueue::WaitForSpace(uint64_t end) {
  WaitOn(
      publishedRead_, producerSleeping_, [&](uint64_t read) { return end < read + size_; }, NoIdleWork);
}

bool CRenderCommandQueue::Kick() {
  const uint64_t commandStart = lastKick_;
  if (!PublishWritten()) return false;
  // An empty Kick has nothing to run, even inside a command that runs inline.
  if (lastKick_ != commandStart) RunInlineInSingleThreadMode(commandStart);
  return true;
}

bool CRenderCommandQueue::PublishWritten() {
  void* const record = std::exchange(unpublishedRecord_, nullptr);
  void (*const discard)(void*) = std::exchange(discardUnpublished_, nullptr);
  if (refused_) {
    // Nothing of the command was published: forget it whole.
    write_ = lastKick_;
    wrapMark_.store(markAtKick_, std::memory_order_release);
    refused_ = false;
    // Last: what the record's arguments release may post in turn, on the ring as it is now.
    if (discard != nullptr) discard(record);
    return false;
  }
  lastKick_ = write_;
  markAtKick_ = wrapMark_.load(std::memory_order_relaxed);
  Publish(publishedWrite_, write_, consumerSleeping_);
  return true;
}

void CRenderCommandQueue::RunInlineInSingleThreadMode(uint64_t commandStart) {
  if (!singleThread_.load(std::memory_order_acquire)) return;
  // A routine that kicks again runs its command nested on this same thread, while the outer
  // routine still uses its record and inline pieces and may read further pieces afterwards. The
  // inner command is read where it was written, the outer reading goes on where it stood, and
  // the read position stays published at the outermost command's start until that one returns,
  // so that no inner post is placed over it.
  const uint64_t outerThread = inlineThread_.exchange(CurrentThreadToken(), std::memory_order_relaxed);
  const uint64_t outerRead = read_;
  ++inlineDepth_;
  // This thread is the reader: what waits is everything kicked and not yet released.
  NotePeakFill(lastKick_ - publishedRead_.load(std::memory_order_relaxed));
  read_ = commandStart;
  AlignReadCursor();
  RunCommandAtCursor();
  --inlineDepth_;
  if (inlineDepth_ == 0) {
    // This command and every command posted inside it have run.
    read_ = lastKick_;
    Publish(publishedRead_, read_, producerSleeping_);
  } else {
    read_ = outerRead;
  }
  inlineThread_.store(outerThread, std::memory_order_relaxed);
}

void CRenderCommandQueue::Sync(bool keepOwnership) {
  if (!keepOwnership) {
    ReleaseProducer();
    for (int waiting = waiters_.load(std::memory_order_acquire); waiting != 0;
         waiting = waiters_.load(std::memory_order_acquire)) {
      waiters_.wait(waiting, std::memory_order_acquire);
    }
    ClaimProducer();
  }
  const uint64_t target = publishedWrite_.load(std::memory_order_acquire);
  WaitOn(
      publishedRead_, producerSleeping_, [&](uint64_t read) { return read >= target; }, NoIdleWork);
}

void CRenderCommandQueue::PostEmpty() {
  PostCall(&EmptyRoutine);
  Kick();
}

void CRenderCommandQueue::Flush() {
  PostCall(&EmptyRoutine);
  Kick();
  Sync(false);
}

void CRenderCommandQueue::EnterSingleThreadMode(CRenderCommandQueue& queue) {
  queue.singleThread_.store(true, std::memory_order_release);
  if (IStopObserver* observer = queue.stopObserver_.load(std::memory_order_acquire)) observer->StopRunning();
}

// The stop command's record: a free routine that takes the queue, with no arguments.
static_assert(sizeof(ring_detail::CommandRecord<void (*)(CRenderCommandQueue&), std::nullptr_t, true>) <=
                  ((CRenderCommandQueue::kMinRingSize / 4) & ~(CRenderCommandQueue::kAlignment - 1)),
              "the smallest ring holds the stop command");

void CRenderCommandQueue::PostStop() {
  if (singleThread_.load(std::memory_order_acquire)) return;  // no render thread to stop
  // A refused post makes every allocation fail until its Kick: the stop command too.
  if (refused_) PublishWritten();
  PostCall(&CRenderCommandQueue::EnterSingleThreadMode);
  // Published without Kick's inline run: the render thread switches the mode while it runs the
  // stop command, before it publishes its read position. A look at the mode from here in that
  // moment would run the ring from this thread too, beside the render thread, on its private
  // read cursor, and wait there for good.
  PublishWritten();
  if (IStopObserver* observer = stopObserver_.load(std::memory_order_acquire)) observer->StopPublished();
  Sync(true);
}

const char* CRenderCommandQueue::QueueString(const char* text, size_t maxLength) {
  const size_t length = text == nullptr ? 0 : strnlen(text, maxLength);
  char* copy = static_cast<char*>(Allocate(length + 1));
  if (copy == nullptr) return nullptr;
  if (length != 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void* CRenderCommandQueue::AppendArray(const void* source, uint32_t elementSize, uint32_t count) {
  const size_t bytes = static_cast<size_t>(elementSize) * count;
  uint8_t* piece = static_cast<uint8_t*>(Allocate(8 + bytes));
  if (piece == nullptr) return nullptr;
  std::memcpy(piece, &elementSize, 4);
  std::memcpy(piece + 4, &count, 4);
  if (bytes != 0) std::memcpy(piece + 8, source, bytes);
  return piece;
}

void* CRenderCommandQueue::AppendBytes(const void* source, size_t size) {
  void* piece = Allocate(size);
  if (piece != nullptr && size != 0) std::memcpy(piece, source, size);
  return piece;
}

// --- Consumer ---

void CRenderCommandQueue::NotePeakFill(uint64_t fill) {
  // Only the thread running commands writes the peak.
  if (fill > peakFill_.load(std::memory_order_relaxed)) peakFill_.store(fill, std::memory_order_relaxed);
}

void CRenderCommandQueue::WaitForCommand() {
  uint64_t written = publishedWrite_.load(std::memory_order_acquire);
  if (written == read_) {
    // The clock is read only around a wait, never per command.
    const auto idleFrom = std::chrono::steady_clock::now();
    WaitOn(
        publishedWrite_, consumerSleeping_, [&](uint64_t written) { return written != read_; },
        [&] {
          if (RenderIdleHook hook = idleHook_.load(std::memory_order_acquire)) hook();
        });
    const auto idle = std::chrono::steady_clock::now() - idleFrom;
    idleNanoseconds_.fetch_add(
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(idle).count()),
        std::memory_order_relaxed);
    written = publishedWrite_.load(std::memory_order_acquire);
  }
  // The reader releases each command as it ends, so its cursor is the released position here.
  NotePeakFill(written - read_);
  AlignReadCursor();
}

bool CRenderCommandQueue::ExecuteOne() {
  WaitForCommand();
  RunCommandAtCursor();
  Publish(publishedRead_, read_, producerSleeping_);
  return !singleThread_.load(std::memory_order_acquire);
}

void CRenderCommandQueue::RunCommandAtCursor() {
  void* record = At(read_);
  void (*executor)(CRenderCommandQueue&, void*) = nullptr;
  std::memcpy(&executor, record, sizeof(executor));
  executor(*this, record);
  executedCount_.fetch_add(1, std::memory_order_relaxed);
  read_ = AlignUp(read_, kAlignment);
}

CRenderCommandQueue::Statistics CRenderCommandQueue::GetStatistics() const {
  Statistics statistics;
  statistics.executed = executedCount_.load(std::memory_order_relaxed);
  statistics.peakFill = peakFill_.load(std::memory_order_relaxed);
  statistics.idleNanoseconds = idleNanoseconds_.load(std::memory_order_relaxed);
  return statistics;
}

void CRenderCommandQueue::ResetStatistics() {
  executedCount_.store(0, std::memory_order_relaxed);
  peakFill_.store(0, std::memory_order_relaxed);
  idleNanoseconds_.store(0, std::memory_order_relaxed);
}

bool CRenderCommandQueue::IsDrained() const {
  return publishedRead_.load(std::memory_order_acquire) >= publishedWrite_.load(std::memory_order_acquire);
}

void CRenderCommandQueue::AlignReadCursor() {
  read_ = AlignUp(read_, kAlignment);
  const size_t offset = static_cast<size_t>(read_ % size_);
  if (offset != 0 && read_ == wrapMark_.load(std::memory_order_acquire)) read_ += size_ - offset;
}

const char* CRenderCommandQueue::ReadString() {
  AlignReadCursor();
  const char* text = reinterpret_cast<const char*>(At(read_));
  read_ += std::strlen(text) + 1;
  return text;
}

float CRenderCommandQueue::ReadFloat() {
  float value = 0;
  std::memcpy(&value, ReadBytes(sizeof(value)), sizeof(value));
  return value;
}

const void* CRenderCommandQueue::ReadBytes(size_t n) {
  AlignReadCursor();
  const void* data = At(read_);
  read_ += n;
  return data;
}

const void* CRenderCommandQueue::ReadArray(uint32_t* elementSize, uint32_t* count) {
  AlignReadCursor();
  const uint8_t* piece = At(read_);
  std::memcpy(elementSize, piece, 4);
  std::memcpy(count, piece + 4, 4);
  read_ += 8 + static_cast<size_t>(*elementSize) * *count;
  return piece + 8;
}

// --- Thread kinds ---

bool CRenderCommandQueue::SetThreadKind(int kind) {
  t_threadKind = kind;
  return true;
}

int CRenderCommandQueue::GetThreadKind() { return t_threadKind; }

bool CRenderCommandQueue::IsRenderThread() const {
  if (singleThread_.load(std::memory_order_acquire)) {
    return inlineThread_.load(std::memory_order_relaxed) == CurrentThreadToken();
  }
  return t_threadKind == kThreadKindRender;
}

// --- The process ring ---

namespace {
std::atomic<CRenderCommandQueue*> g_processRing{nullptr};
}  // namespace

CRenderCommandQueue& GetRenderCommandQueue() {
  struct Holder {
    CRenderCommandQueue ring;
    Holder() { g_processRing.store(&ring, std::memory_order_release); }
    ~Holder() { g_processRing.store(nullptr, std::memory_order_release); }
  };
  static Holder holder;
  return holder.ring;
}

CRenderCommandQueue* FindRenderCommandQueue() { return g_processRing.load(std::memory_order_acquire); }

}  // namespace qv
