// Chunks handed between threads: a writer thread builds messages, a reader thread copies them,
// takes sub-ranges and releases them, while the writer keeps its own copies for a while. Every
// chunk must come back to the free list exactly once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/net/message/Message.h"

namespace qv {
namespace {

class MessageQueue {
 public:
  void Push(CMessageReader reader) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      queue_.push_back(std::move(reader));
    }
    ready_.notify_one();
  }
  // False once the queue is closed and drained.
  bool Pop(CMessageReader& out) {
    std::unique_lock<std::mutex> guard(lock_);
    ready_.wait(guard, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return false;
    out = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }
  void Close() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<CMessageReader> queue_;
  bool closed_ = false;
};

TEST(MessageThreads, ChunksPassedBetweenThreadsAreRecycledExactlyOnce) {
  const size_t blocksBefore = MessageChunk::BlocksInUse();
  const size_t createdBefore = MessageChunk::ChunksCreated();
  const size_t freeBefore = MessageChunk::ChunksOnFreeList();
  constexpr uint32_t kMessages = 3000;

  MessageQueue toReader;
  MessageQueue toWriterAgain;  // the reader hands some sub-ranges back for the writer to drop
  uint32_t badMessages = 0;

  std::thread reader([&] {
    CMessageReader message;
    uint32_t expected = 0;
    while (toReader.Pop(message)) {
      CMessageReader copy(message);
      CMessageReader tail;
      tail.InitTail(copy, 32);
      if (copy.ReadBits(32) != expected) ++badMessages;
      if (tail.GetLength() != copy.GetLength() - 32) ++badMessages;
      uint32_t words = tail.GetLength() / 32;
      for (uint32_t i = 0; i < words; ++i) {
        if (tail.ReadBits(32) != expected + i) ++badMessages;
      }
      if (expected % 3 == 0) toWriterAgain.Push(tail);
      ++expected;
    }
    toWriterAgain.Close();
  });

  std::vector<CMessageReader> kept;
  for (uint32_t n = 0; n < kMessages; ++n) {
    CMessageWriter writer;
    writer.WriteBits(n, 32);
    for (uint32_t i = 0; i < n % 150; ++i) writer.WriteBits(n + i, 32);  // up to three blocks
    CMessageReader message(writer);
    if (n % 5 == 0) kept.push_back(message);  // the writer holds a reference too
    toReader.Push(std::move(message));
    if (kept.size() > 8) kept.erase(kept.begin());
  }
  toReader.Close();
  kept.clear();
  CMessageReader returned;
  while (toWriterAgain.Pop(returned)) returned.InitEmpty();
  reader.join();

  EXPECT_EQ(badMessages, 0u);
  EXPECT_EQ(MessageChunk::BlocksInUse(), blocksBefore);
  // Every chunk made is on the free list again, and no chunk is on it twice.
  const size_t created = MessageChunk::ChunksCreated() - createdBefore;
  EXPECT_EQ(MessageChunk::ChunksOnFreeList(), freeBefore + created);
  std::vector<CMessageReader> all;
  for (size_t i = 0; i < MessageChunk::ChunksOnFreeList(); ++i) {
    CMessageWriter writer;
    writer.WriteBits(static_cast<uint32_t>(i), 32);
    all.emplace_back(writer);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) ASSERT_NE(all[i].GetChunk(), all[j].GetChunk());
  }
  EXPECT_EQ(MessageChunk::ChunksCreated() - createdBefore, created);
}

}  // namespace
}  // namespace qv
