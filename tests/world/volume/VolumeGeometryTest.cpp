// The exact brush test, box shapes and brush placement.
#include <gtest/gtest.h>

#include <numbers>

#include "engine/world/volume/VolumeTables.h"
#include "tests/world/volume/VolumeTestSupport.h"

namespace qv::test {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(AddBox, PlanesHoldTheInsideAndFacesOutlineTheBox) {
  const uint32_t id = ShapeTable::Get().AddBox({2, 5, -1}, {-2, 1, 3});  // corners in any order
  const ConvexShape* shape = ShapeTable::Get().Find(id);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->boundsMin, (Vec3{-2, 1, -1}));
  EXPECT_EQ(shape->boundsMax, (Vec3{2, 5, 3}));
  EXPECT_EQ(shape->centre, (Vec3{0, 3, 1}));
  ASSERT_EQ(shape->planeCount, 6u);
  ASSERT_EQ(shape->VertexCount(), 36u);
  const struct {
    Vec3 point;
    bool inside;
  } cases[] = {
      {{0, 3, 1}, true},      {{1.9f, 4.9f, 2.9f}, true}, {{2, 3, 1}, false},  // on a face: outside
      {{-2.1f, 3, 1}, false}, {{0, 0.9f, 1}, false},      {{0, 3, 3.5f}, false},
  };
  for (const auto& c : cases) {
    bool inside = true;
    for (uint32_t p = 0; p < shape->planeCount; ++p) inside = inside && shape->planes[p].DistanceTo(c.point) > 0.0f;
    EXPECT_EQ(inside, c.inside) << c.point.x << "," << c.point.y << "," << c.point.z;
  }
  // Every face's vertices lie on its own plane.
  for (uint32_t face = 0, v = 0; face < 6; ++face) {
    ASSERT_EQ(shape->faceVertexCounts[face], 6u);
    for (uint32_t i = 0; i < 6; ++i, ++v) EXPECT_FLOAT_EQ(shape->planes[face].DistanceTo(shape->vertices[v]), 0.0f);
  }
  EXPECT_TRUE(ShapeTable::Get().Remove(id));
  EXPECT_FALSE(ShapeTable::Get().Remove(id));
  EXPECT_EQ(ShapeTable::Get().Find(id), nullptr);
}

TEST(BoxBrush, StandingAndCentredBoxesGetTheirBounds) {
  ScopedMgr s;
  const struct {
    bool centred;
    Placement placement;
    Vec3 min, max;
  } cases[] = {
      {false, At({}), {-1, 0, -1}, {1, 4, 1}},
      {true, At({}), {-1, -2, -1}, {1, 2, 1}},
      {false, At({10, 20, 30}, 2.0f), {8, 20, 28}, {12, 28, 32}},
      // A quarter turn about y swaps the x and z extents.
      {false, At({}, 1.0f, AxisAngle({0, 1, 0}, kPi / 2)), {-1, 0, -1}, {1, 4, 1}},
  };
  for (const auto& c : cases) {
    VolumeBrush* brush = MakeBox(s.mgr, 1, {2, 4, 2}, c.placement, c.centred);
    ASSERT_NE(brush, nullptr);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR((&brush->GetBoundsMin().x)[axis], (&c.min.x)[axis], 1e-4f);
      EXPECT_NEAR((&brush->GetBoundsMax().x)[axis], (&c.max.x)[axis], 1e-4f);
    }
    brush->Release();
  }
}

TEST(BrushPlacement, ComposesTheVolumePlacementFirst) {
  ScopedMgr s;
  const uint32_t shape = ShapeTable::Get().AddBox({0, 0, 0}, {1, 1, 1});
  // The volume is shifted 5 along x in its own space; the brush turns it a quarter about y and
  // doubles it: the volume's x offset becomes -z in the world.
  const uint32_t volume = s.mgr.CreateVolume(At({5, 0, 0}), 7, shape);
  VolumeBrush* brush = s.mgr.CreateBrush(volume, 0, At({100, 0, 0}, 2.0f, AxisAngle({0, 1, 0}, kPi / 2)), true);
  ASSERT_NE(brush, nullptr);
  EXPECT_NEAR(brush->GetBoundsMin().x, 100.0f, 1e-3f);
  EXPECT_NEAR(brush->GetBoundsMax().x, 102.0f, 1e-3f);
  EXPECT_NEAR(brush->GetBoundsMin().z, -12.0f, 1e-3f);
  EXPECT_NEAR(brush->GetBoundsMax().z, -10.0f, 1e-3f);
  brush->Release();
  EXPECT_EQ(VolumeTable::Get().Find(volume), nullptr);  // the brush owned them
  EXPECT_EQ(ShapeTable::Get().Find(shape), nullptr);
}

// The record of a unit-scale box brush 2 wide, 4 high, centred at the origin, turned and scaled
// as the case says.
BrushRecord RecordOf(CZTVolumeBrushMgr& mgr, VolumeBrush* brush) { return *mgr.GetBrushRecord(brush->GetRecordIndex()); }

