// The engine animation interface: data-set entries and listeners, stale plans, clip names and
// playbacks.
#include <map>
#include <utility>

#include "engine/animation/engineanim/AnixResourceType.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "tests/animation/engineanim/AnixTestSupport.h"

namespace qv::test {
namespace {

using tools::AnixChunkDesc;

uint32_t Hash(const char* name) { return ComputeNameHash(name); }

// A data set of one clip whose chunk covers [start, end] with one "USCO" value.
std::vector<uint8_t> RangeFile(uint32_t start, uint32_t end, uint32_t value = 1) {
  AnixChunkDesc chunk;
  chunk.start = start;
  chunk.end = end;
  chunk.slotData = {tools::EncodeU32(value)};
  return Write(OneTrackFile({{"p", "USCO"}}, {chunk}));
}

struct RecordingListener final : IAnimationDataListener {
  void OnDataArrived(uint32_t id) override { events.push_back("arrived " + std::to_string(id)); }
  void OnDataGoingAway(uint32_t id) override {
    events.push_back("going " + std::to_string(id));
    if (onGoing) onGoing();
  }
  std::vector<std::string> events;
  std::function<void()> onGoing;
};

class EngineAnimation : public ::testing::Test {
 protected:
  CAnimationData* Accept(const std::vector<uint8_t>& bytes) {
    return impl.Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size()));
  }
  TrackEvaluationPlan* Plan() {
    return impl.BuildPlan(kTestDataSet, Hash("clip"), 1, &track, &property, block.Allocator());
  }

  CEngineAnimationImpl impl;
  PlanBlock block;
  const TrackRequest track{Hash("t"), 1};
  const PropertyRequest property{Hash("p"), 0, 0};
};

TEST_F(EngineAnimation, UnknownIdsGetAnEmptyEntryOrAnswerOne) {
  EXPECT_EQ(impl.IsDataMissing(77), 1);
  EXPECT_NE(impl.Table().Find(77), nullptr) << "the lookup made an entry";
  uint32_t count = 5;
  EXPECT_EQ(impl.GetClipCount(78, &count), 1);
  EXPECT_EQ(count, 5u);
  const void* header = &count;
  EXPECT_EQ(impl.GetHeaderBlock(78, &header), 0);
  EXPECT_EQ(header, &count) << "untouched without an entry";
  EXPECT_EQ(impl.GetHeaderBlock(77, &header), 0);
  EXPECT_EQ(header, nullptr) << "an entry without data has no header block";
  EXPECT_EQ(impl.GetPlanSize(77, Hash("clip"), 1, &track, &property), 0u);
  EXPECT_EQ(impl.HasClip(77, Hash("clip"), Hash("t"), Hash("p"), 0), 1);
  RecordingListener never;
  EXPECT_EQ(impl.RemoveDataListener(79, &never), 1) << "no entry";
  EXPECT_EQ(impl.RemoveDataListener(77, &never), 0) << "an absent listener changes nothing";
  EXPECT_NE(impl.Table().Find(77), nullptr);
}

TEST_F(EngineAnimation, ClipsAndTheirNames) {
  ASSERT_NE(Accept(Write(tools::SampleAnixFile())), nullptr);
  const uint32_t id = tools::SampleAnixFile().dataSetId;
  EXPECT_EQ(impl.IsDataMissing(id), 0);
  uint32_t count = 0;
  EXPECT_EQ(impl.GetClipCount(id, &count), 0);
  EXPECT_EQ(count, 3u);
  const char* name = nullptr;
  EXPECT_EQ(impl.GetClipName(id, 1, &name), 0);
  EXPECT_STREQ(name, "walk");
  name = "kept";
  EXPECT_EQ(impl.GetClipName(id, 3, &name), 1) << "index past the clips";
  EXPECT_STREQ(name, "kept");
  EXPECT_EQ(impl.HasClip(id, Hash("walk"), Hash("sample"), Hash("Pos"), 0), 0);
  EXPECT_EQ(impl.HasClip(id, Hash("swim"), Hash("sample"), Hash("Pos"), 0), 1);
  const void* header = nullptr;
  EXPECT_EQ(impl.GetHeaderBlock(id, &header), 0);
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(static_cast<const char*>(header) + 20, "sample") << "the string block starts with the name";
}

