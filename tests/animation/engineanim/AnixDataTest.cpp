// Accepting data sets, chunk selection, key strings, plans and the second stream.
#include "engine/animation/engineanim/AnixFormat.h"
#include "tests/animation/engineanim/AnixTestSupport.h"

namespace qv::test {
namespace {

using tools::AnixChunkDesc;
using tools::EncodeU32;

uint32_t Hash(const char* name) { return ComputeNameHash(name); }

class AnixData : public ::testing::Test {
 protected:
  CAnimationData* Accept(const std::vector<uint8_t>& bytes) {
    // The bytes are copied because the table takes ownership of the block, even when it refuses
    // it.
    return impl.Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size()));
  }
  // Builds a plan of one property per track in `tracks`, output offsets 16 apart.
  void Request(const std::vector<std::pair<const char*, const char*>>& wanted) {
    tracks.clear();
    properties.clear();
    for (size_t i = 0; i < wanted.size(); ++i) {
      tracks.push_back({Hash(wanted[i].first), 1});
      // Offsets are in bytes: the second property lands at byte 16, which is element 4 of a
      // uint32_t buffer. A track name wanted twice makes two track requests, each with its own
      // byte in a node mask.
      properties.push_back({Hash(wanted[i].second), 0, static_cast<uint32_t>(16 * i)});
    }
  }
  TrackEvaluationPlan* Plan(const char* clip, const std::vector<std::pair<const char*, const char*>>& wanted,
                            uint32_t dataSet = kTestDataSet) {
    Request(wanted);
    return impl.BuildPlan(dataSet, Hash(clip), static_cast<uint32_t>(tracks.size()), tracks.data(), properties.data(),
                          block.Allocator());
  }

  CEngineAnimationImpl impl;
  PlanBlock block;
  std::vector<TrackRequest> tracks;
  std::vector<PropertyRequest> properties;
};

