/*
 * Checks the vertices a debug quad hands out: their byte layout at compile time, the values of a
 * new quad, and the four corners after the setters have run. Positions and texture coordinates
 * differ per corner, while the colour and the three vectors are the same on all four.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/render/debug/DrawPrimQuad.h"

namespace qv::test {
namespace {

struct Expected {
  float x, y, z, u, v;
};

void ExpectVector(const float (&actual)[3], float x, float y, float z) {
  EXPECT_EQ(actual[0], x);
  EXPECT_EQ(actual[1], y);
  EXPECT_EQ(actual[2], z);
}

// The field offsets the material layout reads (float3 position, colour, float2 texture
// coordinate, then three float3 vectors).
static_assert(offsetof(DrawPrimMaterialVertex, colour) == 12);
// Each offset is the sum of the sizes before it: 12 + 4 for the colour = 16, + 8 = 24, + 12 = 36,
// + 12 = 48.
static_assert(offsetof(DrawPrimMaterialVertex, u) == 16);
static_assert(offsetof(DrawPrimMaterialVertex, normal) == 24);
static_assert(offsetof(DrawPrimMaterialVertex, tangent) == 36);
static_assert(offsetof(DrawPrimMaterialVertex, binormal) == 48);

TEST(DrawPrimQuad, ANewQuadFacesTheViewerAtTheOrigin) {
  const CDrawPrimQuad quad;
  for (uint32_t corner = 0; corner < 4; ++corner) {
    SCOPED_TRACE(corner);
    const DrawPrimMaterialVertex& vertex = quad.GetVertex(corner);
    EXPECT_EQ(vertex.x, 0.0f);
    EXPECT_EQ(vertex.y, 0.0f);
    EXPECT_EQ(vertex.z, 0.0f);
    EXPECT_EQ(vertex.u, 0.0f);
    EXPECT_EQ(vertex.v, 0.0f);
    ExpectVector(vertex.normal, 0.0f, 0.0f, -1.0f);
    ExpectVector(vertex.tangent, 1.0f, 0.0f, 0.0f);
    ExpectVector(vertex.binormal, 0.0f, 1.0f, 0.0f);
  }
}

TEST(DrawPrimQuad, CornersGoAroundTheQuadAtDepthOne) {
  CDrawPrimQuad quad;
  // Left, top, width and height: the corner opposite (10, 20) is (10 + 30, 20 + 40) = (40, 60).
  quad.SetPositions(10.0f, 20.0f, 30.0f, 40.0f);
  // A start and an extent per axis. The extent may be negative: v runs from 0.5 to 0.5 - 0.25 =
  // 0.25. These values are exact in float, so the checks can compare for equality.
  quad.SetTexCoords(0.25f, 0.5f, 0.5f, -0.25f);
  quad.SetColor(0x80FF2010u);
  quad.SetVectors({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  const Expected expected[4] = {
      {10, 20, 1, 0.25f, 0.5f},
      {40, 20, 1, 0.75f, 0.5f},
      {40, 60, 1, 0.75f, 0.25f},
      {10, 60, 1, 0.25f, 0.25f},
  };
  for (uint32_t corner = 0; corner < 4; ++corner) {
    SCOPED_TRACE(corner);
    const DrawPrimMaterialVertex& vertex = quad.GetVertices()[corner];
    EXPECT_EQ(vertex.x, expected[corner].x);
    EXPECT_EQ(vertex.y, expected[corner].y);
    EXPECT_EQ(vertex.z, expected[corner].z);
    EXPECT_EQ(vertex.u, expected[corner].u);
    EXPECT_EQ(vertex.v, expected[corner].v);
    EXPECT_EQ(vertex.colour, 0x80FF2010u);
    ExpectVector(vertex.normal, 1, 2, 3);
    ExpectVector(vertex.tangent, 4, 5, 6);
    ExpectVector(vertex.binormal, 7, 8, 9);
  }
}

}  // namespace
}  // namespace qv::test
