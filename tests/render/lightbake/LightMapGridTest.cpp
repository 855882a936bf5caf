// The light-bake tool's processor work: the polygon's plane and view, the splat of a synthetic
// read-back, dilation and the lightmap's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/lightbake/BakeMath.h"
#include "engine/render/lightbake/LightMapGrid.h"

namespace qv::test {
namespace {

TEST(LightMapGrid, NewellPlaneOfPolygons) {
  const struct {
    const char* what;
    std::vector<Vec3> points;
    Vec3 normal;
    float distance;
  } cases[] = {
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {0, 1, 0}, 0.0f},
      {"coincident", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {0, 1, 0}, 0.0f},
      {"floor at y 2, wound about +y", {{0, 2, 0}, {0, 2, 1}, {1, 2, 1}, {1, 2, 0}}, {0, 1, 0}, 2.0f},
      {"the same wound the other way", {{1, 2, 0}, {1, 2, 1}, {0, 2, 1}, {0, 2, 0}}, {0, -1, 0}, -2.0f},
      {"wall at x 3", {{3, 0, 0}, {3, 1, 0}, {3, 1, 1}}, {1, 0, 0}, 3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LightBakeVertex> vertices;
    for (const Vec3& p : c.points) vertices.push_back({p, 0.0f, 0.0f});
    const PolygonPlane plane = ComputeNewellPlane(vertices.data(), static_cast<uint32_t>(vertices.size()));
    EXPECT_NEAR(plane.normal.x, c.normal.x, 1e-6);
    EXPECT_NEAR(plane.normal.y, c.normal.y, 1e-6);
    EXPECT_NEAR(plane.normal.z, c.normal.z, 1e-6);
    EXPECT_NEAR(plane.distance, c.distance, 1e-5);
  }
}

TEST(LightMapGrid, PolygonViewCentresOnTheRectangleAndLooksAgainstTheNormal) {
  // A 4 x 2 rectangle on the floor y = 1, wound about +y.
  const LightBakeVertex quad[4] = {
      {{1, 1, 1}, 0, 0}, {{1, 1, 3}, 0, 0}, {{5, 1, 3}, 0, 0}, {{5, 1, 1}, 0, 0}};
  const PolygonPlane plane = ComputeNewellPlane(quad, 4);
  const PolygonView view = ComputePolygonView(quad, 4, plane, 10.0f);
  EXPECT_EQ(view.axis1, (Vec3{0, 0, 1}));  // the first edge
  // a1 x normal = (0, 0, 1) x (0, 1, 0) = (-1, 0, 0)
  EXPECT_NEAR(view.axis2.x, -1.0f, 1e-6);
  EXPECT_FLOAT_EQ(view.halfExtent1, 1.0f);
  EXPECT_FLOAT_EQ(view.halfExtent2, 2.0f);
  EXPECT_NEAR(view.position.x, 3.0f, 1e-5);
  EXPECT_NEAR(view.position.y, 1.0f - 10.0f, 1e-5);
  EXPECT_NEAR(view.position.z, 2.0f, 1e-5);
  EXPECT_EQ(view.lookDirection, (Vec3{0, -1, 0}));
  EXPECT_NEAR(view.up.x, 1.0f, 1e-6);
}

// An 8 x 8 read-back, red in its left half and blue in its right, seen through a square that fills
// the view and maps its texture coordinates 0..1 onto a 4 x 4 lightmap the same way round.
TEST(LightMapGrid, SplatCarriesTheReadBackThroughTheTextureCoordinates) {
  constexpr uint32_t kSize = 8;
  std::vector<uint8_t> pixels(kSize * kSize * 4);
  for (uint32_t row = 0; row < kSize; ++row) {
    for (uint32_t column = 0; column < kSize; ++column) {
      uint8_t* p = &pixels[(row * kSize + column) * 4];
      const bool left = column < kSize / 2;
      p[0] = left ? 0 : 255;  // blue
      p[1] = 0;
      p[2] = left ? 255 : 0;  // red
      p[3] = 128;
    }
  }
  float table[256];
  MakeGammaTable(table, 2.2f);
  const LightBakeVertex square[4] = {
      {{-1, 1, 0}, 0, 0}, {{1, 1, 0}, 1, 0}, {{1, -1, 0}, 1, 1}, {{-1, -1, 0}, 0, 1}};
  SplatSource source;
  source.right = Vec3{1, 0, 0};
  source.up = Vec3{0, 1, 0};
  source.pixels = pixels.data();
  source.size = kSize;
  source.rowBytes = kSize * 4;
  LightMapGrid grid;
  ASSERT_TRUE(grid.Create(4, 4));
  SplatReadBack(grid, source, square, 4, table);

  // Pixel column c lands at x = c / 2: columns 0-3 on cells 0-2, columns 4-7 on cells 2-3.
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const LightMapCell& cell = grid.At(x, y);
      ASSERT_GT(cell.weight, 0.0f) << x << "," << y;
      const float r = cell.colour[0] / cell.weight;
      const float b = cell.colour[2] / cell.weight;
      EXPECT_NEAR(cell.colour[3] / cell.weight, table[128], 1e-5);
      if (x < 2) {
        EXPECT_NEAR(r, 1.0f, 1e-5) << x << "," << y;
        EXPECT_NEAR(b, 0.0f, 1e-5);
      } else if (x == 3) {
        EXPECT_NEAR(r, 0.0f, 1e-5) << x << "," << y;
        EXPECT_NEAR(b, 1.0f, 1e-5);
      } else {
        EXPECT_GT(r, 0.0f);
        EXPECT_GT(b, 0.0f);
      }
    }
  }