TEST_F(AnixData, ChunkServingATimeIsTheFirstHoldingItElseTheLast) {
  auto chunk = [](uint32_t start, uint32_t end, uint32_t value) {
    AnixChunkDesc c;
    c.start = start;
    c.end = end;
    c.slotData = {EncodeU32(value)};
    return c;
  };
  ASSERT_NE(Accept(Write(OneTrackFile({{"p", "USCO"}}, {chunk(0, 100, 1), chunk(200, 300, 2), chunk(400, 500, 3)}))),
            nullptr);
  TrackEvaluationPlan* plan = Plan("clip", {{"t", "p"}});
  ASSERT_NE(plan, nullptr);
  // Chunk ends are inclusive, so time 100 still reads value 1. Time 150 lies in the gap between
  // the first two chunks and 600 after the last; both fall back to the last chunk, value 3, and
  // not to the nearest one.
  const struct {
    uint32_t time;
    uint32_t value;
  } rows[] = {{50, 1}, {100, 1}, {250, 2}, {150, 3}, {600, 3}};
  for (const auto& row : rows) {
    uint32_t out = 0;
    impl.EvaluateRange(plan, row.time, row.time, nullptr, &out);
    EXPECT_EQ(out, row.value) << "time " << row.time;
  }
  uint32_t start = 9;
  uint32_t end = 9;
  EXPECT_TRUE(impl.GetClipRange(*plan, &start, &end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 500u);
}

// Key strings: a track of 3 strings with events at 10 (string 0), 50 (string 1) and 90 (string 2).
class KeyStrings : public AnixData {
 protected:
  void SetUp() override {
    AnixChunkDesc chunk;
    chunk.start = 0;
    chunk.end = 100;
    chunk.slotData = {tools::EncodeKeyStrings(3, 0, {{10, 0, 1}, {50, 1, 1}, {90, 2, 1}})};
    tools::AnixFileDesc desc = OneTrackFile({{"Key-Strings", "STRI"}}, {chunk});
    if (withBlock) desc.clips[0].stream.keyStrings = tools::EncodeStringBlock({"a", "b", "c"});
    ASSERT_NE(Accept(Write(desc)), nullptr);
    plan = Plan("clip", {{"t", "Key-Strings"}});
    ASSERT_NE(plan, nullptr);
  }
  KeyStringResult Fire(uint32_t previous, uint32_t current) {
    KeyStringResult r;
    // A count no row expects, so a 0 afterwards was written by the evaluation and is not left over
    // from the start.
    r.fireCount = 99;
    impl.EvaluateRange(plan, previous, current, nullptr, &r);
    return r;
  }
  bool withBlock = true;
  TrackEvaluationPlan* plan = nullptr;
};

TEST_F(KeyStrings, RunsForwardAndWrapped) {
  const struct {
    uint32_t previous, current, first, count;
  } rows[] = {
      {5, 20, 0, 1},    // the event at 10
      {5, 95, 0, 3},    // all three
      {10, 50, 0, 2},   // starts at 10 (previous <= t < current), takes 50 (t <= current)
      {20, 20, 0, 0},   // no time passed
      {60, 70, 0, 0},   // nothing between
      // Wrapped from 95 to 20: the event at 10; none after 95; the one at 50 did not happen.
      {95, 20, 0, 1},
      // Wrapped from 80 to 20: 10 and 90, the run starting at 90's string; 50 is passed over.
      {80, 20, 2, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.previous << " -> " << row.current);
    const KeyStringResult r = Fire(row.previous, row.current);
    EXPECT_EQ(r.fireCount, row.count);
    // With nothing fired the first string has no meaning and is not checked; the string count and
    // the block pointer are filled in all the same.
    if (row.count > 0) {
      EXPECT_EQ(r.firstString, row.first);
    }
    EXPECT_EQ(r.stringCount, 3u);
    ASSERT_NE(r.strings, nullptr);
    // The pointer is to the start of the block, not to the first string fired: it reads "a" even
    // for 80 to 20, where the run starts at string 2. That run of two goes on from string 2 to
    // string 0, so a reader has to wrap at stringCount.
    EXPECT_STREQ(r.strings, "a");
  }
}

class KeyStringsWithoutBlock : public KeyStrings {
 protected:
  // Set in the constructor because SetUp, which runs after it, reads the flag when it builds the
  // file.
  KeyStringsWithoutBlock() { withBlock = false; }
};

TEST_F(KeyStringsWithoutBlock, LeaveTheResultZero) {
  // This wrapped span fires two strings when the file has a block; without one, even the 99 that
  // Fire puts in the count is overwritten with 0.
  const KeyStringResult r = Fire(80, 20);
  EXPECT_EQ(r.strings, nullptr);
  EXPECT_EQ(r.fireCount, 0u);
  EXPECT_EQ(r.stringCount, 0u);
}

TEST_F(AnixData, KeyStringTrackWithoutStringsFiresNothing) {
  AnixChunkDesc chunk;
  chunk.start = 0;
  chunk.end = 100;
  // The track states 0 strings yet has events at 10 and 90. The wrapped span from 80 to 20 passes
  // both, so the zero count comes from the lack of strings and not from the times.
  chunk.slotData = {tools::EncodeKeyStrings(0, 0, {{10, 0, 2}, {90, 1, 1}})};
  tools::AnixFileDesc desc = OneTrackFile({{"k", "STRI"}}, {chunk});
  desc.clips[0].stream.keyStrings = tools::EncodeStringBlock({"x"});
  ASSERT_NE(Accept(Write(desc)), nullptr);
  TrackEvaluationPlan* plan = Plan("clip", {{"t", "k"}});
  KeyStringResult r;
  impl.EvaluateRange(plan, 80, 20, nullptr, &r);
  EXPECT_EQ(r.fireCount, 0u);
  EXPECT_EQ(r.stringCount, 0u);
}

TEST_F(AnixData, PlanSizeIsTheBytesBuildPlanWrites) {
  ASSERT_NE(Accept(Write(tools::SampleAnixFile())), nullptr);
  // Tracks of both streams, several types, one property found nowhere.
  const std::vector<std::pair<const char*, const char*>> wanted = {
      {"sample", "Pos"}, {"sample", "Rotation"},    {"hand", "Pos"},   {"light", "Colour"},
      {"light", "Blink"}, {"Null", "Key-Strings"}, {"nobody", "Pos"}, {"hand", "Offset"}};
  // Each prefix of the list is tried, from an empty request to all eight, so a size that is wrong
  // for one kind of property shows at the step that adds it.
  for (size_t n = 0; n <= wanted.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<std::pair<const char*, const char*>> some(wanted.begin(), wanted.begin() + static_cast<long>(n));
    Request(some);
    const uint32_t id = tools::SampleAnixFile().dataSetId;
    const uint32_t size = impl.GetPlanSize(id, Hash("walk"), static_cast<uint32_t>(tracks.size()), tracks.data(),
                                           properties.data());
    EXPECT_GE(size, sizeof(TrackEvaluationPlan));
    PlanBlock fresh;
    fresh.Allocator()->used = 2;  // the plan starts at the next 4-aligned byte
    TrackEvaluationPlan* plan =
        impl.BuildPlan(id, Hash("walk"), static_cast<uint32_t>(tracks.size()), tracks.data(), properties.data(),
                       fresh.Allocator());
    ASSERT_NE(plan, nullptr);
    // The allocator began at 2 and was rounded up to 4 before the plan, so the plan's own bytes
    // are used - 4: a plan of 40 bytes would leave used at 44.
    EXPECT_EQ(fresh.Allocator()->used - 4, size);
    EXPECT_EQ(plan->planSize, size);
    impl.ReleasePlan(plan);
  }
}

TEST_F(AnixData, PlanFieldsThatDoNotFitRefuseThePlan) {
  ASSERT_NE(Accept(Write(tools::SampleAnixFile())), nullptr);
  const uint32_t id = tools::SampleAnixFile().dataSetId;
  const TrackRequest track{Hash("sample"), 1};
  // 16383 is the largest value 14 bits hold. With 16384 GetPlanSize answers 0 and BuildPlan
  // returns null, so both keep to the same limit.
  PropertyRequest property{Hash("Pos"), 0, 16383};
  EXPECT_NE(impl.GetPlanSize(id, Hash("walk"), 1, &track, &property), 0u) << "the largest offset fits";
  property.outputOffset = 16384;
  EXPECT_EQ(impl.GetPlanSize(id, Hash("walk"), 1, &track, &property), 0u);
  EXPECT_EQ(impl.BuildPlan(id, Hash("walk"), 1, &track, &property, block.Allocator()), nullptr);
  // 257 requesting tracks: the track index has 8 bits.
  std::vector<TrackRequest> many(257, TrackRequest{Hash("nobody"), 0});
  // Each track asks for no properties, so the property pointer may be null. 256 tracks take the
  // indices 0 to 255; the 257th would need 256.
  EXPECT_EQ(impl.GetPlanSize(id, Hash("walk"), 257, many.data(), nullptr), 0u);
  EXPECT_NE(impl.GetPlanSize(id, Hash("walk"), 256, many.data(), nullptr), 0u);
  EXPECT_EQ(impl.GetPlanSize(id, Hash("swim"), 1, &track, &property), 0u) << "no such clip";
  // A 17th type of a stream: its index has 4 bits. Codes without an evaluator need no data.
  std::vector<tools::AnixSlotDesc> slots;
  for (int i = 0; i < 17; ++i) slots.push_back({"p" + std::to_string(i), "Z" + std::to_string(100 + i)});
  tools::AnixChunkDesc chunk;
  chunk.slotData.resize(17);
  CEngineAnimationImpl many17;
  const std::vector<uint8_t> bytes = Write(OneTrackFile(slots, {chunk}));
  ASSERT_NE(many17.Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size())), nullptr);
  const TrackRequest t{Hash("t"), 1};
  const PropertyRequest p15{Hash("p15"), 0, 0};
  const PropertyRequest p16{Hash("p16"), 0, 0};
  // The type of p15 has index 15, the last that fits, and that of p16 has 16. The limit applies to
  // the types a plan asks for, so a stream with too many types still serves the earlier ones.
  EXPECT_NE(many17.GetPlanSize(kTestDataSet, Hash("clip"), 1, &t, &p15), 0u);
  EXPECT_EQ(many17.GetPlanSize(kTestDataSet, Hash("clip"), 1, &t, &p16), 0u);
  // No room in the caller's block.
  PlanBlock tiny(sizeof(TrackEvaluationPlan));
  // Put back to an offset that fits, so the refusal comes from the block, which has room for the
  // plan's fixed part and nothing after it.
  property.outputOffset = 0;
  EXPECT_EQ(impl.BuildPlan(id, Hash("walk"), 1, &track, &property, tiny.Allocator()), nullptr);
}

