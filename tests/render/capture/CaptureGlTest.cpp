// The capture tools on GL (llvmpipe), posted through the renderer's interface and drawn by its
// render thread: captures of the six-coloured room. Each written file is decoded (PNG with libpng,
// JPG with libjpeg, DDS with the engine's reader) and checked against the room's colours, which
// also shows the read-back's rows top first and its bytes in B, G, R, A order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/render/capture/AxesRotation.h"
#include "engine/render/capture/ScreenshotReport.h"
#include "engine/render/image/TextureImage.h"
#include "tests/render/capture/ColouredRoomFixture.h"
#include "tests/render/imagefiles/ImageFilesTestSupport.h"

namespace qv::test {
namespace {

// Pixels B, G, R, A of one level of an image file's picture, tight rows.
struct Level {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;
  const uint8_t* Pixel(uint32_t x, uint32_t y) const { return bytes.data() + (size_t{y} * width + x) * 4; }
};

// Level 0 of each face (one face for a 2D file) of a DDS file; empty when it does not load.
std::vector<Level> LoadDdsFaces(const std::vector<uint8_t>& file, uint32_t* mipCount) {
  std::vector<Level> faces;
  if (file.empty()) return faces;
  StreamInPtr stream(CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size())));
  CTextureImage image;
  if (stream == nullptr || !LoadTextureImageDds(*stream, image) ||
      !(image.GetFormat() == GetDefaultPixelFormat())) {
    return faces;
  }
  uint32_t width = 0, height = 0, faceCount = 0;
  image.GetExtents(&width, &height, &faceCount, mipCount);
  for (uint32_t face = 0; face < faceCount; ++face) {
    uint32_t rowBytes = 0;
    void* data = nullptr;
    Level level;
    if (!image.GetLevel(face, 0, &level.width, &level.height, &rowBytes, &data)) return {};
    for (uint32_t y = 0; y < level.height; ++y) {
      const auto* row = static_cast<const uint8_t*>(data) + size_t{y} * rowBytes;
      level.bytes.insert(level.bytes.end(), row, row + size_t{level.width} * 4);
    }
    faces.push_back(std::move(level));
  }
  return faces;
}

// The largest channel difference between a B, G, R pixel and a surface's colour.
int DifferenceFrom(const uint8_t* bgr, const RoomSurface& surface) {
  return std::max(
      {std::abs(bgr[0] - surface.blue), std::abs(bgr[1] - surface.green), std::abs(bgr[2] - surface.red)});
}

// Every pixel of the level within `tolerance` of the surface's colour.
void ExpectSolid(const Level& level, const RoomSurface& surface, int tolerance, const char* what) {
  int largest = 0;
  for (uint32_t y = 0; y < level.height; ++y) {
    for (uint32_t x = 0; x < level.width; ++x)
      largest = std::max(largest, DifferenceFrom(level.Pixel(x, y), surface));
  }
  EXPECT_LE(largest, tolerance) << what << ": not all " << surface.colourName;
}

// Looking along +z from the room's middle height, a quarter of the way in from the wall at z = -5.
RigidTransform CameraAlongZ(float height) { return RigidTransform(Vec3{0.0f, height, -2.5f}, Quaternion{}); }