TEST(TestBrushRecord, EachQueryKindReachesThePlanesAsGiven) {
  ScopedMgr s;
  // 2 × 4 × 2 box, centred, at x = 100, doubled: x 98..102, y -4..4, z -2..2.
  VolumeBrush* brush = MakeBox(s.mgr, 1, {2, 4, 2}, At({100, 0, 0}, 2.0f));
  const BrushRecord record = RecordOf(s.mgr, brush);
  const struct {
    const char* name;
    VolumeQueryShape shape;
    bool hit;
  } cases[] = {
      {"point inside", VolumeQueryShape::MakePoint({101, 3, 1}), true},
      {"point on the +x face", VolumeQueryShape::MakePoint({102, 0, 0}), false},
      {"point beyond the bounds", VolumeQueryShape::MakePoint({103, 0, 0}), false},
      {"box overlapping a corner", VolumeQueryShape::MakeBox({101, 3, 1}, {105, 6, 4}), true},
      {"box touching a face only", VolumeQueryShape::MakeBox({102, -1, -1}, {104, 1, 1}), false},
      {"sphere reaching in", VolumeQueryShape::MakeSphere({103, 0, 0}, 1.5f), true},
      {"sphere just short", VolumeQueryShape::MakeSphere({103, 0, 0}, 0.9f), false},
      {"cylinder reaching from above", VolumeQueryShape::MakeCylinder({100, 6, 0}, 0.5f, 2.5f), true},
      {"cylinder ending on the top face", VolumeQueryShape::MakeCylinder({100, 6, 0}, 0.5f, 2.0f), false},
      {"cylinder reaching from the side", VolumeQueryShape::MakeCylinder({97, 0, 0}, 1.5f, 1.0f), true},
      {"query holding the bounds", VolumeQueryShape::MakeBox({90, -10, -10}, {110, 10, 10}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(TestBrushRecord(record, c.shape), c.hit) << c.name;
  brush->Release();
}

TEST(TestBrushRecord, MapsTheQueryIntoTurnedBrushes) {
  ScopedMgr s;
  // A long thin box along x (20 × 2 × 2), turned 45° about y and moved: its long axis runs
  // along (1, 0, -1) from the centre.
  VolumeBrush* brush = MakeBox(s.mgr, 1, {20, 2, 2}, At({500, 0, 500}, 1.0f, AxisAngle({0, 1, 0}, kPi / 4)));
  const BrushRecord record = RecordOf(s.mgr, brush);
  const struct {
    Vec3 point;
    bool hit;
  } cases[] = {
      {{506, 0, 494}, true},   // on the long axis
      {{506, 0, 506}, false},  // across it: inside the bounds, outside the shape
      {{500, 0.9f, 500}, true},
      {{500, 1.1f, 500}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TestBrushRecord(record, VolumeQueryShape::MakePoint(c.point)), c.hit);
  brush->Release();
}

// A database shape's planes carry whatever normals its file gives (qv-volume's "plane" line takes
// any): the box -1..1 with each normal 3 times or a quarter as long as a unit one, and the
// distances to match, has the same inside. Every query reaches its planes the same as for unit
// normals.
TEST(TestBrushShape, PlanesWithNormalsOfAnyLengthHoldTheSameInside) {
  for (const float length : {3.0f, 0.25f}) {
    SCOPED_TRACE(testing::Message() << "normals " << length << " long");
    Plane planes[6];
    for (int axis = 0; axis < 3; ++axis) {
      for (int side = 0; side < 2; ++side) {
        Plane& p = planes[axis * 2 + side];
        float* n = &p.normal.x;
        n[axis] = side == 0 ? length : -length;  // inward
        p.d = -length;                            // n.p - d > 0 inside -1..1
      }
    }
    ConvexShape shape;
    shape.planeCount = 6;
    shape.planes = planes;
    // At the origin, not turned, scale 1; bounds wider than the shape, so that the planes decide.
    BrushRecord record;
    record.boundsMin = {-2, -2, -2};
    record.boundsMax = {2, 2, 2};
    const struct {
      const char* name;
      VolumeQueryShape shape;
      bool hit;
    } cases[] = {
        {"point inside", VolumeQueryShape::MakePoint({0.5f, 0.5f, 0.5f}), true},
        {"sphere reaching in", VolumeQueryShape::MakeSphere({1.5f, 0, 0}, 0.75f), true},
        {"sphere just short", VolumeQueryShape::MakeSphere({1.5f, 0, 0}, 0.4f), false},
        {"box reaching in", VolumeQueryShape::MakeBox({0.5f, -0.2f, -0.2f}, {3, 0.2f, 0.2f}), true},
        {"cylinder reaching in", VolumeQueryShape::MakeCylinder({1.5f, 0, 0}, 0.75f, 0.2f), true},
        {"cylinder just short", VolumeQueryShape::MakeCylinder({1.5f, 0, 0}, 0.4f, 0.2f), false},
    };
    for (const auto& c : cases) EXPECT_EQ(TestBrushShape(record, &shape, c.shape), c.hit) << c.name;
  }
}

TEST(TestBrushRecord, UnknownShapeHitsOnlyQueriesHoldingTheBounds) {
  BrushRecord record;
  record.boundsMin = {0, 0, 0};
  record.boundsMax = {10, 10, 10};
  record.shapeId = 0xFFFE;  // no such shape
  EXPECT_TRUE(TestBrushRecord(record, VolumeQueryShape::MakeBox({-1, -1, -1}, {11, 11, 11})));
  EXPECT_FALSE(TestBrushRecord(record, VolumeQueryShape::MakeBox({1, 1, 1}, {11, 11, 11})));
  EXPECT_FALSE(TestBrushRecord(record, VolumeQueryShape::MakePoint({5, 5, 5})));
}

}  // namespace
}  // namespace qv::test
