// Room in the frame's dynamic buffers: the lock arithmetic in whole vertices and 16-bit indices,
// overflow, granularity, reservations, the frame start, and the device locks it asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/render/dynamic/DynamicBufferFixture.h"

namespace qv::test {
namespace {

using devicekit::null::Call;
using devicekit::null::CallKind;

// A lock made to use up room before the one under test. Its own stride lets the used bytes end in
// the middle of a vertex of the next stride.
struct PriorLock {
  uint32_t stride;
  uint32_t minimum, maximum, granularity;
};

struct VertexLockCase {
  const char* name;
  // Bytes the frame may lock, set by reserving all the rest of the buffer.
  uint32_t limit;
  std::vector<PriorLock> before;  // locked and unlocked first, each with its own stride
  uint32_t stride;
  uint32_t minimum, maximum, granularity;
  int32_t result;
  uint32_t count, startVertex;  // the record on success
  // 64 bits wide, since 2^32 - 1 vertices of 12 bytes do not fit into 32.
  uint64_t overflow;            // overflow bytes afterwards
  uint32_t usedAfter;
};

// The start is the used bytes rounded up to a whole vertex, and the room is what fits from there
// to the limit. With 120 bytes and stride 12 that is 10 vertices; a maximum of 100 is cut to 10
// and granularity 4 makes it 8, or 96 bytes. A minimum that does not fit adds its full size to the
// overflow, 11 * 12 = 132. A lock refused only because of the granularity adds none: 5 vertices of
// room cut to 4 miss a minimum of 5 with overflow 0.
TEST_F(DynamicBufferTest, LockVerticesTable) {
  constexpr uint32_t kBig = 0xFFFFFFFFu;
  const std::vector<VertexLockCase> cases = {
      {"fits", 120, {}, 12, 2, 5, 1, kDrawOk, 5, 0, 0, 60},
      {"maximum cut to a multiple of the granularity", 120, {}, 12, 1, 100, 4, kDrawOk, 8, 0, 0, 96},
      {"granularity 0 cuts as 1", 120, {}, 12, 1, 100, 0, kDrawOk, 10, 0, 0, 120},
      {"minimum does not fit", 120, {}, 12, 11, 20, 1, kDrawFailed, 0, 0, 132, 0},
      // 8 used + 24 fits into 32 bytes, but after 8 bytes only one whole 12-byte vertex does.
      {"minimum fits in bytes but not in whole vertices",
       32,
       {{8, 1, 1, 1}},
       12,
       2,
       2,
       1,
       kDrawFailed,
       0,
       0,
       24,
       8},
      {"a stride not dividing the used bytes starts at the next whole vertex",
       1000,
       {{8, 1, 1, 1}},
       12,
       1,
       5,
       1,
       kDrawOk,
       5,
       1,
       0,
       72},
      {"appends after an earlier lock", 1000, {{12, 4, 4, 1}}, 12, 2, 2, 1, kDrawOk, 2, 4, 0, 72},
      {"a cut to nothing is refused, not locked whole",
       120,
       {{12, 8, 8, 1}},
       12,
       1,
       5,
       4,
       kDrawFailed,
       0,
       0,
       0,
       96},
      {"a cut below the minimum is refused", 120, {{12, 5, 5, 1}}, 12, 5, 10, 4, kDrawFailed, 0, 0, 0, 60},
      {"maximum below minimum", 120, {}, 12, 3, 2, 1, kDrawInvalidArgument, 0, 0, 0, 0},
      {"minimum 0", 120, {}, 12, 0, 5, 1, kDrawInvalidArgument, 0, 0, 0, 0},
      {"a minimum of 2^32 - 1 vertices overflows without wrapping",
       120,
       {},
       12,
       kBig,
       kBig,
       1,
       kDrawFailed,
       0,
       0,
       uint64_t{kBig} * 12,
       0},
      {"a maximum of 2^32 - 1 is cut to the room", 120, {}, 12, 1, kBig, 3, kDrawOk, 9, 0, 0, 108},
      {"no room left at all", 120, {{12, 10, 10, 1}}, 12, 1, 1, 1, kDrawFailed, 0, 0, 12, 120},
  };
  for (const VertexLockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the limit is set: a frame start drops all reservations and would undo it.
    // It also clears the used and overflow bytes of the case before.
    manager_.BeginFrame();
    LimitVertexBytes(c.limit);
    for (const PriorLock& p : c.before) {
      // Bound anew for each earlier lock, as the stride in force decides how many bytes it takes.
      UseStride(p.stride);
      DynamicVertexLock prior;
      ASSERT_EQ(manager_.LockVertices(p.minimum, p.maximum, p.granularity, &prior), kDrawOk);
      ASSERT_EQ(manager_.UnlockVertices(&prior), kDrawOk);
    }
    UseStride(c.stride);
    // Throws away the earlier locks' calls, so exactly one device lock is expected below.
    device_.TakeLog();
    DynamicVertexLock lock;
    EXPECT_EQ(manager_.LockVertices(c.minimum, c.maximum, c.granularity, &lock), c.result);
    EXPECT_EQ(manager_.GetVertexOverflowBytes(), c.overflow);
    EXPECT_EQ(manager_.GetVertexBytesUsed(), c.usedAfter);
    const std::vector<Call> locks = CallsOf(device_.TakeLog(), CallKind::LockResource);
    // A refused lock must not reach the device, and it leaves the record without data. The used
    // bytes stay where the earlier locks put them.
    if (c.result != kDrawOk) {
      EXPECT_TRUE(locks.empty());
      EXPECT_EQ(lock.data, nullptr);
      continue;
    }
    EXPECT_EQ(lock.count, c.count);
    EXPECT_EQ(lock.startVertex, c.startVertex);
    EXPECT_EQ(lock.stride, c.stride);
    EXPECT_NE(lock.data, nullptr);
    EXPECT_EQ(lock.buffer, manager_.GetDynamicVertexBuffer(manager_.GetCurrentBufferIndex()));
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].object, lock.buffer);
    // After 8 used bytes a stride of 12 starts at vertex 1, so the offset is 12 and bytes 8 to 11
    // are skipped. A draw can address only whole vertices from the start of the buffer.
    EXPECT_EQ(locks[0].args[0], c.startVertex * c.stride);  // offset
    // Size 0 would mean the whole buffer to the device, including vertices already written in this
    // frame; a cut to nothing therefore has to be refused earlier.
    EXPECT_EQ(locks[0].args[1], c.count * c.stride);        // size, never 0
    EXPECT_EQ(manager_.UnlockVertices(&lock), kDrawOk);
    // The cleared record can no longer be unlocked, and anyone who needs start or count must copy
    // them before this point.
    EXPECT_EQ(lock.buffer, nullptr);
    EXPECT_EQ(lock.data, nullptr);
    EXPECT_EQ(lock.stride, 0u);
    // Unlocking also binds the frame's buffer to stream 0, so a draw can follow directly.
    EXPECT_EQ(manager_.GetStreamBuffer(0), manager_.GetDynamicVertexBuffer(manager_.GetCurrentBufferIndex()));
  }
}