TEST_F(ColouredRoomTest, CubeCaptureGivesSixSolidFacesOfTheWallsAround) {
  LoadRoom();
  ASSERT_FALSE(HasFatalFailure());
  IRenderer& r = renderer;
  ASSERT_TRUE(r.SaveCubeMapCapture(0.0, kRoomCentre, 32, 0.1f, 100.0f, FlatRoomParams(), "centre.dds"));
  // Off the centre towards z = -5: the +Z face sees the ceiling above, the floor below and the
  // side walls left and right of the far wall.
  ASSERT_TRUE(
      r.SaveCubeMapCapture(0.0, Vec3{0.0f, 5.0f, -2.5f}, 32, 0.1f, 100.0f, FlatRoomParams(), "aside.dds"));
  renderer.Sync();

  uint32_t mips = 0;
  const std::vector<Level> centre = LoadDdsFaces(ReadUserFile("centre.dds"), &mips);
  ASSERT_EQ(centre.size(), 6u) << "the cube map file did not load";
  EXPECT_EQ(mips, 6u) << "a full chain from 32 texels";
  const char* faceNames[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
  for (uint32_t face = 0; face < 6; ++face) {
    ExpectSolid(centre[face], kRoomSurfaces[kSurfaceOfCubeFace[face]], 3, faceNames[face]);
  }

  const std::vector<Level> aside = LoadDdsFaces(ReadUserFile("aside.dds"), &mips);
  ASSERT_EQ(aside.size(), 6u);
  const Level& ahead = aside[4];
  const struct {
    uint32_t x, y, surface;
  } probes[] = {
      {16, 0, kCeiling}, {16, 31, kFloor}, {0, 16, kWallMinX}, {31, 16, kWallMaxX}, {16, 16, kWallMaxZ}};
  for (const auto& probe : probes) {
    EXPECT_LE(DifferenceFrom(ahead.Pixel(probe.x, probe.y), kRoomSurfaces[probe.surface]), 3)
        << "+Z face at (" << probe.x << ", " << probe.y << ") should be "
        << kRoomSurfaces[probe.surface].colourName;
  }
}

// A capture stitched from six tiles matches the same view drawn as one tile: per channel within
// 3, at most 0.5 % of the pixels beyond.
TEST_F(ColouredRoomTest, TiledCaptureMatchesOneLargeRender) {
  LoadRoom();
  ASSERT_FALSE(HasFatalFailure());
  IRenderer& r = renderer;
  const RigidTransform camera = CameraAlongZ(8.0f);
  // n = 2: tiles of 512 pixels; border 0 draws 256 x 144 in one tile, border 200 in inner tiles of
  // 112 (3 x 2 tiles).
  ASSERT_TRUE(r.SaveTiledViewCapture(0.0, camera, 1.4f, 0.9f, 0.1f, 100.0f, FlatRoomParams(), 2, 0, 256, 144,
                                     "one.dds"));
  ASSERT_TRUE(r.SaveTiledViewCapture(0.0, camera, 1.4f, 0.9f, 0.1f, 100.0f, FlatRoomParams(), 2, 200, 256,
                                     144, "tiles.dds"));
  renderer.Sync();
  uint32_t mips = 0;
  const std::vector<Level> one = LoadDdsFaces(ReadUserFile("one.dds"), &mips);
  const std::vector<Level> tiles = LoadDdsFaces(ReadUserFile("tiles.dds"), &mips);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(tiles.size(), 1u);
  ASSERT_EQ(one[0].width, 256u);
  ASSERT_EQ(one[0].height, 144u);
  ASSERT_EQ(tiles[0].width, 256u);
  ASSERT_EQ(tiles[0].height, 144u);
  size_t beyond = 0;
  for (size_t i = 0; i < one[0].bytes.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      if (std::abs(one[0].bytes[i + c] - tiles[0].bytes[i + c]) > 3) {
        ++beyond;
        break;
      }
    }
  }
  EXPECT_LE(beyond, one[0].bytes.size() / 4 / 200) << "pixels differing by more than 3";
  // The view itself: the far wall in the middle, the ceiling along the top.
  EXPECT_LE(DifferenceFrom(one[0].Pixel(128, 72), kRoomSurfaces[kWallMaxZ]), 3);
  EXPECT_LE(DifferenceFrom(one[0].Pixel(128, 0), kRoomSurfaces[kCeiling]), 3);
}

