/*
 * Loads shape sets from in-memory streams and checks the entries they give out and the reference
 * counts behind them. One test writes a sound set of three entries and follows a shape through
 * get, release and clear; the other feeds faulty counts and placements and expects an empty set.
 * The order of calls in the first matters, because Get() releases the reference left in the
 * pointer it is handed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/shapes/ShapeTestSupport.h"

namespace qv {
namespace {

using test::StreamOver;
using tools::ShapeStreamWriter;

TEST(ShapeSetTest, EntriesGiveShapesWithTheirPlacementAndInverse) {
  const RigidTransform placement{{100, 20, -5}, {0, 0.38268343f, 0, 0.9238795f}};  // 45° about y
  ShapeStreamWriter w;
  w.U32(3);
  w.ShapeSetEntry(placement);
  w.Sphere(10, 1, 0);
  w.ShapeSetEntry({});
  w.Box(1, 0, 0, {1, 1, 1});
  w.ShapeSetEntry({});
  w.U32(11);  // no shape of that type: the slot stays empty
  StreamInPtr stream = StreamOver(w.Data());
  CShapeSet set;
  ASSERT_TRUE(set.Load(*stream));
  ASSERT_EQ(set.Count(), 3u);

  CPhysicsShape* shape = nullptr;
  const ShapeSetEntry* entry = nullptr;
  ASSERT_TRUE(set.Get(0, shape, entry));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->GetType(), kShapeSphere);
  EXPECT_EQ(shape->RefCount(), 2u);
  const Vec3 point{7, -3, 12};
  const Vec3 back = entry->inverse.TransformPoint(entry->transform.TransformPoint(point));
  EXPECT_NEAR(back.x, point.x, 1e-4f);
  EXPECT_NEAR(back.y, point.y, 1e-4f);
  EXPECT_NEAR(back.z, point.z, 1e-4f);
  shape->Release();

  // The reference was released above, so the pointer is cleared; otherwise the next Get() would
  // release it a second time.
  shape = nullptr;
  EXPECT_TRUE(set.Get(2, shape, entry));
  EXPECT_EQ(shape, nullptr);
  EXPECT_NE(entry, nullptr);

  ASSERT_TRUE(set.Get(1, shape, entry));
  CPhysicsShape* held = shape;
  // Now three references: the set's, the one from Get() and this one. The failed Get() drops the
  // second, leaving 2, and Clear() the set's, leaving 1.
  held->AddRef();
  EXPECT_FALSE(set.Get(3, shape, entry));
  EXPECT_EQ(shape, nullptr);
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(held->RefCount(), 2u) << "the reference given out was released";
  set.Clear();
  EXPECT_EQ(held->RefCount(), 1u);
  held->Release();
}

TEST(ShapeSetTest, CountsAndPlacementsAreChecked) {
  struct Case {
    const char* name;
    uint32_t count;
    RigidTransform placement;
  };
  const Case cases[] = {
      {"count beyond the stream", 0xffffffffu, {}},
      {"one entry short", 2, {}},
      {"NaN placement", 1, {{std::nanf(""), 0, 0}, {}}},
  };
  for (const Case& c : cases) {
    ShapeStreamWriter w;
    w.U32(c.count);
    w.ShapeSetEntry(c.placement);
    w.Sphere(10, 1, 0);
    StreamInPtr stream = StreamOver(w.Data());
    CShapeSet set;
    EXPECT_FALSE(set.Load(*stream)) << c.name;
    // Entries read before the fault must not remain: the case with one entry short has a good
    // first entry.
    EXPECT_EQ(set.Count(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace qv