// The units are mixed: limit and used bytes are in bytes, while counts, start and overflow are in
// 16-bit indices.
struct IndexLockCase {
  const char* name;
  uint32_t limit;       // bytes
  uint32_t usedBefore;  // indices locked first
  uint32_t minimum, maximum, granularity;
  int32_t result;
  uint32_t count, startIndex;
  uint64_t overflow;   // indices
  uint32_t usedAfter;  // bytes
};

// 100 bytes hold 50 indices, so a maximum of 60 becomes 50, and 48 at granularity 4, or 96 bytes.
// After 40 indices 10 are left, which granularity 4 cuts to 8, below the minimum of 10, so the
// lock is refused without overflow. A minimum of 0 is reported as a failure here, while the vertex
// lock calls it an invalid argument.
TEST_F(DynamicBufferTest, LockIndicesTable) {
  constexpr uint32_t kBig = 0xFFFFFFFFu;
  const std::vector<IndexLockCase> cases = {
      {"fits", 100, 0, 3, 10, 1, kDrawOk, 10, 0, 0, 20},
      {"appends after an earlier lock", 100, 6, 3, 10, 1, kDrawOk, 10, 6, 0, 32},
      {"minimum does not fit", 100, 0, 51, 60, 1, kDrawFailed, 0, 0, 51, 0},
      {"maximum cut to a multiple of the granularity", 100, 0, 1, 60, 4, kDrawOk, 48, 0, 0, 96},
      {"granularity 0 cuts as 1", 100, 0, 1, 60, 0, kDrawOk, 50, 0, 0, 100},
      {"a cut to nothing is refused, not locked whole", 100, 48, 1, 5, 4, kDrawFailed, 0, 0, 0, 96},
      {"a cut below the minimum is refused", 100, 40, 10, 20, 4, kDrawFailed, 0, 0, 0, 80},
      {"minimum and maximum 0 are refused, not locked whole", 100, 0, 0, 0, 1, kDrawFailed, 0, 0, 0, 0},
      {"a minimum of 2^32 - 1 overflows without wrapping", 100, 0, kBig, kBig, 1, kDrawFailed, 0, 0, kBig, 0},
      {"an odd limit leaves whole indices", 101, 0, 1, kBig, 1, kDrawOk, 50, 0, 0, 100},
  };
  for (const IndexLockCase& c : cases) {
    SCOPED_TRACE(c.name);
    manager_.BeginFrame();
    LimitIndexBytes(c.limit);
    // Skipped for 0, because a lock of 0 indices is refused and would fail the assertion.
    if (c.usedBefore > 0) {
      uint32_t count = 0;
      ASSERT_EQ(manager_.LockIndices(c.usedBefore, c.usedBefore, 1, &count, nullptr, nullptr), kDrawOk);
      ASSERT_EQ(manager_.UnlockIndices(), kDrawOk);
    }
    device_.TakeLog();
    // Start values that no expected result contains. A failing lock has to overwrite all three
    // outputs with 0 or null, so a caller cannot go on with stale ones; the pointer just needs to
    // be non-null and is not followed.
    uint32_t count = 77;
    uint32_t start = 77;
    uint16_t* data = reinterpret_cast<uint16_t*>(&count);
    EXPECT_EQ(manager_.LockIndices(c.minimum, c.maximum, c.granularity, &count, &start, &data), c.result);
    EXPECT_EQ(manager_.GetIndexOverflowCount(), c.overflow);
    EXPECT_EQ(manager_.GetIndexBytesUsed(), c.usedAfter);
    const std::vector<Call> locks = CallsOf(device_.TakeLog(), CallKind::LockResource);
    if (c.result != kDrawOk) {
      EXPECT_TRUE(locks.empty());
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(data, nullptr);
      continue;
    }
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(start, c.startIndex);
    EXPECT_NE(data, nullptr);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].object, manager_.GetDynamicIndexBuffer(manager_.GetCurrentBufferIndex()));
    EXPECT_EQ(locks[0].args[0], c.startIndex * 2);
    EXPECT_EQ(locks[0].args[1], c.count * 2);
    EXPECT_EQ(manager_.UnlockIndices(), kDrawOk);
    // As with vertices, unlocking makes the frame's buffer the current one for indexed draws.
    EXPECT_EQ(manager_.GetIndexBuffer(), manager_.GetDynamicIndexBuffer(manager_.GetCurrentBufferIndex()));
  }
}

