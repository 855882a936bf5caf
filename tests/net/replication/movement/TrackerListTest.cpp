// Golden bit layouts of the animation tracker list, written by the server and read by the client.
#include <gtest/gtest.h>

#include <vector>

#include "engine/net/replication/movement/ObjectUpdates.h"
#include "tests/net/replication/movement/BitText.h"

namespace qv {
namespace {

using test::BitsOf;
using test::BitText;
using test::ReaderOf;

TrackerState Main(uint32_t timeMs = 0) {
  TrackerState t;
  t.id = kMainTrackerId;
  t.animation = 0xA1B2C3D4;
  t.animationResolved = true;
  t.flags = kTrackerFlagLooping | kTrackerFlagPlaying;
  t.timeMs = timeMs;
  return t;
}

TrackerState Other(uint8_t id, uint8_t slot) {
  TrackerState t;
  t.id = id;
  t.animation = 42;
  t.animationResolved = true;
  t.flags = kTrackerFlagPlaying | kTrackerFlagNoRestartBlend;
  t.timeMs = 100;
  t.blendSlot = slot;
  return t;
}

std::string Written(const std::vector<TrackerState>& trackers) {
  CMessageWriter writer;
  WriteTrackerList(trackers, writer);
  return BitsOf(writer);
}

// Reads the bits back, checks nothing is left over and that re-encoding gives the same bits.
std::vector<TrackerRecord> ReadBack(const std::string& bits) {
  CMessageReader reader = ReaderOf(bits);
  std::vector<TrackerRecord> records;
  EXPECT_EQ(ReadTrackerList(reader, records), MovementReadStatus::Ok);
  EXPECT_EQ(reader.GetBitsLeft(), 0u);
  CMessageWriter again;
  EncodeTrackerList(records, again);
  EXPECT_EQ(BitsOf(again), bits);
  return records;
}

TEST(TrackerList, MainTrackerLayout) {
  // more, restart blend, form, id, looping, playing, width code 1, time, rate absent, weight absent, end.
  const std::string expected = BitText()
                                   .Put(1, 1)
                                   .Put(1, 1)
                                   .Put(1, 1)
                                   .Put(0xA1B2C3D4, 32)
                                   .Put(1, 1)
                                   .Put(1, 1)
                                   .Put(1, 2)
                                   .Put(500, 10)
                                   .Put(0, 1)
                                   .Put(0, 1)
                                   .Put(0, 1)
                                   .Str();
  EXPECT_EQ(Written({Main(500)}), expected);
  const std::vector<TrackerRecord> records = ReadBack(expected);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, kMainTrackerId);
  EXPECT_TRUE(records[0].looping);
  EXPECT_TRUE(records[0].playing);
  EXPECT_TRUE(records[0].restartBlend);
  EXPECT_EQ(records[0].timeMs, 500u);
  EXPECT_EQ(records[0].rate, 1.0f);
  EXPECT_EQ(records[0].weight, 1.0f);
}

TEST(TrackerList, TimeWidthCodes) {
  struct Case {
    uint32_t timeMs;
    uint8_t code;
    uint32_t bits;
  };
  const Case cases[] = {{0, 0, 4},     {15, 0, 4},     {16, 1, 10},    {1023, 1, 10},
                        {1024, 2, 16}, {65535, 2, 16}, {65536, 3, 24}, {0xFFFFFF, 3, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeMs);
    const std::string bits = Written({Main(c.timeMs)});
    // more + restart + form + 32 + looping + playing = 37 bits before the code.
    EXPECT_EQ(bits.substr(37, 2), BitText().Put(c.code, 2).Str());
    EXPECT_EQ(bits.substr(39, c.bits), BitText().Put(c.timeMs, c.bits).Str());
    EXPECT_EQ(bits.size(), 39 + c.bits + 3);
    EXPECT_EQ(ReadBack(bits)[0].timeMs, c.timeMs);
  }
}

// Tracker ids are 8 bits, so no model instance holds more than 256 trackers: a longer list is
// refused as soon as its 257th tracker begins, before anything of it is decoded or kept.
TEST(TrackerList, ListsLongerThanAnInstanceCanHoldAreRefused) {
  for (const uint32_t count : {kMaxTrackerRecords, kMaxTrackerRecords + 1}) {
    SCOPED_TRACE(count);
    std::vector<TrackerRecord> list(count);
    for (uint32_t i = 1; i < count; ++i) list[i].id = static_cast<uint8_t>(i - 1);
    CMessageWriter writer;
    EncodeTrackerList(list, writer);
    CMessageReader reader(writer);
    std::vector<TrackerRecord> read;
    EXPECT_EQ(ReadTrackerList(reader, read),
              count <= kMaxTrackerRecords ? MovementReadStatus::Ok : MovementReadStatus::TooManyTrackers);
  }
}

TEST(TrackerList, TimeEdgeValues) {
  // Past 24 bits the time is held at the widest value instead of wrapping to a small one.
  EXPECT_EQ(ReadBack(Written({Main(0x1000000)}))[0].timeMs, kMaxTrackerTimeMs);
  // Without animation information the time goes as 0 in 4 bits.
  TrackerState noInfo = Main(5000);
  noInfo.hasAnimationInfo = false;
  const std::vector<TrackerRecord> r = ReadBack(Written({noInfo}));
  EXPECT_EQ(r[0].timeWidthCode, 0);
  EXPECT_EQ(r[0].timeMs, 0u);
}

TEST(TrackerList, BlendSlotsAndIds) {
  // The main tracker carries no id; the others their id, then 3-bit slots below 8, 8-bit ones above.
  const std::string main = Written({Main()});
  const std::string mainBody = main.substr(0, main.size() - 1);
  auto second = [](uint8_t slotBitValue, uint32_t slotBits, uint8_t slot) {
    return BitText()
        .Put(1, 1)
        .Put(0, 1)
        .Put(1, 1)
        .Put(42, 32)
        .Put(0, 1)
        .Put(1, 1)
        .Put(1, 2)
        .Put(100, 10)
        .Put(3, 8)
        .Put(slotBitValue, 1)
        .Put(slot, slotBits)
        .Put(0, 1)
        .Put(0, 1)
        .Str();
  };
  struct Case {
    uint8_t slot;
    std::string tail;
  };
  const Case cases[] = {{0, second(0, 3, 0)},
                        {7, second(0, 3, 7)},
                        {8, second(1, 8, 8)},
                        {9, second(1, 8, 9)},
                        {255, second(1, 8, 255)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.slot));
    const std::string bits = Written({Main(), Other(3, c.slot)});
    EXPECT_EQ(bits, mainBody + c.tail + "0");
    const std::vector<TrackerRecord> r = ReadBack(bits);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].id, 3);
    EXPECT_EQ(r[1].blendSlot, c.slot);
    EXPECT_FALSE(r[1].restartBlend);
    EXPECT_FALSE(r[1].looping);
  }
}