// Listeners hear of data arriving, of it going away before a replacement and before its release;
// plans of replaced or released data evaluate nothing; the entry goes when the last reference does.
TEST_F(EngineAnimation, ListenersAndStalePlans) {
  RecordingListener listener;
  EXPECT_EQ(impl.AddDataListener(kTestDataSet, &listener), 0);
  CAnimationData* entry = Accept(RangeFile(0, 100, 1));
  ASSERT_NE(entry, nullptr);
  const uint8_t* firstBlock = entry->Data();
  const uint32_t firstGeneration = entry->Generation();
  TrackEvaluationPlan* plan = Plan();
  ASSERT_NE(plan, nullptr);
  uint32_t out = 0;
  impl.EvaluateRange(plan, 0, 0, nullptr, &out);
  EXPECT_EQ(out, 1u);

  // Listeners run while the old data is still there.
  listener.onGoing = [&] { EXPECT_EQ(impl.Table().Find(kTestDataSet)->Data(), firstBlock); };
  ASSERT_EQ(Accept(RangeFile(0, 100, 2)), entry);
  listener.onGoing = nullptr;
  out = 0;
  EXPECT_EQ(impl.EvaluateRange(plan, 0, 0, nullptr, &out), 0);
  EXPECT_EQ(out, 0u) << "a plan of replaced data evaluates nothing";
  uint32_t start = 7;
  uint32_t end = 7;
  EXPECT_FALSE(impl.GetClipRange(*plan, &start, &end));
  TrackEvaluationPlan* fresh = Plan();
  impl.EvaluateRange(fresh, 0, 0, nullptr, &out);
  EXPECT_EQ(out, 2u);

  // The first file's release does not free the second file's data.
  impl.Table().ReleaseAccepted(entry, firstGeneration);
  EXPECT_TRUE(entry->HasData());
  impl.Table().ReleaseAccepted(entry, entry->Generation());
  EXPECT_FALSE(entry->HasData());
  out = 0;
  impl.EvaluateRange(fresh, 0, 0, nullptr, &out);
  EXPECT_EQ(out, 0u) << "a plan of released data evaluates nothing";
  // Its playback waits: without data the clip range is unknown.
  EngineAnimationPlayback* waiting = impl.CreatePlayback(fresh);
  impl.SetPlaybackMode(waiting, kPlaybackOnce);
  impl.SetPlaybackTime(waiting, 50);
  impl.AdvancePlaybacks(100);
  EXPECT_EQ(waiting->currentTime, 50u);
  EXPECT_EQ(waiting->mode, kPlaybackOnce);
  impl.DestroyPlayback(waiting);
  const std::string id = std::to_string(kTestDataSet);
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"arrived " + id, "going " + id, "arrived " + id, "going " + id}));

  // Two plans and the listener hold the entry.
  EXPECT_EQ(entry->RefCount(), 3u);
  impl.ReleasePlan(plan);
  impl.ReleasePlan(fresh);
  EXPECT_EQ(impl.RemoveDataListener(kTestDataSet, &listener), 0);
  EXPECT_EQ(impl.Table().Find(kTestDataSet), nullptr);
  EXPECT_EQ(impl.ReleasePlan(nullptr), 1);
}

// A listener that removes itself while being told is safe, and the entry stays until the call ends.
TEST_F(EngineAnimation, ListenerMayRemoveItselfWhileTold) {
  RecordingListener listener;
  impl.AddDataListener(kTestDataSet, &listener);
  CAnimationData* entry = Accept(RangeFile(0, 100));
  listener.onGoing = [&] { impl.RemoveDataListener(kTestDataSet, &listener); };
  impl.Table().ReleaseAccepted(entry, entry->Generation());
  EXPECT_EQ(impl.Table().Find(kTestDataSet), nullptr);
  EXPECT_EQ(listener.events.size(), 2u);
}

// Hands the block freed last straight back to the next request of its size, as size-class
// allocators do.
class ReusingMemory final : public IMemory {
 public:
  ~ReusingMemory() { real_->Free(freed_); }
  void* AllocTagged(size_t size, const MemTag& tag) override {
    if (freed_ != nullptr && sizes_[freed_] == size) return std::exchange(freed_, nullptr);
    void* block = real_->AllocTagged(size, tag);
    sizes_[block] = size;
    return block;
  }
  void* Alloc(size_t size) override { return AllocTagged(size, MemTag{}); }
  void* AllocAligned(size_t size, size_t alignment) override { return real_->AllocAligned(size, alignment); }
  void Free(void* block) override {
    if (sizes_.count(block) == 0) return real_->Free(block);
    real_->Free(std::exchange(freed_, block));
  }
  void* AllocBlock(int sizeClass, const MemTag& tag) override { return real_->AllocBlock(sizeClass, tag); }
  void FreeBlock(int sizeClass, void* block) override { real_->FreeBlock(sizeClass, block); }
  IMemoryPool* CreatePool(size_t elementSize, size_t elementsPerChunk, int flags) override {
    return real_->CreatePool(elementSize, elementsPerChunk, flags);
  }
  void SetOutOfMemoryHandler(OutOfMemoryHandler, void*) override {}

 private:
  IMemory* real_ = MemGetIMemoryFromModule();
  void* freed_ = nullptr;
  std::map<void*, size_t> sizes_;
};