TEST_F(DynamicBufferTest, FirstLockOfAFrameDiscardsLaterOnesAppend) {
  UseStride(16);
  std::vector<const void*> frameBuffers;
  for (int frame = 0; frame < 2; ++frame) {
    manager_.BeginFrame();
    device_.TakeLog();
    // Vertex and index locks take turns, so the log holds them in pairs and its first two entries
    // are the first lock of each kind.
    for (int i = 0; i < 3; ++i) {
      DynamicVertexLock lock;
      ASSERT_EQ(manager_.LockVertices(1, 4, 1, &lock), kDrawOk);
      ASSERT_EQ(manager_.UnlockVertices(&lock), kDrawOk);
      uint32_t count = 0;
      ASSERT_EQ(manager_.LockIndices(1, 6, 1, &count, nullptr, nullptr), kDrawOk);
      ASSERT_EQ(manager_.UnlockIndices(), kDrawOk);
    }
    const std::vector<Call> locks = CallsOf(device_.TakeLog(), CallKind::LockResource);
    ASSERT_EQ(locks.size(), 6u);
    for (size_t i = 0; i < locks.size(); ++i) {
      SCOPED_TRACE(i);
      const bool first = i < 2;  // the first vertex lock and the first index lock
      // Discarding hands out fresh memory for the whole buffer, so a second discard in the same
      // frame would lose what was already written. Later locks therefore promise not to touch
      // earlier data and append behind it.
      EXPECT_EQ(locks[i].args[2], first ? devicekit::lock::kDiscard : devicekit::lock::kNoOverwrite);
    }
    // The first logged lock is a vertex lock, so this is the frame's vertex buffer.
    frameBuffers.push_back(locks[0].object);
  }
  // The frames alternate between the two buffers.
  EXPECT_NE(frameBuffers[0], frameBuffers[1]);
}