  // The same square behind the view's left edge gives nothing; so do fewer than three vertices.
  LightMapGrid empty;
  ASSERT_TRUE(empty.Create(4, 4));
  LightBakeVertex outside[4];
  for (int i = 0; i < 4; ++i) outside[i] = {square[i].position + Vec3{-3, 0, 0}, square[i].u, square[i].v};
  SplatReadBack(empty, source, outside, 4, table);
  SplatReadBack(empty, source, square, 2, table);
  for (const LightMapCell& cell : empty.cells) EXPECT_EQ(cell.weight, 0.0f);
}

TEST(LightMapGrid, AnIsolatedCellFillsOnlyOnTheSecondPass) {
  LightMapGrid grid;
  ASSERT_TRUE(grid.Create(4, 3));
  // Cell (0, 0) holds colour (0.2, 0.4, 0.6, 0.8) with weight 2.
  grid.At(0, 0) = LightMapCell{{0.4f, 0.8f, 1.2f, 1.6f}, 2.0f};
  DilateLightMap(grid);
  // Its neighbours take its colour with weight 1; (2, 0) and (1, 1) are still two steps away.
  for (auto [x, y] : {std::pair{1u, 0u}, std::pair{0u, 1u}}) {
    const LightMapCell& cell = grid.At(x, y);
    EXPECT_EQ(cell.weight, 1.0f);
    EXPECT_NEAR(cell.colour[0], 0.2f, 1e-6);
    EXPECT_NEAR(cell.colour[3], 0.8f, 1e-6);
  }
  EXPECT_EQ(grid.At(2, 0).weight, 0.0f);
  EXPECT_EQ(grid.At(1, 1).weight, 0.0f);
  EXPECT_EQ(grid.At(0, 0).weight, 2.0f);

  DilateLightMap(grid);
  EXPECT_EQ(grid.At(2, 0).weight, 1.0f);
  EXPECT_NEAR(grid.At(2, 0).colour[1], 0.4f, 1e-6);
  // (1, 1) averages its two filled neighbours.
  EXPECT_EQ(grid.At(1, 1).weight, 1.0f);
  EXPECT_NEAR(grid.At(1, 1).colour[2], 0.6f, 1e-6);
  EXPECT_EQ(grid.At(3, 2).weight, 0.0f);
}

TEST(LightMapGrid, PixelIsTheCellColourThroughTheOutputGammaAsBgra) {
  const struct {
    LightMapCell cell;
  } cases[] = {
      {{{0, 0, 0, 0}, 0.0f}},
      {{{2, 2, 2, 2}, -1.0f}},  // no weight: black
      {{{1, 0.5f, 0.25f, 1}, 1.0f}},
      {{{2, 1, 0.5f, 2}, 2.0f}},  // the same colour with weight 2
      {{{4, 0, 0, 0}, 1.0f}},     // above 1: held at 255
      {{{0.3f, 0.02f, 0.7f, 0.1f}, 1.0f}},
  };
  for (const auto& c : cases) {
    uint32_t expected = 0;
    if (c.cell.weight > 0.0f) {
      uint32_t channel[4];
      for (int i = 0; i < 4; ++i) {
        const double value = std::pow(double{c.cell.colour[i]} / c.cell.weight, 0.45454543) * 255.0;
        channel[i] = value >= 255.0 ? 255u : static_cast<uint32_t>(value);
      }
      expected = channel[2] | channel[1] << 8 | channel[0] << 16 | channel[3] << 24;
    }
    EXPECT_EQ(LightMapPixel(c.cell, kLightMapOutputPower), expected);
  }
  // Spelled out: red 1 -> 255, green 0.5 -> 186, blue 0.25 -> 135, alpha 1 -> 255.
  EXPECT_EQ(LightMapPixel(LightMapCell{{1, 0.5f, 0.25f, 1}, 1.0f}, kLightMapOutputPower), 0xFFFFBA87u);
}

TEST(LightMapGrid, SidesUnderTwoAreRefused) {
  LightMapGrid grid;
  EXPECT_FALSE(grid.Create(1, 4));
  EXPECT_FALSE(grid.Create(4, 0));
  EXPECT_TRUE(grid.Create(2, 2));
  EXPECT_EQ(grid.cells.size(), 4u);
}

}  // namespace
}  // namespace qv::test