// The bind clip comes first: a property the clip lacks comes from it; without a bind clip the
// clip's own stream is the second one, so such a property is not found.
TEST_F(AnixData, BindClipServesAsTheSecondStream) {
  auto constant = [](float value) {
    AnixChunkDesc c;
    c.start = 0;
    c.end = 1000;
    c.slotData = {tools::EncodeF32(value)};
    return c;
  };
  for (const char* first : {"bind", "idle"}) {
    SCOPED_TRACE(first);
    CEngineAnimationImpl fresh;
    tools::AnixFileDesc desc;
    desc.dataSetId = kTestDataSet;
    desc.clips = {{first, {{{"root", {{"Scale", "USFT"}}}}, {constant(7.0f)}, std::nullopt}},
                  {"run", {{{"root", {{"Pos", "USFT"}}}}, {constant(1.0f)}, std::nullopt}}};
    const std::vector<uint8_t> bytes = Write(desc);
    ASSERT_NE(fresh.Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size())), nullptr);
    const TrackRequest track{Hash("root"), 2};
    const PropertyRequest wanted[] = {{Hash("Pos"), 0, 0}, {Hash("Scale"), 0, 4}};
    PlanBlock planBlock;
    TrackEvaluationPlan* plan = fresh.BuildPlan(kTestDataSet, Hash("run"), 1, &track, wanted, planBlock.Allocator());
    ASSERT_NE(plan, nullptr);
    // Neither clip holds -1, so it marks an output that was not written: Scale becomes 7 when the
    // first clip is named bind and stays -1 when it is named idle. The missing property does not
    // refuse the plan.
    float out[2] = {-1.0f, -1.0f};
    fresh.EvaluateRange(plan, 0, 0, nullptr, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], std::string(first) == "bind" ? 7.0f : -1.0f);
    fresh.ReleasePlan(plan);
  }
}

