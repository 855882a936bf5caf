// Every type code's evaluator through a plan: one row per case, the slot's stored data, the time,
// and the value expected, worked out from the stored forms by hand.
#include <cmath>
#include <functional>

#include "engine/animation/engineanim/TrackEvaluators.h"
#include "tests/animation/engineanim/AnixTestSupport.h"

namespace qv::test {
namespace {

using tools::AnixChunkDesc;
using tools::AnixKeyBlockDesc;
using tools::Packed6;

// One unit of a packed rotation component. Since 32767 x 32769 = 2^30 - 1, the largest int16 comes
// out just short of 1.
constexpr float kRotationStep = 32769.0f / 1073741824.0f;  // 32769 / 2^30

// Raw output that a row reads back as whatever type its evaluator writes. Each reader takes its
// value from offset 0, and nothing checks that the type fits the type code: the row has to pick
// the right one.
struct Out {
  uint8_t bytes[32];
  // Copying the bytes out keeps the read well defined, where a cast pointer would break the
  // aliasing rules and might be misaligned.
  Vec3 AsVec3() const {
    Vec3 v;
    std::memcpy(&v, bytes, sizeof(v));
    return v;
  }
  Quaternion AsQuat() const {
    Quaternion q;
    std::memcpy(&q, bytes, sizeof(q));
    return q;
  }
  uint32_t AsU32() const {
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
  }
  float AsF32() const {
    float v;
    std::memcpy(&v, bytes, 4);
    return v;
  }
};

void ExpectVec3(const Vec3& got, float x, float y, float z) {
  EXPECT_NEAR(got.x, x, 1e-4f);
  EXPECT_NEAR(got.y, y, 1e-4f);
  EXPECT_NEAR(got.z, z, 1e-4f);
}

// Compares component by component, so a quaternion and its negation count as different although
// they turn alike. The tolerance of 1e-4 is wider than one packed rotation step (about 0.00003)
// but narrower than 0.000691, so a small component decoded as 0 still fails.
void ExpectQuat(const Quaternion& got, float x, float y, float z, float w) {
  EXPECT_NEAR(got.x, x, 1e-4f);
  EXPECT_NEAR(got.y, y, 1e-4f);
  EXPECT_NEAR(got.z, z, 1e-4f);
  EXPECT_NEAR(got.w, w, 1e-4f);
}

// A key block with times 0 and 1000 (and the given packed values and vectors).
AnixKeyBlockDesc Keys01(std::vector<Packed6> packed = {}, std::vector<Vec3> vectors = {}) {
  // The packed values and vectors are what the constant types pick from by the index in their slot
  // byte; the CATR, CART and UATR rows leave both empty and bring their values in the slot.
  return AnixKeyBlockDesc{{0, 1000}, std::move(packed), std::move(vectors)};
}

// One case of the table. The name serves only as the trace text of a failure.
struct EvaluatorRow {
  const char* name;
  const char* type;
  // Empty for the types whose slot holds everything they need: a plain constant, or their own key
  // times and values.
  std::optional<AnixKeyBlockDesc> keyBlock;
  std::vector<uint8_t> slot;
  uint32_t time;
  std::function<void(const Out&)> check;
};

// Sine and cosine of 45 degrees. A quaternion holds the half angle, so {0, 0, kH, kH} is a quarter
// turn about z.
const float kH = 0.70710677f;
// Sine and cosine of 22.5 degrees, the half angle of a 45 degree turn: what a slerp gives half-way
// from no rotation to a quarter turn.
const float kSin225 = 0.38268343f;
const float kCos225 = 0.92387953f;
// The 6-byte packed rotation step that gives kH about z.
const int16_t kQuarterZ = static_cast<int16_t>(std::lround(kH / kRotationStep));

// Builds the whole table anew on each call. The tests pick rows by index, so the contents and
// their order must be the same every time.
std::vector<EvaluatorRow> Rows() {
  using namespace tools;
  // In the indexed rows each key is a pair of value index and weight byte, 255 standing for 1.
  // Packed translations count in steps of 0.05: {20, 40, -60} is (1, 2, -3), and at weight 0.5
  // from zero it gives (0.5, 1, -1.5). The halfway colour, low byte first: 0 + 127 = 0x7F, 255 -
  // 127 = 0x80, 10 + 5 = 0x0F, 200 - 50 = 0x96. The UAIN row: -10 + 40 x 0.13 = -4.8, cut to -4
  // where rounding down would give -5.
  return {
      {"CATR halfway between two values", "CATR", Keys01(), EncodeIndexedPacked({{0, 0}, {0, 255}}, {Packed6{0, 0, 0}, Packed6{20, 40, -60}}),
       500, [](const Out& o) { ExpectVec3(o.AsVec3(), 0.5f, 1.0f, -1.5f); }},
      // The last keys sit on value 1 at weight 0, the last value stored: its "next" value is
      // not there, and the last one is read in its place.
      {"CATR at the last value stays on it", "CATR", AnixKeyBlockDesc{{0, 500, 1000}, {}, {}},
       EncodeIndexedPacked({{0, 0}, {1, 0}, {1, 0}}, {Packed6{0, 0, 0}, Packed6{20, 40, -60}}), 1000,
       [](const Out& o) { ExpectVec3(o.AsVec3(), 1.0f, 2.0f, -3.0f); }},
      {"CATR weight runs to 1 when the next key has another index", "CATR", Keys01(),
       EncodeIndexedPacked({{0, 0}, {1, 0}}, {Packed6{0, 0, 0}, Packed6{20, 0, 0}, Packed6{0, 0, 0}}), 250,
       [](const Out& o) { ExpectVec3(o.AsVec3(), 0.25f, 0.0f, 0.0f); }},
      {"CART slerps half a quarter turn", "CART", Keys01(),
       EncodeIndexedPacked({{0, 0}, {0, 255}}, {Packed6{0, 0, 0}, Packed6{0, 0, kQuarterZ}}), 500,
       [](const Out& o) { ExpectQuat(o.AsQuat(), 0, 0, kSin225, kCos225); }},
      {"UATR raw vectors", "UATR", Keys01(), EncodeIndexedVectors({{0, 0}, {1, 0}}, {Vec3{0, 0, 0}, Vec3{4, 8, 12}}), 250,
       [](const Out& o) { ExpectVec3(o.AsVec3(), 1, 2, 3); }},
      {"CSTR packed constant", "CSTR", Keys01({Packed6{10, 20, 30}, Packed6{40, 60, 80}}), EncodeByte(1), 0,
       [](const Out& o) { ExpectVec3(o.AsVec3(), 2, 3, 4); }},
      {"CSRT packed constant rotation", "CSRT", Keys01({Packed6{0, 0, kQuarterZ}}), EncodeByte(0), 0,
       [](const Out& o) {
         // The stored integer is 23170, which decodes to about 0.707114 and not exactly kH, so the
         // expected value starts from the rounded one.
         const float z = kQuarterZ * kRotationStep;
         // The packed form stores no w; it is the non-negative root that makes the length 1.
         ExpectQuat(o.AsQuat(), 0, 0, z, std::sqrt(1 - z * z));
       }},
      // x, y and z each near 1: 1 - x² - y² - z² is negative, and w is 0 rather than NaN.
      {"CSRT over-long rotation gives w 0", "CSRT", Keys01({Packed6{32767, 32767, 32767}}), EncodeByte(0), 0,
       [](const Out& o) { EXPECT_EQ(o.AsQuat().w, 0.0f); }},
      {"USTR 12-byte constant", "USTR", Keys01({}, {Vec3{1, 2, 3}, Vec3{4, 5, 6}}), EncodeByte(1), 0,
       [](const Out& o) { ExpectVec3(o.AsVec3(), 4, 5, 6); }},
      {"USCO", "USCO", std::nullopt, EncodeU32(0xFF8800FFu), 0, [](const Out& o) { EXPECT_EQ(o.AsU32(), 0xFF8800FFu); }},
      {"USIN", "USIN", std::nullopt, EncodeU32(7), 0, [](const Out& o) { EXPECT_EQ(o.AsU32(), 7u); }},
      {"UASI", "UASI", std::nullopt, EncodeU32(0x80000001u), 0, [](const Out& o) { EXPECT_EQ(o.AsU32(), 0x80000001u); }},
      // Bytes (0, 255, 10, 200) to (255, 0, 20, 100). At f = 0.5 the fraction is 256/512; each
      // difference x 256 / 512 truncates toward zero.
      {"UACO halfway", "UACO", std::nullopt, EncodeKeyedU32({0, 1000}, {0xC80AFF00u, 0x641400FFu}), 500,
       [](const Out& o) { EXPECT_EQ(o.AsU32(), 0x960F807Fu); }},
      // f = 0.999: trunc(511.488 + 0.5) = 511.
      {"UACO near the end", "UACO", std::nullopt, EncodeKeyedU32({0, 1000}, {0xC80AFF00u, 0x641400FFu}), 999,
       [](const Out& o) { EXPECT_EQ(o.AsU32(), 0x651301FEu); }},
      // f = 0.001: trunc(0.512 + 0.5) = 1, and 1/512 of each difference truncates to 0.
      {"UACO near the start", "UACO", std::nullopt, EncodeKeyedU32({0, 1000}, {0xC80AFF00u, 0x641400FFu}), 1,
       [](const Out& o) { EXPECT_EQ(o.AsU32(), 0xC80AFF00u); }},
      {"USFT", "USFT", std::nullopt, EncodeF32(2.5f), 0, [](const Out& o) { EXPECT_EQ(o.AsF32(), 2.5f); }},
      {"UAFT linear", "UAFT", std::nullopt, EncodeKeyedF32({0, 1000}, {0.0f, 1.0f}), 250,
       [](const Out& o) { EXPECT_NEAR(o.AsF32(), 0.25f, 1e-6f); }},
      {"USBT set", "USBT", std::nullopt, EncodeByte(7), 0, [](const Out& o) { EXPECT_EQ(o.bytes[0], 1); }},
      {"USBT clear", "USBT", std::nullopt, EncodeByte(0), 0, [](const Out& o) { EXPECT_EQ(o.bytes[0], 0); }},
      {"UABT 100 to 200 at 0.2 is 120: false", "UABT", std::nullopt, EncodeKeyedBytes({0, 1000}, {100, 200}), 200,
       [](const Out& o) { EXPECT_EQ(o.bytes[0], 0); }},
      {"UABT 100 to 200 at 0.3 is 130: true", "UABT", std::nullopt, EncodeKeyedBytes({0, 1000}, {100, 200}), 300,
       [](const Out& o) { EXPECT_EQ(o.bytes[0], 1); }},
      {"UAIN truncates toward zero", "UAIN", std::nullopt,
       EncodeKeyedU32({0, 1000}, {static_cast<uint32_t>(-10), 30}), 130,
       [](const Out& o) { EXPECT_EQ(static_cast<int32_t>(o.AsU32()), -4); }},
      {"UASC writes nothing", "UASC", std::nullopt, {}, 0, [](const Out& o) { EXPECT_EQ(o.AsU32(), 0xABABABABu); }},
      {"UAQT slerp", "UAQT", std::nullopt, EncodeKeyedQuats({0, 1000}, {Quaternion{0, 0, 0, 1}, Quaternion{0, 0, kH, kH}}),
       500, [](const Out& o) { ExpectQuat(o.AsQuat(), 0, 0, kSin225, kCos225); }},
      {"UAVT linear", "UAVT", std::nullopt, EncodeKeyedVectors({0, 1000}, {Vec3{0, 0, 0}, Vec3{10, 20, 30}}), 100,
       [](const Out& o) { ExpectVec3(o.AsVec3(), 1, 2, 3); }},
      // Keys at 100, 300 (100 + 200) and 600 (300 + 300): at 300 the second key exactly (whose
      // dropped z has nothing left of 1: 0).
      {"CACQ key times are running sums of the deltas", "CACQ", std::nullopt,
       EncodeCACQ(100, {200, 300},
                  {PackRotation32(0, 511, 511, 511), PackRotation32(1, 1023, 511, 1023), PackRotation32(3, 1023, 511, 511)}),
       300, [](const Out& o) { ExpectQuat(o.AsQuat(), 0.7071068f, -0.000691f, 0.0f, 0.7071068f); }},
      {"CACQ past the last key holds it", "CACQ", std::nullopt,
       EncodeCACQ(100, {200, 300},
                  {PackRotation32(0, 511, 511, 511), PackRotation32(1, 1023, 511, 1023), PackRotation32(3, 1023, 511, 511)}),
       5000, [](const Out& o) { ExpectQuat(o.AsQuat(), 0.7071061f, 0.7071068f, -0.000691f, -0.000691f); }},
  };
}

// The parameter is an index into Rows().
class EvaluatorTable : public ::testing::TestWithParam<size_t> {};

// Takes a row the whole way: written as a one-track file, accepted into a table, planned for its
// single property and evaluated at one time. The table and plan are local, so no row depends on
// another.
TEST_P(EvaluatorTable, ValueAtTime) {
  // A copy, because the vector Rows() returns is gone at the end of this statement and a reference
  // into it would dangle.
  const EvaluatorRow row = Rows()[GetParam()];
  SCOPED_TRACE(row.name);
  AnixChunkDesc chunk;
  chunk.start = 0;
  // Later than any time in the table, so the row at 5000 runs past its last key while still inside
  // the chunk.
  chunk.end = 100000;
  chunk.keyBlock = row.keyBlock;
  chunk.slotData = {row.slot};
  CEngineAnimationImpl impl;
  const std::vector<uint8_t> bytes = Write(OneTrackFile({{"p", row.type}}, {chunk}));
  ASSERT_NE(impl.Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size())), nullptr);
  const TrackRequest track{ComputeNameHash("t"), 1};
  const PropertyRequest property{ComputeNameHash("p"), 0, 0};
  // Supplies the plan's memory, so it has to outlive the plan.
  PlanBlock block;
  TrackEvaluationPlan* plan = impl.BuildPlan(kTestDataSet, ComputeNameHash("clip"), 1, &track, &property, block.Allocator());
  ASSERT_NE(plan, nullptr);
  Out out;
  // The fill shows what was written: the UASC row expects it intact, and the "USBT clear" row can
  // only read 0 if the evaluator stored it.
  std::memset(out.bytes, 0xAB, sizeof(out.bytes));
  // Start and end are the same, so the range is a single moment. The result must be 0 for every
  // row, the one that writes nothing included.
  EXPECT_EQ(impl.EvaluateRange(plan, row.time, row.time, nullptr, out.bytes), 0);
  row.check(out);
  // Released by hand while impl and block both still exist; block, declared last, is destroyed
  // before impl.
  impl.ReleasePlan(plan);
}

