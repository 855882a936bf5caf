// Content descriptions of shapes: what qv-shape builds must be what the engine's shape factory
// reads back, and a description with a fault is refused with the line that holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/physics/shapes/ShapeTestSupport.h"
#include "tools/physics/ShapeDescription.h"

namespace qv::test {
namespace {

TEST(ShapeDescription, AMeshReadsBackAsTheTrianglesDescribed) {
  // No mass is given, so it must come out as 0. The trailing comment on a value line checks that
  // it is cut off rather than read as more values.
  const char* text =
      "# two triangles of a square floor\n"
      "mesh\n"
      "material 3\n"
      "vertex -200 0 -100\n"
      "vertex 200 0 -100\n"
      "vertex -200 0 100   # a comment after a value\n"
      "vertex 200 0 100\n"
      "triangle 0 2 1\n"
      "triangle 1 2 3\n";
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tools::BuildShapeFromDescription(text, bytes, error)) << error;
  ShapeRef shape = ShapeFrom(bytes);
  ASSERT_TRUE(shape);
  // The type is asserted before the cast, since static_cast to the mesh class does no check of its
  // own.
  ASSERT_EQ(shape->GetType(), kShapeMesh);
  EXPECT_EQ(static_cast<CPhysicsMeshShape*>(shape.get())->TriangleCount(), 2u);
  EXPECT_EQ(shape->GetMass(), 0.0f);
  Vec3 extents;
  shape->GetExtents(extents);
  // Extents are half sizes in the description's own units: x runs from -200 to 200, so the answer
  // is 200.
  EXPECT_NEAR(extents.x, 200.0f, 0.5f);
  EXPECT_NEAR(extents.z, 100.0f, 0.5f);
}

TEST(ShapeDescription, FaultsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Messages are compared in full, so a change of wording breaks these cases. Three vertices make
  // 3 the first index without one. The last two faults concern the description as a whole, so they
  // carry no line number.
  const Case cases[] = {
      {"vertex 0 0 0\n", "line 1: the description must start with mesh"},
      {"mesh\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 0 1\ntriangle 0 1 3\n", "line 5: \"3\" names no vertex given before it"},
      {"mesh\nvertex 0 nan 0\n", "line 2: \"nan\" is not a finite number"},
      {"mesh\nvertex 0 0\n", "line 2: vertex needs 3 numbers"},
      {"mesh\nradius -1\n", "line 2: the radius is negative"},
      {"mesh\nmesh\n", "line 2: a description holds one shape"},
      {"mesh\nbox 1 1 1\n", "line 2: unknown directive \"box\""},
      {"mesh\nvertex 0 0 0\n", "the mesh has no triangle"},
      {"# nothing\n", "the description holds no shape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(tools::BuildShapeFromDescription(c.text, bytes, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace qv::test