// The same file loaded again (a reload): each resource accepts an equal-sized block, the later
// one replacing the earlier. Releasing an earlier resource must leave the data of whichever file
// holds the id now, even when the allocator hands the later file the block address the earlier
// one had, so the release cannot go by the block's address.
TEST_F(EngineAnimation, ReleasingAReplacedFileLeavesTheDataOfTheFileThatReplacedIt) {
  ReusingMemory memory;
  ScopedEngineMemoryOverride use(&memory);
  CAnixResourceType type(&impl);
  const std::vector<uint8_t> bytes = RangeFile(0, 100, 7);
  const auto load = [&] {
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    void* finalized = type.Finalize(type.Load(*in), "clip.anix");
    EXPECT_NE(finalized, nullptr);
    return finalized;
  };
  void* first = load();
  void* second = load();  // replaces the first file's block (freed)
  void* third = load();   // reads into the first file's freed block, then replaces the second's
  type.Destroy(first);    // the first file's data went long ago: nothing of the third's goes with it
  type.Destroy(second);
  const CAnimationData* entry = impl.Table().Find(kTestDataSet);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->HasData());
  TrackEvaluationPlan* plan = Plan();
  ASSERT_NE(plan, nullptr);
  uint32_t out = 0;
  impl.EvaluateRange(plan, 0, 0, nullptr, &out);
  EXPECT_EQ(out, 7u);
  impl.ReleasePlan(plan);
  type.Destroy(third);
  EXPECT_EQ(impl.Table().Find(kTestDataSet), nullptr);
}

struct PlaybackRow {
  const char* name;
  uint32_t start, end;  // the clip range
  uint32_t mode, time, elapsed;
  uint32_t wantMode, wantPrevious, wantCurrent;
};

TEST_F(EngineAnimation, PlaybacksAdvance) {
  const PlaybackRow rows[] = {
      {"loop wraps", 0, 1000, kPlaybackLoop, 900, 250, kPlaybackLoop, 900, 150},
      {"loop inside", 0, 1000, kPlaybackLoop, 100, 250, kPlaybackLoop, 100, 350},
      {"loop onto the end stays", 0, 1000, kPlaybackLoop, 900, 100, kPlaybackLoop, 900, 1000},
      {"loop over many lengths", 200, 1200, kPlaybackLoop, 300, 4000000000u, kPlaybackLoop, 300, 300},
      {"loop over an empty range is left", 500, 500, kPlaybackLoop, 500, 250, kPlaybackLoop, 500, 500},
      {"once stops at the end", 0, 1000, kPlaybackOnce, 900, 250, kPlaybackFinished, 900, 1000},
      {"once inside", 0, 1000, kPlaybackOnce, 100, 250, kPlaybackOnce, 100, 350},
      {"stopped", 0, 1000, kPlaybackStopped, 900, 250, kPlaybackStopped, 900, 900},
      {"finished", 0, 1000, kPlaybackFinished, 900, 250, kPlaybackFinished, 900, 900},
  };
  for (const PlaybackRow& row : rows) {
    SCOPED_TRACE(row.name);
    CEngineAnimationImpl fresh;
    const std::vector<uint8_t> bytes = RangeFile(row.start, row.end);
    ASSERT_NE(fresh.Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size())), nullptr);
    PlanBlock planBlock;
    TrackEvaluationPlan* plan = fresh.BuildPlan(kTestDataSet, Hash("clip"), 1, &track, &property, planBlock.Allocator());
    EngineAnimationPlayback* playback = fresh.CreatePlayback(plan);
    ASSERT_NE(playback, nullptr);
    uint32_t time = 0;
    fresh.GetPlaybackTime(playback, &time);
    EXPECT_EQ(time, row.start) << "a playback starts at its clip's start";
    fresh.SetPlaybackMode(playback, row.mode);
    fresh.SetPlaybackTime(playback, row.time);
    fresh.AdvancePlaybacks(row.elapsed);
    uint32_t mode = 99;
    fresh.GetPlaybackMode(playback, &mode);
    fresh.GetPlaybackTime(playback, &time);
    EXPECT_EQ(mode, row.wantMode);
    EXPECT_EQ(playback->previousTime, row.wantPrevious);
    EXPECT_EQ(time, row.wantCurrent);
    EXPECT_EQ(fresh.DestroyPlayback(playback), 0);
    fresh.ReleasePlan(plan);
  }
  EXPECT_EQ(impl.CreatePlayback(nullptr), nullptr);
  EXPECT_EQ(impl.DestroyPlayback(nullptr), 1);
  EXPECT_EQ(impl.SetPlaybackMode(nullptr, 1), 1);
  EXPECT_EQ(impl.GetPlaybackTime(nullptr, nullptr), 1);
  EXPECT_EQ(impl.EvaluatePlayback(nullptr, nullptr), 1);
}

TEST_F(EngineAnimation, PlaybackEvaluatesItsPlanAtItsTimes) {
  tools::AnixChunkDesc chunk;
  chunk.start = 0;
  chunk.end = 1000;
  chunk.slotData = {tools::EncodeKeyedF32({0, 1000}, {0.0f, 10.0f})};
  ASSERT_NE(Accept(Write(OneTrackFile({{"p", "UAFT"}}, {chunk}))), nullptr);
  EngineAnimationPlayback* playback = impl.CreatePlayback(Plan());
  impl.SetPlaybackMode(playback, kPlaybackLoop);
  impl.AdvancePlaybacks(300);
  float out = -1.0f;
  EXPECT_EQ(impl.EvaluatePlayback(playback, &out), 0);
  EXPECT_FLOAT_EQ(out, 3.0f);
  impl.ReleasePlan(playback->plan);
  impl.DestroyPlayback(playback);
}

}  // namespace
}  // namespace qv::test