// The range excludes its end, so the indices run from 0 to size - 1 and a new row is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P(TypeCodes, EvaluatorTable, ::testing::Range<size_t>(0, Rows().size()));

// The packed 32-bit rotation with each component dropped: the three stored in x, y, z, w order.
TEST(PackedRotation32, EachDroppedComponentIsRebuilt) {
  // Ten bits spread evenly over -0.7071 to 0.7071: 0 is the low end and 1023 the high end.
  const float big = 1023 / 1023.0f * 1.41421356f - 0.70710677f;    // 0.7071068
  // The middle of the range is 511.5, so no stored value decodes to exactly 0; 511 lands half a
  // step below it.
  const float small = 511 / 1023.0f * 1.41421356f - 0.70710677f;   // -0.000691
  // The dropped component follows from unit length: 1 - 0.5 - 2 x 0.00000048 leaves a root of
  // about 0.7071061.
  const float rebuilt = std::sqrt(1 - big * big - 2 * small * small);
  struct Row {
    uint32_t dropped;
    Quaternion expected;
  };
  // The dropped index counts back from w: 0 is w, 1 is z, 2 is y and 3 is x. The stored three fill
  // the other places in order, so big lands in x until x itself is dropped and then moves to y.
  const Row rows[] = {
      {0, {big, small, small, rebuilt}},
      {1, {big, small, rebuilt, small}},
      {2, {big, rebuilt, small, small}},
      {3, {rebuilt, big, small, small}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dropped);
    // The stored values stay the same in each row; only the dropped index changes, and with it
    // where they land.
    ExpectQuat(DecodePackedRotation32(tools::PackRotation32(row.dropped, 1023, 511, 511)), row.expected.x,
               row.expected.y, row.expected.z, row.expected.w);
  }
  // All three at their largest: the radicand is negative and the dropped one is 0.
  EXPECT_EQ(DecodePackedRotation32(tools::PackRotation32(0, 1023, 1023, 1023)).w, 0.0f);
}

}  // namespace
}  // namespace qv::test