TEST(TrackerList, RateAndWeightOnlyWhenNotOne) {
  TrackerState t = Main();
  t.rate = 1.0f;
  t.weight = 0.25f;
  std::string bits = Written({t});
  EXPECT_EQ(bits.substr(bits.size() - 35), BitText().Put(0, 1).Put(1, 1).Float(0.25f).Put(0, 1).Str());
  std::vector<TrackerRecord> r = ReadBack(bits);
  EXPECT_FALSE(r[0].hasRate);
  EXPECT_EQ(r[0].weight, 0.25f);

  t.rate = 2.5f;
  t.weight = 1.0f;
  bits = Written({t});
  EXPECT_EQ(bits.substr(bits.size() - 35), BitText().Put(1, 1).Float(2.5f).Put(0, 1).Put(0, 1).Str());
  r = ReadBack(bits);
  EXPECT_EQ(r[0].rate, 2.5f);
  EXPECT_FALSE(r[0].hasWeight);
}

TEST(TrackerList, MainTrackerEndsTheList) {
  TrackerState unresolved = Main();
  unresolved.animationResolved = false;
  TrackerState hidden = Main();
  hidden.flags |= kTrackerFlagNotSent;
  // A main tracker that is not sent ends the list before anything else.
  EXPECT_EQ(Written({unresolved, Other(3, 1)}), "0");
  EXPECT_EQ(Written({hidden, Other(3, 1)}), "0");
  // Without a main tracker the reader would take another for it: nothing is sent.
  EXPECT_EQ(Written({Other(3, 1)}), "0");
  EXPECT_EQ(Written({}), "0");

  // The main tracker leads wherever the instance keeps it; skipped others leave no trace.
  TrackerState skipped = Other(4, 2);
  skipped.flags |= kTrackerFlagNotSent;
  const std::vector<TrackerRecord> r = ReadBack(Written({Other(3, 1), skipped, Main(7), Other(5, 9)}));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].id, kMainTrackerId);
  EXPECT_EQ(r[0].timeMs, 7u);
  EXPECT_EQ(r[1].id, 3);
  EXPECT_EQ(r[2].id, 5);
}

TEST(TrackerList, ImpliedLoopingForm) {
  // Form 0 sends no looping bit and means looping.
  const std::string bits = BitText()
                               .Put(1, 1)
                               .Put(1, 1)
                               .Put(0, 1)
                               .Put(77, 32)
                               .Put(1, 1)
                               .Put(0, 2)
                               .Put(3, 4)
                               .Put(0, 1)
                               .Put(0, 1)
                               .Put(0, 1)
                               .Str();
  const std::vector<TrackerRecord> r = ReadBack(bits);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0].explicitLooping);
  EXPECT_TRUE(r[0].looping);
  EXPECT_TRUE(r[0].playing);
  EXPECT_EQ(r[0].animation, 77u);
  EXPECT_EQ(r[0].timeMs, 3u);
}

}  // namespace
}  // namespace qv