TEST_F(AnixData, NodeMaskSkipsTheTracksWhoseByteIsZero) {
  ASSERT_NE(Accept(Write(tools::SampleAnixFile())), nullptr);
  TrackEvaluationPlan* plan =
      Plan("walk", {{"light", "Tint"}, {"light", "Count"}}, tools::SampleAnixFile().dataSetId);
  ASSERT_NE(plan, nullptr);
  uint32_t out[8] = {};
  // One byte per requesting track, not per name: both requests are for light, yet the first is
  // skipped and the second evaluated. The skipped output keeps its initial 0, while Count writes 7
  // at byte 16, which is out[4].
  const uint8_t mask[] = {0, 1};
  impl.EvaluateRange(plan, 0, 0, mask, out);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[4], 7u);
}

// Refused blocks are freed (the sanitizer's leak check sees to that) and register nothing.
TEST_F(AnixData, RefusedBlocksLeaveNothing) {
  tools::AnixFileDesc old = tools::SampleAnixFile();
  old.storedVersion = 29;
  tools::AnixFileDesc reversed = tools::SampleAnixFile();
  reversed.storedMagic = TrackTypeCode("XINA");
  for (const tools::AnixFileDesc& desc : {old, reversed}) {
    const char* why = nullptr;
    const std::vector<uint8_t> bytes = Write(desc);
    EXPECT_EQ(impl.Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size()), &why), nullptr);
    EXPECT_NE(why, nullptr);
  }
  EXPECT_EQ(impl.Table().EntryCount(), 0u);
  // Every cut of a valid file: refused, nothing read past the block.
  const std::vector<uint8_t> bytes = Write(tools::SampleAnixFile());
  for (size_t size = 0; size < bytes.size(); ++size) {
    // The allocation is exactly as long as the cut, so a read past the cut leaves the block and a
    // sanitizer can report it. A cut of 0 still gets one byte, to have a block to pass. Accept
    // frees what it refuses, so the loop must not.
    auto* cut = static_cast<uint8_t*>(MemAlloc(size == 0 ? 1 : size));
    std::memcpy(cut, bytes.data(), size);
    EXPECT_EQ(impl.Table().Accept(cut, static_cast<uint32_t>(size)), nullptr) << size;
  }
  EXPECT_EQ(impl.Table().EntryCount(), 0u);
}

}  // namespace
}  // namespace qv::test