TEST_F(ColouredRoomTest, WrittenFilesDecodeToTheRoomsColours) {
  LoadRoom();
  ASSERT_FALSE(HasFatalFailure());
  IRenderer& r = renderer;
  // Straight down onto the floor from near the ceiling.
  const RigidTransform down(Vec3{0.0f, 9.0f, 0.0f}, MakeRotationFromAxes({0, -1, 0}, {0, 0, 1}));
  ASSERT_TRUE(
      r.SaveViewCapture(0.0, down, 0.1f, 100.0f, FlatRoomParams(), 4.0f, 2.25f, 128, 72, "shots/floor.png"));
  ASSERT_TRUE(
      r.SaveViewCapture(0.0, down, 0.1f, 100.0f, FlatRoomParams(), 4.0f, 2.25f, 128, 72, "shots/floor.JPG"));
  ASSERT_TRUE(r.SaveFilteredCubeMapCapture(0.0, kRoomCentre, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 32, 33, 2, 0.1f,
                                           100.0f, FlatRoomParams(), "shots/sphere.dds"));
  // The back buffer: from near the ceiling along +z, the ceiling along the top, the far wall below.
  DrawFrame(CameraAlongZ(8.0f));
  ClearScreenshotReport();
  ASSERT_TRUE(r.SaveScreenshot("shots/front.png", nullptr));
  renderer.Sync();
  const std::vector<std::string> report = FormatScreenshotReport();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].rfind("[render] screenshot shots/front.png saved, 128 x 72", 0), 0u) << report[0];

  const Decoded png = DecodePng(ReadUserFile("shots/floor.png"));
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.picture.width, 128u);
  ASSERT_EQ(png.picture.height, 72u);
  int largest = 0;
  for (uint32_t y = 0; y < 72; ++y) {
    for (uint32_t x = 0; x < 128; ++x)
      largest = std::max(largest, DifferenceFrom(png.picture.Pixel(x, y), kRoomSurfaces[kFloor]));
  }
  EXPECT_LE(largest, 3) << "the PNG of the floor";

  const Decoded jpg = DecodeJpg(ReadUserFile("shots/floor.JPG"));
  ASSERT_EQ(jpg.error, "");
  ASSERT_EQ(jpg.picture.width, 128u);
  EXPECT_LE(DifferenceFrom(jpg.picture.Pixel(64, 36), kRoomSurfaces[kFloor]), 12) << "the JPG of the floor";

  const Decoded front = DecodePng(ReadUserFile("shots/front.png"));
  ASSERT_EQ(front.error, "");
  ASSERT_EQ(front.picture.width, kWidth);
  ASSERT_EQ(front.picture.height, kHeight);
  EXPECT_LE(DifferenceFrom(front.picture.Pixel(kWidth / 2, 0), kRoomSurfaces[kCeiling]), 3)
      << "front buffer, top";
  EXPECT_LE(DifferenceFrom(front.picture.Pixel(kWidth / 2, kHeight - 1), kRoomSurfaces[kWallMaxZ]), 3)
      << "front buffer, bottom";

  // The sphere map's middle looks along Z, its top row along -Y, its bottom row along +Y and its
  // left column along -X.
  uint32_t mips = 0;
  const std::vector<Level> sphere = LoadDdsFaces(ReadUserFile("shots/sphere.dds"), &mips);
  ASSERT_EQ(sphere.size(), 1u);
  EXPECT_EQ(mips, 6u);
  const struct {
    uint32_t x, y, surface;
  } probes[] = {
      {16, 16, kWallMaxZ}, {16, 0, kFloor}, {16, 32, kCeiling}, {0, 16, kWallMinX}, {32, 16, kWallMaxX}};
  for (const auto& probe : probes) {
    EXPECT_LE(DifferenceFrom(sphere[0].Pixel(probe.x, probe.y), kRoomSurfaces[probe.surface]), 3)
        << "sphere map at (" << probe.x << ", " << probe.y << ") should be "
        << kRoomSurfaces[probe.surface].colourName;
  }
}

}  // namespace
}  // namespace qv::test
