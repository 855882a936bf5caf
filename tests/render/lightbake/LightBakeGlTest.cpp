// The bake and the light-bake tool on GL (llvmpipe, EGL surfaceless) through the renderer, in the
// six-coloured room lit by a white ambient light only: each direction's record of a bake at the
// room's centre against the walls' colours mixed by the face texels' weights (the oracle below adds
// those up from the rule on its own), and a lightmap of the floor, whose view looks up from it onto
// the ceiling.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/image/TextureImage.h"
#include "engine/render/lightbake/LightBake.h"
#include "tests/render/capture/ColouredRoomFixture.h"
#include "tools/slvd/SlvdReader.h"

namespace qv::test {
namespace {

constexpr uint32_t kFaceSize = 32;

// The surface each record direction (-X, -Y, -Z, +X, +Y, +Z) looks at from the centre.
constexpr uint32_t kSurfaceOfDirection[6] = {kWallMinX, kFloor, kWallMinZ, kWallMaxX, kCeiling, kWallMaxZ};

// From the centre of a cube room each 90-degree face sees one surface. A texel at (u, v) of a face
// (corner to corner, u and v from -1 to 1) sends 1 / |(u, v, 1)| of its weight to the face's own
// direction and |u| / |(u, v, 1)| to a side direction on the half of the face that leans that way;
// nothing to the opposite direction. So a direction's record mixes its own surface with weight A
// and each of the four surfaces beside it with weight B.
void FaceWeights(double* own, double* side) {
  *own = 0.0;
  *side = 0.0;
  for (uint32_t row = 0; row < kFaceSize; ++row) {
    for (uint32_t column = 0; column < kFaceSize; ++column) {
      const double u = -1.0 + 2.0 * column / (kFaceSize - 1);
      const double v = 1.0 - 2.0 * row / (kFaceSize - 1);
      const double length = std::sqrt(u * u + v * v + 1.0);
      *own += 1.0 / length;
      *side += 0.5 * std::fabs(u) / length;
    }
  }
}

using LightBakeGlTest = ColouredRoomTest;

TEST_F(LightBakeGlTest, EachDirectionSeesItsWallMixedWithTheWallsBesideIt) {
  LoadRoom();
  if (HasFatalFailure()) return;
  // A tiny box around the centre: all eight points see the room as from its centre. A small
  // exposure keeps every pixel's scale at 1, so the records are the walls' colours as drawn.
  RenderSceneParams params = FlatRoomParams();
  params.bloom.exposure = 0.01f;
  IRenderer& r = renderer;
  ASSERT_TRUE(r.BakeStaticLightVolume(RigidTransform(kRoomCentre, Quaternion{}), Vec3{0.01f, 0.01f, 0.01f}, 2,
                                      2, 2, kFaceSize, 0.1f, 100.0f, params, "bakes\\room"));
  renderer.Sync();

  const std::vector<uint8_t> bytes = ReadUserFile("bakes/room.sldv");
  EXPECT_EQ(bytes.size(), 596u);
  tools::slvd::File file;
  std::string error;
  ASSERT_TRUE(tools::slvd::ReadFile(bytes, file, error)) << error;

  double own = 0.0, side = 0.0;
  FaceWeights(&own, &side);
  for (uint32_t point = 0; point < file.records.size(); ++point) {
    for (uint32_t d = 0; d < 6; ++d) {
      SCOPED_TRACE(testing::Message()
                   << "point " << point << ", direction " << tools::slvd::DirectionName(d));
      // Bytes 0 and 255 stay 0 and 1 through the bake's gamma table.
      double expected[3] = {0, 0, 0};
      for (uint32_t s = 0; s < 6; ++s) {
        if (s % 3 == d % 3) {
          if (s != d) continue;  // the opposite surface sends nothing
        }
        const RoomSurface& surface = kRoomSurfaces[kSurfaceOfDirection[s]];
        const double weight = (s == d ? own : side) / (own + 4.0 * side);
        expected[0] += weight * surface.red / 255.0;
        expected[1] += weight * surface.green / 255.0;
        expected[2] += weight * surface.blue / 255.0;
      }
      const tools::slvd::Colour& c = file.records[point].light[d];
      // A face's outermost pixels lie on the edges between walls, where the rasteriser may show
      // either wall: up to about 0.04 of a record. A record mixed in the wrong order is off by 0.25
      // or more.
      EXPECT_NEAR(c.r, expected[0], 0.05);
      EXPECT_NEAR(c.g, expected[1], 0.05);
      EXPECT_NEAR(c.b, expected[2], 0.05);
    }
  }
}

// The floor, wound so that its view looks up at the ceiling: the lightmap is the ceiling's green
// (2.2 in, 1 / 2.2 out).
TEST_F(LightBakeGlTest, TheFloorsLightMapShowsWhatItFacesAndIsWrittenToTheCallersName) {
  LoadRoom();
  if (HasFatalFailure()) return;
  CStaticLightVolumeBaker* tool = renderer.handle.GetLightBakeTool();
  ASSERT_NE(tool, nullptr);
  LightBakeState* state = tool->Create(4, 4, 32);
  ASSERT_NE(state, nullptr);
  const LightBakeVertex floor[4] = {
      {{-4, 0, -4}, 0, 0}, {{4, 0, -4}, 1, 0}, {{4, 0, 4}, 1, 1}, {{-4, 0, 4}, 0, 1}};
  tool->Sample(state, FlatRoomParams(), 1.0f, 0.05f, 50.0f, 4, floor);
  ASSERT_TRUE(tool->Write(state, 1, false, "maps\\floor.dds"));
  tool->Destroy(state);

  const std::vector<uint8_t> bytes = ReadUserFile("maps/floor.dds");
  ASSERT_FALSE(bytes.empty());
  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), bytes.size()));
  CTextureImage image;
  ASSERT_TRUE(in != nullptr && LoadTextureImageDds(*in, image));
  uint32_t width = 0, height = 0, rowBytes = 0;
  void* data = nullptr;
  ASSERT_TRUE(image.GetLevel(0, 0, &width, &height, &rowBytes, &data));
  ASSERT_EQ(width, 4u);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = static_cast<const uint8_t*>(data) + y * rowBytes + x * 4;  // B, G, R, A
      EXPECT_LE(p[0], 2) << x << "," << y;
      EXPECT_GE(p[1], 253) << x << "," << y;
      EXPECT_LE(p[2], 2) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace qv::test
