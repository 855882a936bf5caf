// Sharing and recycling of chunks: references, the free list, blocks going back to their pool.
#include <gtest/gtest.h>

#include "engine/net/message/Message.h"

namespace qv {
namespace {

// The pointer is borrowed: no reference is taken, so the counts checked below are those of the
// readers alone.
MessageChunk* Mutable(const CMessageReader& reader) { return const_cast<MessageChunk*>(reader.GetChunk()); }

// Fills two blocks and puts 5 words into a third. The returned reader holds the only reference to
// the chunk.
CMessageReader ThreeBlockMessage() {
  CMessageWriter writer;
  for (uint32_t i = 0; i < 2 * kMessageBlockWords + 5; ++i) writer.WriteBits(i, 32);
  return CMessageReader(writer);
}

TEST(MessageChunk, CopiesShareTheChunkAndTheLastReleaseRecyclesIt) {
  // The counters are shared by the whole process, so the tests compare them with values taken
  // beforehand and not with fixed numbers.
  const size_t blocksBefore = MessageChunk::BlocksInUse();
  CMessageReader reader = ThreeBlockMessage();
  MessageChunk* chunk = Mutable(reader);
  EXPECT_EQ(MessageChunk::BlocksInUse(), blocksBefore + 3);
  EXPECT_EQ(chunk->RefCount(), 1u);
  {
    CMessageReader copy(reader);
    CMessageReader tail;
    tail.InitTail(reader, 100);
    EXPECT_EQ(chunk->RefCount(), 3u);
    EXPECT_EQ(copy.GetChunk(), chunk);
    EXPECT_EQ(tail.GetChunk(), chunk);
  }
  EXPECT_EQ(chunk->RefCount(), 1u);

  const size_t freeBefore = MessageChunk::ChunksOnFreeList();
  // Dropping the last reference does two things at once: the chunk goes onto the free list and its
  // three blocks go back to the pool. The chunk object itself stays alive there, which is why
  // `chunk` can still be read below.
  reader.InitEmpty();
  EXPECT_EQ(MessageChunk::ChunksOnFreeList(), freeBefore + 1);
  EXPECT_EQ(MessageChunk::BlocksInUse(), blocksBefore);
  EXPECT_EQ(chunk->FirstBlock(), nullptr);

  // The free list hands the same chunk out again instead of making one.
  const size_t created = MessageChunk::ChunksCreated();
  CMessageWriter writer;
  writer.WriteBits(1, 32);
  CMessageReader again(writer);
  EXPECT_EQ(MessageChunk::ChunksCreated(), created);
  EXPECT_EQ(again.GetChunk(), chunk);
  EXPECT_EQ(again.GetLength(), 32u);
}

TEST(MessageChunk, MovesAndAssignmentsKeepCountsBalanced) {
  CMessageReader reader = ThreeBlockMessage();
  MessageChunk* chunk = Mutable(reader);
  CMessageReader moved(std::move(reader));
  EXPECT_TRUE(reader.IsEmpty());
  EXPECT_EQ(chunk->RefCount(), 1u);
  CMessageReader other = ThreeBlockMessage();
  // The target's old chunk loses its only reference here, and the target then shares the chunk of
  // `moved`.
  other = moved;
  EXPECT_EQ(chunk->RefCount(), 2u);
  other = other;
  EXPECT_EQ(chunk->RefCount(), 2u);
  // Both sides already hold the same chunk, so two references must shrink to one without the count
  // passing through a recycle.
  other = std::move(moved);
  EXPECT_EQ(chunk->RefCount(), 1u);

  CMessageWriter writer;
  writer.WriteBits(1, 32);
  writer.Reset();  // the writer's chunk goes straight back
  EXPECT_EQ(writer.GetBitCount(), 0u);
}

TEST(MessageChunk, AddRefAfterTheLastReleaseTakesTheChunkBack) {
  CMessageReader reader = ThreeBlockMessage();
  MessageChunk* chunk = Mutable(reader);
  // The reader already holds its three blocks when the count is read, so they are taken off to get
  // the level before the message.
  const size_t blocksBefore = MessageChunk::BlocksInUse() - 3;
  reader.InitEmpty();
  const size_t freeAfterRelease = MessageChunk::ChunksOnFreeList();

  chunk->AddRef();  // a stale pointer used again: the chunk leaves the free list, empty
  EXPECT_EQ(MessageChunk::ChunksOnFreeList(), freeAfterRelease - 1);
  EXPECT_EQ(chunk->RefCount(), 1u);
  EXPECT_EQ(chunk->TotalBits(), 0u);
  EXPECT_EQ(chunk->FirstBlock(), nullptr);
  // Pays back the reference taken by AddRef; without it the chunk would stay off the free list.
  chunk->Release();
  EXPECT_EQ(MessageChunk::ChunksOnFreeList(), freeAfterRelease);
  EXPECT_EQ(MessageChunk::BlocksInUse(), blocksBefore);
}

TEST(MessageChunkDeathTest, ReleaseAtZeroIsCaught) {
  CMessageReader reader = ThreeBlockMessage();
  MessageChunk* chunk = Mutable(reader);
  reader.InitEmpty();
  const size_t freeCount = MessageChunk::ChunksOnFreeList();
  // Debug builds stop at the assertion; release builds ignore the call.
  EXPECT_DEBUG_DEATH(chunk->Release(), "released more often than referenced");
  // In a debug build the call dies in a child process and leaves this one untouched. In a release
  // build it ran right here, so the count must not have wrapped below zero and the chunk must not
  // have been listed a second time.
  EXPECT_EQ(chunk->RefCount(), 0u);
  EXPECT_EQ(MessageChunk::ChunksOnFreeList(), freeCount);
}

}  // namespace
}  // namespace qv