TEST_F(DynamicBufferTest, ReservationsClampAndLastOneFrame) {
  const uint32_t vertexSize = manager_.GetVertexBufferSize();
  const uint32_t indexSize = manager_.GetIndexBufferSize();
  ASSERT_EQ(vertexSize, 4194304u);
  ASSERT_EQ(indexSize, 1048576u);
  struct Step {
    bool reserve;
    uint32_t bytes;
    uint32_t reservedAfter;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const uint32_t kMax = 0xFFFFFFFFu;
  const std::vector<Case> cases = {
      {"reserve then release some", {{true, 1000, 1000}, {false, 400, 600}}},
      {"release more than reserved leaves 0", {{true, 100, 100}, {false, 300, 0}}},
      {"release with nothing reserved", {{false, 5, 0}}},
      {"a reservation past 32 bits saturates",
       {{true, kMax, kMax}, {true, kMax, kMax}, {false, 1, kMax - 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left reserved; the first step of each case counts from 0.
    manager_.BeginFrame();
    for (const Step& s : c.steps) {
      if (s.reserve) {
        // The same amounts go to both accounts, which are kept apart but follow the same
        // arithmetic. Adding 0xFFFFFFFF twice stays at 0xFFFFFFFF, and releasing 1 then leaves
        // 0xFFFFFFFE. Releasing 300 of 100 stops at 0 and does not wrap into a huge reservation.
        manager_.ReserveVertexBytes(s.bytes);
        manager_.ReserveIndexBytes(s.bytes);
      } else {
        manager_.ReleaseVertexBytes(s.bytes);
        manager_.ReleaseIndexBytes(s.bytes);
      }
      EXPECT_EQ(manager_.GetReservedVertexBytes(), s.reservedAfter);
      EXPECT_EQ(manager_.GetReservedIndexBytes(), s.reservedAfter);
      // The limit is the size less what is reserved, never below 0.
      EXPECT_EQ(manager_.GetVertexLimit(), s.reservedAfter >= vertexSize ? 0 : vertexSize - s.reservedAfter);
      // Reserving 1000 bytes leaves 1048576 - 1000 = 1047576 for indices. A reservation larger
      // than the buffer gives a limit of 0, where a bare subtraction would wrap.
      EXPECT_EQ(manager_.GetIndexLimit(), s.reservedAfter >= indexSize ? 0 : indexSize - s.reservedAfter);
    }
  }
}

TEST_F(DynamicBufferTest, FrameStartResetsTheFrameAccounts) {
  UseStride(8);
  // Leaves 64 bytes of vertices and, below, 8 bytes or 4 indices. Two vertices of 8 bytes fit, 100
  // do not, and neither do 5 indices, so both overflow accounts are filled.
  manager_.ReserveVertexBytes(manager_.GetVertexBufferSize() - 64);
  manager_.ReserveIndexBytes(manager_.GetIndexBufferSize() - 8);
  DynamicVertexLock lock;
  ASSERT_EQ(manager_.LockVertices(2, 2, 1, &lock), kDrawOk);
  ASSERT_EQ(manager_.UnlockVertices(&lock), kDrawOk);
  EXPECT_EQ(manager_.LockVertices(100, 100, 1, &lock), kDrawFailed);
  uint32_t count = 0;
  EXPECT_EQ(manager_.LockIndices(5, 5, 1, &count, nullptr, nullptr), kDrawFailed);
  // Makes sure there is something to reset; otherwise the zeros after the frame start would prove
  // nothing.
  ASSERT_NE(manager_.GetVertexOverflowBytes(), 0u);
  ASSERT_NE(manager_.GetIndexOverflowCount(), 0u);
  const uint32_t index = manager_.GetCurrentBufferIndex();
  const uint32_t frames = manager_.GetFrameCount();

  manager_.BeginFrame();
  EXPECT_EQ(manager_.GetVertexOverflowBytes(), 0u);
  EXPECT_EQ(manager_.GetIndexOverflowCount(), 0u);
  EXPECT_EQ(manager_.GetVertexBytesUsed(), 0u);
  EXPECT_EQ(manager_.GetIndexBytesUsed(), 0u);
  EXPECT_EQ(manager_.GetReservedVertexBytes(), 0u);
  EXPECT_EQ(manager_.GetReservedIndexBytes(), 0u);
  EXPECT_EQ(manager_.GetVertexLimit(), manager_.GetVertexBufferSize());
  EXPECT_EQ(manager_.GetIndexLimit(), manager_.GetIndexBufferSize());
  // There are two buffers, and the exclusive or with 1 swaps index 0 for 1 and back.
  EXPECT_EQ(manager_.GetCurrentBufferIndex(), index ^ 1);
  EXPECT_EQ(manager_.GetFrameCount(), frames + 1);
}

TEST_F(DynamicBufferTest, MissingLayoutOrBuffersAndBadStreams) {
  DynamicVertexLock lock;
  EXPECT_EQ(manager_.LockVertices(1, 1, 1, &lock), kDrawMissing);  // no layout bound
  EXPECT_EQ(manager_.SetStreamBuffer(manager_.GetShapeVertexBuffer(), 2), kDrawInvalidArgument);
  // Read as a signed number this is -1, which would slip past a check against the upper bound
  // alone.
  EXPECT_EQ(manager_.SetStreamBuffer(manager_.GetShapeVertexBuffer(), 0xFFFFFFFFu), kDrawInvalidArgument);
  EXPECT_EQ(manager_.GetStreamBuffer(0), nullptr);
  EXPECT_EQ(manager_.SetStreamBuffer(manager_.GetShapeVertexBuffer(), 1), kDrawOk);
  EXPECT_EQ(manager_.GetStreamBuffer(1), manager_.GetShapeVertexBuffer());

  // A record the manager did not hand out, or one already unlocked, is refused.
  UseStride(4);
  // The only lock tried with this record was refused, so it holds no buffer.
  EXPECT_EQ(manager_.UnlockVertices(&lock), kDrawInvalidArgument);
  EXPECT_EQ(manager_.UnlockVertices(nullptr), kDrawInvalidArgument);
  ASSERT_EQ(manager_.LockVertices(1, 1, 1, &lock), kDrawOk);
  // The copy keeps the fields that the first unlock clears in `lock`. Refusing it shows that the
  // manager goes by its own account of what is locked and not just by the record.
  DynamicVertexLock copy = lock;
  EXPECT_EQ(manager_.UnlockVertices(&lock), kDrawOk);
  EXPECT_EQ(manager_.UnlockVertices(&copy), kDrawInvalidArgument);
  EXPECT_EQ(manager_.UnlockIndices(), kDrawFailed);  // nothing locked
  EXPECT_EQ(manager_.LockVertices(1, 1, 1, nullptr), kDrawInvalidArgument);

  manager_.ReleaseAll();
  // With a layout bound, the released buffers are the one reason left for the lock to be refused.
  UseStride(4);
  EXPECT_EQ(manager_.LockVertices(1, 1, 1, &lock), kDrawMissing);
  // Starts at 5 so that the check below can see the refused lock set it to 0.
  uint32_t count = 5;
  EXPECT_EQ(manager_.LockIndices(1, 1, 1, &count, nullptr, nullptr), kDrawMissing);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(manager_.UnlockIndices(), kDrawMissing);
  EXPECT_EQ(manager_.UseQuadIndexBuffer(), kDrawMissing);
  EXPECT_EQ(manager_.GetVertexBufferSize(), 0u);
}

// The arguments select byte first + 2 * second: (0, 3) reads byte 6, or 0xA6, and (1, 7) reads the
// last one, 15. Both (2, 7) and (0, 8) come to 16, one past the end, and give 0.
TEST_F(DynamicBufferTest, EffectHeaderBytesThroughTheSeam) {
  EXPECT_EQ(manager_.GetEffectHeaderByte(0, 0), 0);  // no current effect
  uint8_t header[16];
  // Each byte holds 0xA0 plus its own position, so a value read back tells which byte was taken
  // and differs from the 0 returned when there is none.
  for (uint8_t i = 0; i < 16; ++i) header[i] = static_cast<uint8_t>(0xA0 + i);
  manager_.SetCurrentEffectHeader(header);
  EXPECT_EQ(manager_.GetEffectHeaderByte(0, 0), 0xA0);
  EXPECT_EQ(manager_.GetEffectHeaderByte(1, 0), 0xA1);
  EXPECT_EQ(manager_.GetEffectHeaderByte(0, 3), 0xA6);
  EXPECT_EQ(manager_.GetEffectHeaderByte(1, 7), 0xAF);
  // Outside the 16 bytes: 0, never a read past the header.
  EXPECT_EQ(manager_.GetEffectHeaderByte(2, 7), 0);
  EXPECT_EQ(manager_.GetEffectHeaderByte(0, 8), 0);
  manager_.SetCurrentEffectHeader(nullptr);
  EXPECT_EQ(manager_.GetEffectHeaderByte(1, 7), 0);
}

}  // namespace
}  // namespace qv::test
