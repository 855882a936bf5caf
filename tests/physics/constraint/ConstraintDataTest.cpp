/*
 * Checks how constraint data is filled in by the three ways of making it: the Make functions, a
 * whole stream record, and ReadConstraintData with the type and pivots handed in. Each ends in a
 * ConstraintParams, where lengths are in kit units, 100 engine units to one. The Make functions
 * clamp and order several of their arguments, while the reader keeps most values raw but returns
 * null for a record it cannot use. No simulation is made here, so only the stored numbers are
 * judged.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

#include "tests/physics/constraint/ConstraintTestSupport.h"

namespace qv {
namespace {

using test::ConstraintRecord;
using test::DataPtr;

// Pivots are divided by 100, so {100, 0, -50} becomes (1, 0, -0.5). The rest length is scaled the
// same way, 250 to 2.5, and a negative one becomes 0.
TEST(ConstraintData, CreationScalesPivotsAndClampsPerKind) {
  const Vec3 x{1, 0, 0}, y{0, 1, 0};
  DataPtr spring(MakeStiffSpringConstraint({100, 0, -50}, {0, 200, 0}, -5));
  EXPECT_FLOAT_EQ(spring->Params().restLength, 0.0f);
  EXPECT_EQ(spring->Params().pivotA, btVector3(1, 0, -0.5f));
  EXPECT_EQ(spring->Params().pivotB, btVector3(0, 2, 0));
  DataPtr longSpring(MakeStiffSpringConstraint({}, {}, 250));
  EXPECT_FLOAT_EQ(longSpring->Params().restLength, 2.5f);

  // Two limits in engine units, in either order, and the range in kit units they should give.
  struct Travel {
    float limit1, limit2, minimum, maximum;
  };
  // The range is ordered and stretched to include 0, the starting position: 10 and -20 give -0.2
  // to 0.1, 5 and 8 give 0 to 0.08, and -3 and -7 give -0.07 to 0.
  for (const Travel& c : {Travel{10, -20, -0.2f, 0.1f}, Travel{5, 8, 0, 0.08f}, Travel{-3, -7, -0.07f, 0}}) {
    SCOPED_TRACE(testing::Message() << c.limit1 << ", " << c.limit2);
    DataPtr wheel(MakeWheelConstraint({}, {}, x, y, y, c.limit1, c.limit2, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(wheel->Params().minimum, c.minimum);
    EXPECT_FLOAT_EQ(wheel->Params().maximum, c.maximum);
    DataPtr slider(MakePrismaticConstraint({}, {}, x, x, y, y, c.limit1, c.limit2, 1));
    EXPECT_FLOAT_EQ(slider->Params().minimum, c.minimum);
    EXPECT_FLOAT_EQ(slider->Params().maximum, c.maximum);
  }

  // Strength and damping are held to 0..1, so 1.5 becomes 1 and -0.5 becomes 0.
  DataPtr wheel(MakeWheelConstraint({}, {}, x, y, y, 0, 0, 1.5f, -0.5f));
  EXPECT_FLOAT_EQ(wheel->Params().strength, 1.0f);
  EXPECT_FLOAT_EQ(wheel->Params().damping, 0.0f);
  // A slider's negative friction becomes 0, while the ragdoll below ends at 0.001 even when given
  // 0.
  DataPtr slider(MakePrismaticConstraint({}, {}, x, x, y, y, 0, 0, -4));
  EXPECT_FLOAT_EQ(slider->Params().maxFriction, 0.0f);
  DataPtr ragdoll(MakeRagdollConstraint({}, {}, x, x, y, y, 0.5f, 0.3f, -0.2f, -0.1f, 0.4f, 0));
  EXPECT_FLOAT_EQ(ragdoll->Params().maxFriction, 0.001f);
  // The cone comes out symmetric, -0.5 to 0.5; the 0.3 shows up at neither end.
  EXPECT_FLOAT_EQ(ragdoll->Params().coneLow, -0.5f);
  EXPECT_FLOAT_EQ(ragdoll->Params().coneHigh, 0.5f);
  DataPtr hinge(MakeLimitedHingeConstraint({}, {}, x, x, y, y, -2, 3, -1));
  EXPECT_FLOAT_EQ(hinge->Params().minimum, -2.0f);  // angles and friction are stored as given
  EXPECT_FLOAT_EQ(hinge->Params().maximum, 3.0f);
  EXPECT_FLOAT_EQ(hinge->Params().maxFriction, -1.0f);
}

TEST(ConstraintStream, ReadsEachKindWithItsOwnConventions) {
  const Vec3 pa{100, 0, 0}, pb{0, -300, 0};
  // None of these axes has length 1, so a reader that forgot to normalize would be caught: {0, 3,
  // 4} has length 5 and must come out as (0, 0.6, 0.8).
  const Vec3 ax{2, 0, 0}, ay{0, 0, 5}, az{0, 3, 4};

  DataPtr ball(ConstraintRecord(0).V(pa).V(pb).Read());
  ASSERT_TRUE(ball);
  EXPECT_EQ(ball->Params().kind, ConstraintKind::kBallAndSocket);
  EXPECT_EQ(ball->Params().pivotA, btVector3(1, 0, 0));
  EXPECT_EQ(ball->Params().pivotB, btVector3(0, -3, 0));

  // The Make function would divide this length by 100 and raise it to 0; the reader stores the -5
  // as it stands.
  DataPtr spring(ConstraintRecord(1).V(pa).V(pb).F32(-5).Read());  // kit units, not clamped
  ASSERT_TRUE(spring);
  EXPECT_FLOAT_EQ(spring->Params().restLength, -5.0f);

  DataPtr hinge(ConstraintRecord(2).V(pa).V(pb).V(ax).V(az).Read());
  ASSERT_TRUE(hinge);
  EXPECT_EQ(hinge->Params().axisA, btVector3(1, 0, 0));
  EXPECT_NEAR(hinge->Params().axisB.y(), 0.6f, 1e-6f);
  EXPECT_NEAR(hinge->Params().axisB.z(), 0.8f, 1e-6f);

  // Both axes come before both perpendiculars. Friction leads the numbers, so 7, -1, 2 means
  // friction 7 and limits -1 to 2; in the slider record below it comes last.
  DataPtr limited(ConstraintRecord(3).V(pa).V(pb).V(ax).V(ax).V(ay).V(ay).Floats({7, -1, 2}).Read());
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->Params().perpendicularB, btVector3(0, 0, 1));
  EXPECT_FLOAT_EQ(limited->Params().maxFriction, 7);
  EXPECT_FLOAT_EQ(limited->Params().minimum, -1);
  EXPECT_FLOAT_EQ(limited->Params().maximum, 2);

  // plane A, plane B, twist A, twist B; c1 c2 p1 p2 t1 t2 friction
  DataPtr ragdoll(
      ConstraintRecord(4).V(pa).V(pb).V(ay).V(ay).V(ax).V(ax).Floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0}).Read());
  ASSERT_TRUE(ragdoll);
  const ConstraintParams& r = ragdoll->Params();
  // The plane vectors come first in the record but end up as the perpendiculars; the twist vectors
  // become the axes.
  EXPECT_EQ(r.axisA, btVector3(1, 0, 0));
  EXPECT_EQ(r.perpendicularA, btVector3(0, 0, 1));
  // Each angle pair is stored as two magnitudes and the first is negated, so 0.1 and 0.2 give -0.1
  // to 0.2. Angles are not scaled.
  EXPECT_FLOAT_EQ(r.coneLow, -0.1f);
  EXPECT_FLOAT_EQ(r.coneHigh, 0.2f);
  EXPECT_FLOAT_EQ(r.planeLow, -0.3f);
  EXPECT_FLOAT_EQ(r.planeHigh, 0.4f);
  EXPECT_FLOAT_EQ(r.twistLow, -0.5f);
  EXPECT_FLOAT_EQ(r.twistHigh, 0.6f);
  // The lower bound on ragdoll friction holds for streams too.
  EXPECT_FLOAT_EQ(r.maxFriction, 0.001f);

  DataPtr wheel(ConstraintRecord(5).V(pa).V(pb).V(ax).V(ay).V(ay).Floats({20, -10, 3, -2}).Read());
  ASSERT_TRUE(wheel);  // limits scaled but kept in their order; strength and damping unclamped
  // This leaves the minimum above the maximum, where the Make function would have ordered the same
  // limits as -0.1 to 0.2.
  EXPECT_FLOAT_EQ(wheel->Params().minimum, 0.2f);
  EXPECT_FLOAT_EQ(wheel->Params().maximum, -0.1f);
  EXPECT_FLOAT_EQ(wheel->Params().strength, 3);
  EXPECT_FLOAT_EQ(wheel->Params().damping, -2);

  DataPtr slider(ConstraintRecord(6).V(pa).V(pb).V(ax).V(ax).V(ay).V(ay).Floats({-50, 30, 9}).Read());
  // Only the limits are lengths and get divided by 100; the friction of 9 is kept.
  ASSERT_TRUE(slider);
  EXPECT_FLOAT_EQ(slider->Params().minimum, -0.5f);
  EXPECT_FLOAT_EQ(slider->Params().maximum, 0.3f);
  EXPECT_FLOAT_EQ(slider->Params().maxFriction, 9);
}

// A refused record gives null, never partly filled data.
TEST(ConstraintStream, RefusesBadRecords) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec3 x{1, 0, 0};
  struct Case {
    const char* what;
    ConstraintRecord record;
  };
  // The cases cover unknown types, records that end early, values that are not finite, axes
  // without a usable length and figures out of bounds. An axis of 1e-30 is not zero, but its
  // square underflows to 0 in a float. A pivot of 1.01e8 engine units is 1.01e6 kit units, just
  // past the bound of 1e6. The rest length is already in kit units, and being negative it shows
  // that the bound applies to the magnitude.
  const Case cases[] = {
      {"type 7", ConstraintRecord(7).V({}).V({})},
      {"huge type", ConstraintRecord(0xFFFFFFFFu).V({}).V({})},
      {"empty after type", ConstraintRecord(0)},
      {"short pivot", ConstraintRecord(0).V({}).Floats({1, 2})},
      {"short hinge", ConstraintRecord(2).V({}).V({}).V(x)},
      {"NaN pivot", ConstraintRecord(0).V({nan, 0, 0}).V({})},
      {"infinite length", ConstraintRecord(1).V({}).V({}).F32(inf)},
      {"zero axis", ConstraintRecord(2).V({}).V({}).V(x).V({0, 0, 0})},
      {"tiny axis", ConstraintRecord(6).V({}).V({}).V(x).V(x).V({1e-30f, 0, 0}).V(x).Floats({0, 0, 0})},
      {"NaN limit", ConstraintRecord(3).V({}).V({}).V(x).V(x).V(x).V(x).Floats({0, nan, 1})},
      {"infinite ragdoll", ConstraintRecord(4).V({}).V({}).V(x).V(x).V(x).V(x).Floats({0, 0, 0, 0, 0, 0, -inf})},
      {"NaN wheel axis", ConstraintRecord(5).V({}).V({}).V(x).V({nan, 1, 0}).V(x).Floats({0, 0, 0, 0})},
      // Coordinates beyond the bound of every other reader of the layer (1e6 kit units).
      {"pivot beyond any world", ConstraintRecord(0).V({0, -6.9e22f, 0}).V({0, -300, 0})},
      {"pivot B just beyond the bound", ConstraintRecord(2).V({}).V({0, 0, 1.01e8f}).V(x).V(x)},
      {"rest length just beyond the bound", ConstraintRecord(1).V({}).V({}).F32(-1.01e6f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.record.Read(), nullptr);
  }
}

// Model files hold the type and the pivots beside their own fields and hand them to the reader;
// what follows must read exactly as the rest of a whole record does.
TEST(ConstraintStream, TypeAndPivotsHandedInReadAsAWholeRecord) {
  const Vec3 pa{100, -200, 300}, pb{-5, 0, 7};
  const Vec3 x{1, 0, 0}, y{0, 2, 0};
  // Indexed by type below, so the entries must stay in type order with one for each kind. A new
  // kind needs its own entry, or the loop reads past the end.
  const ConstraintRecord records[] = {
      ConstraintRecord(0).V(pa).V(pb),
      ConstraintRecord(1).V(pa).V(pb).F32(-5),
      ConstraintRecord(2).V(pa).V(pb).V(x).V(y),
      ConstraintRecord(3).V(pa).V(pb).V(x).V(x).V(y).V(y).Floats({7, -1, 2}),
      ConstraintRecord(4).V(pa).V(pb).V(y).V(y).V(x).V(x).Floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0}),
      ConstraintRecord(5).V(pa).V(pb).V(x).V(y).V(y).Floats({20, -10, 3, -2}),
      ConstraintRecord(6).V(pa).V(pb).V(x).V(x).V(y).V(y).Floats({-50, 30, 9}),
  };
  // 28 bytes: a 4-byte type, then two pivots of three 4-byte floats.
  constexpr size_t kTypeAndPivots = 4 + 2 * 12;
  for (uint32_t type = 0; type < kConstraintKindCount; ++type) {
    SCOPED_TRACE(type);
    DataPtr whole(records[type].Read());
    ASSERT_TRUE(whole);
    const std::vector<uint8_t>& bytes = records[type].Bytes();
    // For type 0 nothing is left after the pivots, so its stream is empty and the reader must
    // manage without a single byte.
    const std::vector<uint8_t> rest(bytes.begin() + kTypeAndPivots, bytes.end());
    StreamInPtr stream(CreateMemoryStreamIn(rest.data(), static_cast<uint32_t>(rest.size())));
    // The pivots go in as engine units; the comparison below proves that the reader scales them
    // here as well.
    DataPtr handed(ReadConstraintData(*stream, type, pa, pb));
    ASSERT_TRUE(handed);
    const ConstraintParams& w = whole->Params();
    const ConstraintParams& h = handed->Params();
    EXPECT_EQ(h.kind, w.kind);
    for (const auto& [a, b] : {std::pair{h.pivotA, w.pivotA}, std::pair{h.pivotB, w.pivotB},
                                std::pair{h.axisA, w.axisA}, std::pair{h.axisB, w.axisB},
                                std::pair{h.perpendicularA, w.perpendicularA},
                                std::pair{h.perpendicularB, w.perpendicularB}}) {
      EXPECT_EQ(a, b);
    }
    // Both arrays list the fields in the same order, and the index printed on failure finds the
    // field. Fields that a kind does not use are compared too, so they must hold equal defaults on
    // both paths. Equality is exact because the same input should go through the same arithmetic.
    const float handedValues[] = {h.restLength, h.minimum, h.maximum, h.maxFriction, h.strength, h.damping,
                                  h.coneLow, h.coneHigh, h.planeLow, h.planeHigh, h.twistLow, h.twistHigh};
    const float wholeValues[] = {w.restLength, w.minimum, w.maximum, w.maxFriction, w.strength, w.damping,
                                 w.coneLow, w.coneHigh, w.planeLow, w.planeHigh, w.twistLow, w.twistHigh};
    for (size_t i = 0; i < std::size(wholeValues); ++i) EXPECT_EQ(handedValues[i], wholeValues[i]) << i;
  }

  // The handed-in values are outside input as much as the stream's.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Enough bytes for a ball joint, so those cases are refused for their type or pivot and not for
  // a short stream.
  const std::vector<uint8_t> ballRest(4, 0);  // more than a ball joint reads
  // 16 bytes, where the rest of a hinge needs 24 for its two axes.
  const std::vector<uint8_t> shortHinge = ConstraintRecord(0).V(x).Bytes();  // one axis and a stray u32
  // The rest is held by pointer, so the two vectors above must outlive the table.
  const struct {
    const char* what;
    uint32_t type;
    Vec3 pivotA;
    const std::vector<uint8_t>* rest;
  } refused[] = {
      {"type 7", 7, pa, &ballRest},
      {"NaN pivot", 0, Vec3{nan, 0, 0}, &ballRest},
      {"pivot beyond any world", 0, Vec3{0, -6.9e22f, 0}, &ballRest},
      {"short hinge", 2, pa, &shortHinge},
  };
  for (const auto& c : refused) {
    // Each case gets a fresh stream, so it starts at the first byte whatever the case before it
    // read.
    StreamInPtr stream(CreateMemoryStreamIn(c.rest->data(), static_cast<uint32_t>(c.rest->size())));
    EXPECT_EQ(ReadConstraintData(*stream, c.type, c.pivotA, pb), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace qv
