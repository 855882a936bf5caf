// Where locks point and which they refuse: texture levels (plain, cube, volume), rectangles,
// compressed blocks, and buffer ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "kits/device/core/BufferMemory.h"
#include "kits/device/core/LockRules.h"
#include "kits/device/core/TextureMemory.h"

namespace devicekit {
namespace {

// Checks the address arithmetic and refusals of TextureMemory and BufferMemory, and the rule
// functions that judge pool, usage and flags. Tables feed parameterized tests that initialize a
// fresh object, lock it, compare the pointer with the start of the memory, and unlock. The other
// tests follow sequences, since a lock stays held until Unlock and a writing lock leaves a change
// mark that a later take collects and clears.
struct TextureLockCase {
  const char* name;
  TextureShape shape;
  Format format;
  uint32_t width, height, depth, levels;
  uint32_t face, level;
  std::optional<Rect> rect;
  HResult expected;
  size_t offset;  // of the answered pointer from the level's start
  int32_t pitch;
};

// GoogleTest finds PrintTo by argument lookup and uses it for the parameter in failure messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const TextureLockCase& c, std::ostream* os) { *os << c.name; }

class TextureLockTable : public ::testing::TestWithParam<TextureLockCase> {};

TEST_P(TextureLockTable, AnswersThePointerAtTheRectangleOrRefuses) {
  const TextureLockCase& c = GetParam();
  TextureMemory memory;
  ASSERT_EQ(memory.Init(c.shape, c.format, c.width, c.height, c.depth, c.levels), kOk);
  LockedRect locked;
  // A case without a rectangle passes null, which locks the whole level.
  const HResult result = memory.LockRect(c.face, c.level, c.rect ? &*c.rect : nullptr, 0, &locked);
  ASSERT_EQ(result, c.expected);
  if (Failed(result)) {
    // A refused lock must leave no lock behind, or the level would turn down the next valid
    // request.
    EXPECT_FALSE(memory.IsLocked(c.face, c.level));
    return;
  }
  EXPECT_EQ(static_cast<uint8_t*>(locked.bits) - memory.Bits(c.face, c.level),
            static_cast<ptrdiff_t>(c.offset));
  EXPECT_EQ(locked.pitch, c.pitch);
  EXPECT_EQ(memory.Unlock(c.face, c.level), kOk);
}

// Offset is top times pitch plus left times pixel size. For RectOnLevel0 the pitch is 16 * 4 = 64,
// so left 3, top 2 gives 2 * 64 + 3 * 4 = 140. Compressed formats count in 4x4 blocks:
// Dxt1BlockRect has 4 blocks of 8 bytes per row, and left 4, top 8 is block 1 of block row 2, so 2
// * 32 + 8 = 72. Asking for 0 levels builds the full chain: 16x8, 8x4, 4x2, 2x1, 1x1, so level 4
// is the last.
const TextureLockCase kTextureLockCases[] = {
    {"WholeLevel0", TextureShape::Plain, Format::A8R8G8B8, 16, 8, 1, 0, 0, 0, std::nullopt, kOk, 0, 64},
    {"RectOnLevel0", TextureShape::Plain, Format::A8R8G8B8, 16, 8, 1, 0, 0, 0, Rect{3, 2, 5, 4}, kOk,
     2 * 64 + 3 * 4, 64},
    {"Level2Of16x8", TextureShape::Plain, Format::A8R8G8B8, 16, 8, 1, 0, 0, 2, Rect{1, 1, 4, 2}, kOk, 16 + 4,
     16},
    {"LastLevelIs1x1", TextureShape::Plain, Format::L8, 16, 8, 1, 0, 0, 4, std::nullopt, kOk, 0, 1},
    {"LevelPastChain", TextureShape::Plain, Format::L8, 16, 8, 1, 0, 0, 5, std::nullopt, kErrInvalidCall, 0,
     0},
    {"LevelPastAskedCount", TextureShape::Plain, Format::L8, 16, 8, 1, 2, 0, 2, std::nullopt, kErrInvalidCall,
     0, 0},
    {"RectLeavesLevel", TextureShape::Plain, Format::A8R8G8B8, 16, 8, 1, 0, 0, 0, Rect{8, 0, 17, 4},
     kErrInvalidCall, 0, 0},
    {"RectNegative", TextureShape::Plain, Format::A8R8G8B8, 16, 8, 1, 0, 0, 0, Rect{-1, 0, 4, 4},
     kErrInvalidCall, 0, 0},
    {"RectEmpty", TextureShape::Plain, Format::A8R8G8B8, 16, 8, 1, 0, 0, 0, Rect{4, 4, 4, 6}, kErrInvalidCall,
     0, 0},
    {"Dxt1BlockRect", TextureShape::Plain, Format::Dxt1, 16, 16, 1, 0, 0, 0, Rect{4, 8, 12, 16}, kOk,
     2 * 32 + 1 * 8, 32},
    {"Dxt5BlockRect", TextureShape::Plain, Format::Dxt5, 16, 16, 1, 0, 0, 0, Rect{8, 4, 16, 8}, kOk,
     64 + 2 * 16, 64},
    {"Dxt1RectOffBlocks", TextureShape::Plain, Format::Dxt1, 16, 16, 1, 0, 0, 0, Rect{2, 0, 8, 4},
     kErrInvalidCall, 0, 0},
    {"Dxt1RightEdgeOffBlocks", TextureShape::Plain, Format::Dxt1, 16, 16, 1, 0, 0, 0, Rect{0, 0, 6, 4},
     kErrInvalidCall, 0, 0},
    // A 2x2 level of a compressed texture is one block; its own edge ends the rectangle.
    {"Dxt1SmallLevelWhole", TextureShape::Plain, Format::Dxt1, 8, 8, 1, 0, 0, 2, Rect{0, 0, 2, 2}, kOk, 0, 8},
    {"Dxt1Level1Pitch", TextureShape::Plain, Format::Dxt1, 12, 12, 1, 0, 0, 1, std::nullopt, kOk, 0, 16},
    {"CubeFace3Level1", TextureShape::Cube, Format::A8R8G8B8, 8, 8, 1, 0, 3, 1, Rect{1, 2, 2, 3}, kOk,
     2 * 16 + 4, 16},
    {"CubeFace6", TextureShape::Cube, Format::A8R8G8B8, 8, 8, 1, 0, 6, 0, std::nullopt, kErrInvalidCall, 0,
     0},
    {"PlainFace1", TextureShape::Plain, Format::A8R8G8B8, 8, 8, 1, 0, 1, 0, std::nullopt, kErrInvalidCall, 0,
     0},
    {"VolumeRefusesRectLock", TextureShape::Volume, Format::A8R8G8B8, 8, 8, 4, 0, 0, 0, std::nullopt,
     kErrInvalidCall, 0, 0},
};

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TextureLockTable, ::testing::ValuesIn(kTextureLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextureLock, CubeFacesAndLevelsDoNotShareMemory) {
  TextureMemory memory;
  ASSERT_EQ(memory.Init(TextureShape::Cube, Format::A8R8G8B8, 4, 4, 1, 0), kOk);
  // A 4x4 face shrinks to 2x2 and 1x1, which makes three levels and, over six faces, 18 spans to
  // compare.
  ASSERT_EQ(memory.LevelCount(), 3u);
  std::vector<std::pair<uint8_t*, size_t>> spans;
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t level = 0; level < 3; ++level) {
      spans.emplace_back(memory.Bits(face, level), memory.Layout(level).size);
    }
  }
  for (size_t i = 0; i < spans.size(); ++i) {
    for (size_t j = i + 1; j < spans.size(); ++j) {
      // Spans are half-open, so two are apart when one ends at or before the start of the other;
      // direct neighbours are allowed.
      const bool apart = spans[i].first + spans[i].second <= spans[j].first ||
                         spans[j].first + spans[j].second <= spans[i].first;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
}

TEST(TextureLock, VolumeBoxPointsAtItsFrontSliceRowAndColumn) {
  TextureMemory memory;
  ASSERT_EQ(memory.Init(TextureShape::Volume, Format::A8R8G8B8, 8, 4, 4, 0), kOk);
  // The longest side sets the chain length: 8, 4, 2, 1 gives four levels even though height and
  // depth reach 1 sooner.
  EXPECT_EQ(memory.LevelCount(), 4u);
  LockedBox locked;
  // The order is left, top, right, bottom, front, back. Front 1 skips one slice of 128 bytes, top
  // 1 one row of 32, and left 2 two pixels of 4, so the pointer lies 168 bytes in.
  const Box box{2, 1, 6, 3, 1, 3};
  ASSERT_EQ(memory.LockBox(0, &box, 0, &locked), kOk);
  EXPECT_EQ(locked.rowPitch, 32);
  EXPECT_EQ(locked.slicePitch, 128);
  EXPECT_EQ(static_cast<uint8_t*>(locked.bits) - memory.Bits(0, 0), 128 + 32 + 8);
  EXPECT_EQ(memory.Unlock(0, 0), kOk);
  // Level 1 is 4x2x2; a box reaching slice 3 leaves it.
  const Box deep{0, 0, 4, 2, 0, 3};
  EXPECT_EQ(memory.LockBox(1, &deep, 0, &locked), kErrInvalidCall);
  // Front equals back, so the box holds no slice and is refused although it lies within the level.
  const Box empty{0, 0, 4, 2, 1, 1};
  EXPECT_EQ(memory.LockBox(1, &empty, 0, &locked), kErrInvalidCall);
}

TEST(TextureLock, LevelLockedTwiceIsRefusedOthersStayFree) {
  TextureMemory memory;
  ASSERT_EQ(memory.Init(TextureShape::Plain, Format::A8R8G8B8, 8, 8, 1, 0), kOk);
  LockedRect locked;
  ASSERT_EQ(memory.LockRect(0, 0, nullptr, lock::kReadOnly, &locked), kOk);
  // The first lock is read-only, yet a second one on the same level is still refused. Locks are
  // tracked per level, so level 1 can be locked meanwhile.
  EXPECT_EQ(memory.LockRect(0, 0, nullptr, 0, &locked), kErrInvalidCall);
  EXPECT_EQ(memory.LockRect(0, 1, nullptr, 0, &locked), kOk);
  // The refused second lock passed flags 0; the level must still report those of the lock that
  // succeeded.
  EXPECT_EQ(memory.LastLockFlags(0, 0), lock::kReadOnly);
  EXPECT_EQ(memory.Unlock(0, 0), kOk);
  EXPECT_EQ(memory.Unlock(0, 0), kErrInvalidCall);
  EXPECT_EQ(memory.Unlock(0, 1), kOk);
  // Level 0 is free again here, so the null output pointer is the only reason for the refusal.
  EXPECT_EQ(memory.LockRect(0, 0, nullptr, 0, nullptr), kErrInvalidCall);
}

TEST(TextureLock, WritingUnlocksMarkTheLevelChangedReadOnlyOnesDoNot) {
  TextureMemory memory;
  ASSERT_EQ(memory.Init(TextureShape::Plain, Format::A8R8G8B8, 8, 8, 1, 2), kOk);
  // Never uploaded: changed from the start.
  EXPECT_TRUE(memory.TakeChanged(0, 0));
  EXPECT_TRUE(memory.TakeChanged(0, 1));
  // TakeChanged clears the mark as it answers, so a second call without a write in between says
  // false.
  EXPECT_FALSE(memory.TakeChanged(0, 0));
  LockedRect locked;
  ASSERT_EQ(memory.LockRect(0, 0, nullptr, lock::kReadOnly, &locked), kOk);
  ASSERT_EQ(memory.Unlock(0, 0), kOk);
  EXPECT_FALSE(memory.IsChanged(0, 0));
  ASSERT_EQ(memory.LockRect(0, 1, nullptr, 0, &locked), kOk);
  ASSERT_EQ(memory.Unlock(0, 1), kOk);
  // Level 1 was written, and its mark must not spill over to level 0.
  EXPECT_FALSE(memory.IsChanged(0, 0));
  EXPECT_TRUE(memory.TakeChanged(0, 1));
}

TEST(TextureInit, RefusesShapesAndSizesItCannotHold) {
  TextureMemory memory;
  EXPECT_EQ(memory.Init(TextureShape::Plain, Format::Unknown, 8, 8, 1, 1), kErrInvalidCall);
  EXPECT_EQ(memory.Init(TextureShape::Plain, Format::A8R8G8B8, 0, 8, 1, 1), kErrInvalidCall);
  // The refusals from here are a plain texture with depth 2, a cube face that is not square, and
  // five levels where 8x8 has only four.
  EXPECT_EQ(memory.Init(TextureShape::Plain, Format::A8R8G8B8, 8, 8, 2, 1), kErrInvalidCall);
  EXPECT_EQ(memory.Init(TextureShape::Cube, Format::A8R8G8B8, 8, 4, 1, 1), kErrInvalidCall);
  EXPECT_EQ(memory.Init(TextureShape::Plain, Format::A8R8G8B8, 8, 8, 1, 5), kErrInvalidCall);
  // This needs 65536 * 65536 * 16 bytes, or 2^36, which does not fit in 32 bits. The arguments
  // themselves are well formed, so the answer is out of memory, not invalid call.
  EXPECT_EQ(memory.Init(TextureShape::Plain, Format::A32B32G32R32F, 65536, 65536, 1, 1),
            kErrOutOfVideoMemory);
}

struct BufferLockCase {
  const char* name;
  uint32_t offset, size;
  HResult expected;
  // The range is half-open: a lock at offset 10 of size 20 marks 10 to 30.
  uint32_t changedBegin, changedEnd;  // what the unlock marks
};

void PrintTo(const BufferLockCase& c, std::ostream* os) { *os << c.name; }

class BufferLockTable : public ::testing::TestWithParam<BufferLockCase> {};

TEST_P(BufferLockTable, LocksTheRangeOrRefuses) {
  const BufferLockCase& c = GetParam();
  BufferMemory memory;
  ASSERT_EQ(memory.Init(100), kOk);
  void* data = nullptr;
  const HResult result = memory.Lock(c.offset, c.size, lock::kNoOverwrite, &data);
  ASSERT_EQ(result, c.expected);
  if (Failed(result)) {
    EXPECT_FALSE(memory.IsLocked());
    return;
  }
  EXPECT_EQ(static_cast<uint8_t*>(data) - memory.Data(), static_cast<ptrdiff_t>(c.offset));
  EXPECT_EQ(memory.LastLockFlags(), lock::kNoOverwrite);
  ASSERT_EQ(memory.Unlock(), kOk);
  uint32_t begin = 0;
  uint32_t end = 0;
  // The lock did not carry kReadOnly, so the unlock must have marked its range, even though the
  // test wrote no bytes.
  ASSERT_TRUE(memory.TakeChanges(&begin, &end));
  EXPECT_EQ(begin, c.changedBegin);
  EXPECT_EQ(end, c.changedEnd);
}

// Size 0 means from the offset to the end, but an offset of 100 leaves nothing to lock and is
// refused. In SizeWrapsAround, 10 + 0xFFFFFFF8 wraps to 2 in 32 bits, so a check on the plain sum
// would wrongly let it through.
const BufferLockCase kBufferLockCases[] = {
    {"SizeZeroIsWholeBuffer", 0, 0, kOk, 0, 100},
    {"SizeZeroRunsFromOffsetToEnd", 40, 0, kOk, 40, 100},
    {"RangeInside", 10, 20, kOk, 10, 30},
    {"RangeToTheLastByte", 99, 1, kOk, 99, 100},
    {"RangePastEnd", 90, 11, kErrInvalidCall, 0, 0},
    {"OffsetAtEnd", 100, 0, kErrInvalidCall, 0, 0},
    {"OffsetPastEnd", 101, 1, kErrInvalidCall, 0, 0},
    {"SizeWrapsAround", 10, 0xFFFFFFF8u, kErrInvalidCall, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BufferLockTable, ::testing::ValuesIn(kBufferLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BufferLock, SecondLockRefusedAndChangesGrowToCoverEveryLock) {
  BufferMemory memory;
  ASSERT_EQ(memory.Init(64), kOk);
  uint32_t begin = 0;
  uint32_t end = 0;
  // A new buffer has no changes to report, unlike a new texture level, which starts out changed.
  EXPECT_FALSE(memory.TakeChanges(&begin, &end));
  void* data = nullptr;
  ASSERT_EQ(memory.Lock(8, 8, 0, &data), kOk);
  // A buffer has one lock for all of its bytes, so even a range that does not overlap the held one
  // is refused.
  EXPECT_EQ(memory.Lock(32, 8, 0, &data), kErrInvalidCall);
  ASSERT_EQ(memory.Unlock(), kOk);
  EXPECT_EQ(memory.Unlock(), kErrInvalidCall);
  ASSERT_EQ(memory.Lock(32, 8, 0, &data), kOk);
  ASSERT_EQ(memory.Unlock(), kOk);
  ASSERT_EQ(memory.Lock(0, 4, lock::kReadOnly, &data), kOk);
  ASSERT_EQ(memory.Unlock(), kOk);
  ASSERT_TRUE(memory.TakeChanges(&begin, &end));
  // The marks 8 to 16 and 32 to 40 merge into one span, 8 to 40, which includes the untouched gap.
  // The read-only lock at 0 adds nothing, or begin would be 0.
  EXPECT_EQ(begin, 8u);
  EXPECT_EQ(end, 40u);
  EXPECT_EQ(memory.Lock(0, 0, 0, nullptr), kErrInvalidCall);
  EXPECT_EQ(BufferMemory().Init(0), kErrInvalidCall);
}

TEST(LockRules, WhichTextureLocksAreAllowed) {
  struct Case {
    Pool pool;
    uint32_t usage;
    uint32_t flags;
    bool plainSurface;
    HResult expected;
  };
  // A texture in the default pool can be locked only when its usage is dynamic or it is a plain
  // surface. Discard is accepted for the dynamic texture but not for the managed one, and not
  // together with read-only. The managed texture also refuses kNoOverwrite.
  const Case cases[] = {
      {Pool::Managed, 0, 0, false, kOk},
      {Pool::SystemMem, 0, lock::kReadOnly, false, kOk},
      {Pool::Default, 0, 0, false, kErrInvalidCall},
      {Pool::Default, usage::kRenderTarget, 0, false, kErrInvalidCall},
      {Pool::Default, usage::kDynamic, lock::kDiscard, false, kOk},
      {Pool::Managed, 0, lock::kDiscard, false, kErrInvalidCall},
      {Pool::Default, usage::kDynamic, lock::kDiscard | lock::kReadOnly, false, kErrInvalidCall},
      {Pool::Managed, 0, lock::kNoOverwrite, false, kErrInvalidCall},
      {Pool::Default, 0, 0, true, kOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckTextureLock(c.pool, c.usage, c.flags, c.plainSurface), c.expected)
        << static_cast<int>(c.pool) << " usage " << c.usage << " flags " << c.flags;
  }
  EXPECT_EQ(CheckBufferLock(lock::kDiscard), kOk);
  EXPECT_EQ(CheckBufferLock(lock::kNoOverwrite), kOk);
  // Buffers take discard or no-overwrite, but not both in one lock.
  EXPECT_EQ(CheckBufferLock(lock::kDiscard | lock::kNoOverwrite), kErrInvalidCall);
  EXPECT_TRUE(IsLockableDepthFormat(Format::D16Lockable));
  EXPECT_FALSE(IsLockableDepthFormat(Format::D24S8));
}

}  // namespace
}  // namespace devicekit
