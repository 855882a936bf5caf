// The capture tools without a device: each draws through a step that fills every pixel with a
// function of its view ray, so what the tools stitch, sample and write is checked against the
// function evaluated directly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/render/capture/CaptureTools.h"
#include "engine/render/capture/CaptureViews.h"
#include "engine/render/capture/CubeSampling.h"
#include "engine/render/capture/TilePlan.h"
#include "engine/render/image/TextureImage.h"
#include "tests/render/capture/RayFunctionStep.h"
#include "tests/render/imagefiles/ImageFilesTestSupport.h"

namespace qv {
namespace {

using test::CRayFunctionStep;
using test::ViewRay;

// Maps -1..1 to a byte by truncation: -1 gives 0.5 and so 0, 0 gives 127, 1 gives 254.5 and so
// 254. The clamp keeps larger inputs inside the range where the conversion to uint8_t is defined.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(127.5 + 127.0 * v, 0.0, 255.0)); }

// Blue sits in the lowest byte, so shifting right by 8 * c yields channel c in the same B, G, R, A
// order as the bytes of a picture. ChannelDifference and the sums of the tiled test rely on that.
uint32_t Pack(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16 | uint32_t{a} << 24;
}

// Changes by about a step per output pixel in every channel, differently along each axis, so a
// tile off by a sub-pixel, a swapped axis or a flipped row shows; depends on the ray's origin too
// (orthographic views).
uint32_t Busy(const ViewRay& ray) {
  // Alpha is a constant 200 rather than 255, so the tests can tell a tool that sets alpha itself
  // (tiled) from one that passes the drawn value through (orthographic).
  const Vec3& d = ray.direction;
  const Vec3& o = ray.origin;
  return Pack(Byte(std::sin(9.0 * d.x + 0.3 * o.x)), Byte(std::sin(7.0 * d.y + 2.0 * d.z + 0.2 * o.y)),
              Byte(std::cos(11.0 * d.x * d.y + 0.1 * o.x * o.y)), 200);
}

// The direction itself as colour (blue x, green y, red z).
uint32_t DirectionColour(const ViewRay& ray) {
  return Pack(Byte(ray.direction.x), Byte(ray.direction.y), Byte(ray.direction.z), 255);
}

// Works in double and narrows at the end, so the expected directions carry only the final rounding
// to float. The vector must not be zero, as the length divides.
Vec3 Normalised(double x, double y, double z) {
  const double l = std::sqrt(x * x + y * y + z * z);
  return Vec3{static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l)};
}

// Compares byte c of the packed colour with b[c] for the first `channels` channels and returns the
// largest gap. Both sides are widened to int first, so a negative difference does not wrap.
int ChannelDifference(uint32_t a, const uint8_t* b, int channels) {
  int largest = 0;
  for (int c = 0; c < channels; ++c) {
    largest = std::max(largest, std::abs(static_cast<int>((a >> (8 * c)) & 0xff) - int{b[c]}));
  }
  return largest;
}

// Default parameters serve every test here because the pixels come from the ray functions, which
// see a ray and nothing else.
const RenderSceneParams kParams{};

// A tile is 1024 / n rounded down, the target edge is n tiles, and the inner block is the tile
// less its border on both sides. For n = 3 that is 341, 1023 and, without a border, 341; for n =
// 2, e = 8 it is 512, 1024 and 512 - 16 = 496.
TEST(TilePlan, TilesBordersAndInnerBlocks) {
  struct Case {
    uint32_t n, e;
    bool ok;
    uint32_t tile, targetEdge, inner;
  };
  // The limit is a tile of at least 2e + 2 pixels: with n = 4 a border of 127 leaves 2, while 128
  // would leave 0 and is refused. n = 1025 would make the tile 0. The border 0xffffffff guards the
  // arithmetic: in 32 bits 2e + 2 wraps to 0, which a plain comparison would let through.
  const Case cases[] = {
      {4, 0, true, 256, 1024, 256}, {4, 128, false, 0, 0, 0},     {4, 127, true, 256, 1024, 2},
      {2, 8, true, 512, 1024, 496}, {3, 0, true, 341, 1023, 341}, {1, 511, true, 1024, 1024, 2},
      {0, 0, false, 0, 0, 0},       {1025, 0, false, 0, 0, 0},    {1, 0xffffffffu, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " e " << c.e);
    TilePlan plan;
    ASSERT_EQ(MakeTilePlan(c.n, c.e, &plan), c.ok);
    // The plan's fields are compared for accepted cases alone; the zeros in the refused rows are
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(plan.tile, c.tile);
    EXPECT_EQ(plan.targetEdge, c.targetEdge);
    EXPECT_EQ(plan.inner, c.inner);
  }
  // 1000 x 600 with n = 2, e = 8: columns 0, 496, 992 and rows 0, 496; the last column adds 8.
  EXPECT_EQ(CountTiles(1000, 496), 3u);
  // Two rows cover 600 pixels: the first takes 496 and the second, starting at 496, the remaining
  // 104. TileSpan is the smaller of the inner block and what is left from the start position.
  EXPECT_EQ(CountTiles(600, 496), 2u);
  EXPECT_EQ(TileSpan(1000, 496, 496), 496u);
  EXPECT_EQ(TileSpan(1000, 496, 992), 8u);
  EXPECT_EQ(TileSpan(600, 496, 496), 104u);
}

// The tiles of a 1000 x 600 capture with n = 2, e = 8 are the six frames the plan names.
TEST(CaptureTiledView, DrawsOneFramePerTileOfThePlan) {
  // The colour is irrelevant here, since the test looks at the number of views drawn and the shape
  // of the image.
  CRayFunctionStep step([](const ViewRay&) { return 0u; });
  CTextureImage image;
  ASSERT_TRUE(
      CaptureTiledView(step, 0, RigidTransform(), 1.2f, 0.8f, 1, 100, kParams, 2, 8, 1000, 600, image));
  // Three columns by two rows, one view for each tile, even though the last column is just 8
  // pixels wide.
  EXPECT_EQ(step.views.size(), 6u);
  EXPECT_EQ(step.GetTargetsHeld(), 0);
  uint32_t width = 0, height = 0, faces = 0, mips = 0;
  image.GetExtents(&width, &height, &faces, &mips);
  EXPECT_EQ(width, 1000u);
  EXPECT_EQ(height, 600u);
  EXPECT_EQ(mips, 1u);
}

// Stitched tiles equal the function evaluated directly: each output pixel the truncated average of
// its n x n sub-pixel rays over the whole field of view, alpha 255.
TEST(CaptureTiledView, StitchedTilesEqualDirectEvaluation) {
  // With n = 8 a tile is 128 pixels and the borders take 120 of them. The columns are then 8, 8
  // and 4 pixels wide and the rows 8 and 4 high, so both seams and cut tiles lie inside this small
  // picture.
  const uint32_t n = 8, e = 60, width = 20, height = 12;  // inner tiles of 8: 3 x 2 tiles, the last ones cut
  const float fovX = 1.1f, fovY = 0.7f;
  // The camera is moved and turned about all three axes, so an error in the order of rotation and
  // translation cannot cancel out. The four components form a unit quaternion to within float
  // rounding.
  const RigidTransform camera(Vec3{3, -2, 5}, Quaternion{0.1f, 0.3f, -0.2f, 0.927362f});
  CRayFunctionStep step(Busy);
  CTextureImage image;
  ASSERT_TRUE(CaptureTiledView(step, 0, camera, fovX, fovY, 1, 100, kParams, n, e, width, height, image));
  EXPECT_EQ(step.views.size(), 6u);
  uint32_t w = 0, h = 0, rowBytes = 0;
  void* data = nullptr;
  ASSERT_TRUE(image.GetLevel(0, 0, &w, &h, &rowBytes, &data));

  // Half extents of the view on the plane z = 1, where the sub-pixel points below are laid out.
  const double tx = std::tan(fovX / 2.0), ty = std::tan(fovY / 2.0);
  int largest = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t sums[3] = {0, 0, 0};
      for (uint32_t l = 0; l < n; ++l) {
        for (uint32_t k = 0; k < n; ++k) {
          // The point is the centre of sub-pixel k: for x = 0, k = 0 it lies 0.5 / 8 = 0.0625 of
          // an output pixel in from the left edge. Spacing is even on the plane, not in angle.
          const double px = -tx + 2.0 * tx * (x + (k + 0.5) / n) / width;
          // y starts at +ty and falls, because row 0 of the image is the top of the view.
          const double py = ty - 2.0 * ty * (y + (l + 0.5) / n) / height;
          const Vec3 local = Normalised(px, py, 1.0);
          const uint32_t colour = Busy({camera.position, camera.rotation.RotateVector(local)});
          for (int c = 0; c < 3; ++c) sums[c] += (colour >> (8 * c)) & 0xff;
        }
      }
      // The integer division truncates as the tool does: a sum of 8191 over 64 rays gives 127, not
      // 128. Alpha is expected to be 255 although Busy draws 200.
      const uint32_t expected = Pack(sums[0] / (n * n), sums[1] / (n * n), sums[2] / (n * n), 255);
      // Rows are stepped by the reported rowBytes rather than width * 4, so the test does not
      // assume tightly packed rows.
      const uint8_t* got = static_cast<const uint8_t*>(data) + y * rowBytes + x * 4;
      largest = std::max(largest, ChannelDifference(expected, got, 4));
    }
  }
  // Rays computed two ways may round a byte differently.
  EXPECT_LE(largest, 1);
}

TEST(CaptureCubeFaces, EachFaceLooksAlongItsAxisAsTheCubeIsSampled) {
  const uint32_t s = 8;
  CRayFunctionStep step(DirectionColour);
  CTextureImage cube;
  // The position away from the origin has no effect on the expected colours, as DirectionColour
  // reads the direction alone.
  ASSERT_TRUE(CaptureCubeFaces(step, 0, Vec3{1, 2, 3}, s, 1, 100, kParams, 0, cube));
  EXPECT_EQ(cube.GetKind(), TextureImageKind::kCube);
  // One frame, six target binds, each face read back after its target ended.
  const std::vector<std::string> perFace = {"BindTarget", "SetView",   "DrawScene",
                                            "EndView",    "EndTarget", "ReadBack"};
  // The one frame stays open across all faces, giving 2 + 6 * 6 + 2 = 40 entries. Comparing the
  // whole log fixes the order as well: a face is read back before the next one is bound to the
  // same target.
  std::vector<std::string> expected = {"CreateTarget", "BeginFrame"};
  for (int face = 0; face < 6; ++face) expected.insert(expected.end(), perFace.begin(), perFace.end());
  expected.push_back("EndFrame");
  expected.push_back("ReleaseTarget");
  EXPECT_EQ(step.GetLog(), expected);

  // Texel (column, row) at face coordinates a = 2u - 1 (right), b = 2v - 1 (down).
  using Direction = std::function<Vec3(double a, double b)>;
  // With a = b = 0 each function gives its face's axis, in the order +X, -X, +Y, -Y, +Z, -Z. The
  // signs follow the face coordinates tested in FindCubeFacePoint: on +X, moving right goes
  // towards -z and moving down towards -y.
  const Direction faces[6] = {
      [](double a, double b) { return Normalised(1, -b, -a); },
      [](double a, double b) { return Normalised(-1, -b, a); },
      [](double a, double b) { return Normalised(a, 1, b); },
      [](double a, double b) { return Normalised(a, -1, -b); },
      [](double a, double b) { return Normalised(a, -b, 1); },
      [](double a, double b) { return Normalised(-a, -b, -1); },
  };
  for (uint32_t face = 0; face < 6; ++face) {
    uint32_t w = 0, h = 0, rowBytes = 0;
    void* data = nullptr;
    ASSERT_TRUE(cube.GetLevel(face, 0, &w, &h, &rowBytes, &data));
    int largest = 0;
    for (uint32_t row = 0; row < s; ++row) {
      for (uint32_t column = 0; column < s; ++column) {
        // Texel centres are used: on 8 texels column 0 gives a = 2 * 0.5 / 8 - 1 = -0.875 and
        // column 7 gives 0.875, so no ray falls on an edge shared by two faces.
        const Vec3 d = faces[face](2.0 * (column + 0.5) / s - 1.0, 2.0 * (row + 0.5) / s - 1.0);
        const uint8_t* got = static_cast<const uint8_t*>(data) + row * rowBytes + column * 4;
        largest = std::max(largest, ChannelDifference(DirectionColour({Vec3{}, d}), got, 4));
      }
    }
    EXPECT_LE(largest, 1) << "face " << face;
  }
}

TEST(CubeSampling, FacesAndCoordinatesOfDirections) {
  struct Case {
    Vec3 d;
    uint32_t face;
    float u, v;
  };
  // The component of largest magnitude picks the face, and the quotients noted beside the rows are
  // moved from -1..1 to 0..1. For (2, 1, -1) they are 0.5 and -0.5, hence u = 0.75 and v = 0.25.
  // The zero vector has no largest component and must still give a finite point, the middle of
  // face 0.
  const Case cases[] = {
      {{1, 0, 0}, 0, 0.5f, 0.5f},
      {{-1, 0, 0}, 1, 0.5f, 0.5f},
      {{0, 1, 0}, 2, 0.5f, 0.5f},
      {{0, -1, 0}, 3, 0.5f, 0.5f},
      {{0, 0, 1}, 4, 0.5f, 0.5f},
      {{0, 0, -1}, 5, 0.5f, 0.5f},
      {{2, 1, -1}, 0, 0.75f, 0.25f},   // +X: (-z/x, -y/x)
      {{-2, 1, -1}, 1, 0.25f, 0.25f},  // -X: (z/-x, -y/-x)
      {{1, 2, 1}, 2, 0.75f, 0.75f},    // +Y: (x/y, z/y)
      {{1, -2, 1}, 3, 0.75f, 0.25f},   // -Y: (x/-y, -z/-y)
      {{1, 1, 2}, 4, 0.75f, 0.25f},    // +Z: (x/z, -y/z)
      {{1, 1, -2}, 5, 0.25f, 0.25f},   // -Z: (-x/-z, -y/-z)
      // Ties go to the first of +X, -X, +Y, -Y, +Z, -Z.
      {{1, 1, 0}, 0, 0.5f, 0.0f},
      {{0, 1, 1}, 2, 0.5f, 1.0f},
      {{-1, 0, -1}, 1, 0.0f, 0.5f},
      {{1, -1, 1}, 0, 0.0f, 1.0f},
      {{0, 0, 0}, 0, 0.5f, 0.5f},
      {{1, 3, 0}, 2, 2.0f / 3.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d.x << "," << c.d.y << "," << c.d.z);
    const CubeFacePoint p = FindCubeFacePoint(c.d);
    EXPECT_EQ(p.face, c.face);
    EXPECT_FLOAT_EQ(p.u, c.u);
    EXPECT_FLOAT_EQ(p.v, c.v);
  }
}

// Blue of texel (column, row) of face f is 10 column + row + 40 f on a 4-texel cube.
TEST(CubeSampling, BilinearOverTheTwoByTwoTexelsCutAtTheEdge) {
  // A separate value for each texel makes the blend readable from the result. The largest is 30 +
  // 3 + 200 = 233 on face 5, so nothing wraps in a byte.
  CTextureImage cube;
  ASSERT_TRUE(cube.CreateCube(GetDefaultPixelFormat(), 4, 1));
  for (uint32_t face = 0; face < 6; ++face) {
    uint32_t w = 0, h = 0, rowBytes = 0;
    void* data = nullptr;
    ASSERT_TRUE(cube.GetLevel(face, 0, &w, &h, &rowBytes, &data));
    for (uint32_t row = 0; row < 4; ++row) {
      for (uint32_t column = 0; column < 4; ++column) {
        uint8_t* p = static_cast<uint8_t*>(data) + row * rowBytes + column * 4;
        p[0] = static_cast<uint8_t>(10 * column + row + 40 * face);
        p[1] = 7;
        p[2] = 9;
        p[3] = 255;
      }
    }
  }
  struct Case {
    Vec3 d;
    float blue;
  };
  // The position is u * 4 with no half-texel shift, so a whole position hits one texel exactly:
  // the +Z middle reads 160 + 20 + 2 = 182. The first texel of the pair is held to 2 at most so
  // that its neighbour, 3, still exists; the corner case then gives 160 + 30 + 3 = 193. Position
  // (0.5, 0.5) averages four texels: 160 + 5 + 0.5 = 165.5.
  const Case cases[] = {
      {{0, 0, 1}, 182},  // +Z middle: position (2, 2), texel (2, 2) alone
      {{0.99f, -0.99f, 1},
       193},  // near the corner u = v = 1: (3.98, 3.98) cut to (2, 2), fractions 1 -> (3, 3)
      {{-0.75f, 0.75f, 1}, 165.5f},  // u = v = 0.125: position (0.5, 0.5), the four texels of the corner
      {{-0.75f, 0, 1}, 167},         // u = 0.125: position 0.5 between columns 0 and 1 of row 2
      {{1, 0, -0.5f}, 32},  // +X: u = 0.75 -> column 3, cut to 2 with fraction 1 -> column 3; v 0.5 -> row 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d.x << "," << c.d.y << "," << c.d.z);
    float channels[4];
    ASSERT_TRUE(SampleCube(cube, c.d, channels));
    // SampleCube returns channels in 0..1, in B, G, R, A order, so they are scaled back to byte
    // units for comparison.
    EXPECT_NEAR(channels[0] * 255.0f, c.blue, 1e-3f);
    EXPECT_NEAR(channels[1] * 255.0f, 7.0f, 1e-3f);
    EXPECT_NEAR(channels[3], 1.0f, 1e-6f);
  }
}

TEST(MakeSphereMap, AConstantCubeGivesAConstantSphere) {
  CTextureImage cube;
  ASSERT_TRUE(cube.CreateCube(GetDefaultPixelFormat(), 3, 1));
  void* data = nullptr;
  uint64_t bytes = 0;
  cube.GetBuffer(&data, &bytes);
  // Fills the whole buffer four bytes at a time, which covers all six faces without walking them
  // by level.
  for (uint64_t i = 0; i < bytes; i += 4) {
    const uint8_t colour[4] = {10, 120, 250, 77};
    std::memcpy(static_cast<uint8_t*>(data) + i, colour, 4);
  }
  CTextureImage sphere;
  // The axes are deliberately not square to each other: any direction they produce must find the
  // same colour. The comparison below allows no difference, so filtering and averaging may not
  // lose even one step to rounding.
  ASSERT_TRUE(
      MakeSphereMap(cube, Normalised(1, 1, 0), Normalised(-1, 1, 0.5), Normalised(0, 0.2, 1), 9, 3, sphere));
  uint32_t w = 0, h = 0, faces = 0, mips = 0;
  sphere.GetExtents(&w, &h, &faces, &mips);
  // From 9 texels the levels are 9, 4, 2 and 1.
  EXPECT_EQ(mips, 4u);  // the full chain
  uint32_t rowBytes = 0;
  ASSERT_TRUE(sphere.GetLevel(0, 0, &w, &h, &rowBytes, &data));
  for (uint32_t row = 0; row < h; ++row) {
    for (uint32_t column = 0; column < w; ++column) {
      const uint8_t* p = static_cast<const uint8_t*>(data) + row * rowBytes + column * 4;
      EXPECT_EQ(ChannelDifference(Pack(10, 120, 250, 77), p, 4), 0) << row << "," << column;
    }
  }
}

// The inherited fixture supplies the user folder that the tools write into. Tests compare its
// complete list of files, so they depend on nothing else being there.
class CaptureToolsTest : public test::UserFolderTest {};

// Each tool with a step that is fine and arguments that are fine, drawing into `step`.
struct Tool {
  // Used in failure messages to tell which tool broke.
  const char* name;
  // Takes the step as an argument, so one tool can be run again and again with fresh steps, as the
  // failure test does.
  std::function<bool(ICaptureRenderStep& step)> run;
};

// The lambdas capture nothing, so the returned list may outlive this call. The file names differ,
// which lets all the tools run in one folder without overwriting each other.
std::vector<Tool> SceneTools() {
  return {
      {"ortho",
       [](ICaptureRenderStep& s) {
         return CaptureOrthoViewToFile(s, 0, RigidTransform(), 1, 100, kParams, 2, 1, 6, 3, "o.png");
       }},
      {"tiled",
       [](ICaptureRenderStep& s) {
         // n = 16 and e = 31 sit right at the limit: the tile is 64 and 2e + 2 is 64 too. The
         // inner block of 2 pixels covers the 2 x 2 output in one tile.
         return CaptureTiledViewToFile(s, 0, RigidTransform(), 1, 1, 1, 100, kParams, 16, 31, 2, 2, "t.dds");
       }},
      {"cube",
       [](ICaptureRenderStep& s) { return CaptureCubeMapToFile(s, 0, Vec3{}, 4, 1, 100, kParams, "c.dds"); }},
      {"sphere",
       [](ICaptureRenderStep& s) {
         return CaptureSphereMapToFile(s, 0, Vec3{}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 4, 5, 2, 1, 100,
                                       kParams, "s.dds");
       }},
  };
}

TEST_F(CaptureToolsTest, EachSceneToolWritesItsFile) {
  for (const Tool& tool : SceneTools()) {
    CRayFunctionStep step(Busy);
    EXPECT_TRUE(tool.run(step)) << tool.name;
    EXPECT_EQ(step.GetState(), RenderMachineState::kDeviceReady);
    EXPECT_EQ(step.GetTargetsHeld(), 0);
  }
  // Sorted so that the comparison does not hang on the order in which the folder is listed.
  std::vector<std::string> files = UserFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"c.dds", "o.png", "s.dds", "t.dds"}));
}

// The orthographic capture's file holds the function at each pixel's ray (alpha kept).
TEST_F(CaptureToolsTest, OrthoCaptureFileHoldsTheViewAsDrawn) {
  // A turn of 45 degrees about y, so the view's right and forward directions both mix world x and
  // z.
  const RigidTransform camera(Vec3{1, 2, 3}, Quaternion{0, 0.382683f, 0, 0.92388f});
  const uint32_t width = 12, height = 7;
  // Half extents of 6 and 3.5 over 12 x 7 pixels make a pixel one unit wide and high; the first
  // pixel's centre is at (-5.5, 3) in camera space.
  const float halfWidth = 6, halfHeight = 3.5f;
  CRayFunctionStep step(Busy);
  // The mixed-case extension must still select PNG, and the name includes a subfolder.
  ASSERT_TRUE(CaptureOrthoViewToFile(step, 0, camera, 1, 100, kParams, halfWidth, halfHeight, width, height,
                                     "shots/view.Png"));
  const test::Decoded decoded = test::DecodePng(ReadUserFile("shots/view.Png"));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.picture.width, width);
  ASSERT_EQ(decoded.picture.height, height);
  int largest = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const Vec3 local{static_cast<float>(halfWidth * ((x + 0.5) / width * 2 - 1)),
                       static_cast<float>(halfHeight * (1 - (y + 0.5) / height * 2)), 0};
      // In this view the rays are parallel: the origin moves over the camera's plane from pixel to
      // pixel while the direction stays the camera's forward axis. The pixels thus differ through
      // the origin terms in Busy.
      const ViewRay ray{camera.TransformPoint(local), camera.rotation.RotateVector({0, 0, 1})};
      largest = std::max(largest, ChannelDifference(Busy(ray), decoded.picture.Pixel(x, y), 4));
    }
  }
  EXPECT_LE(largest, 1);
}

TEST_F(CaptureToolsTest, InsideAFrameEveryToolRefusesWithoutDrawing) {
  for (const Tool& tool : SceneTools()) {
    CRayFunctionStep step(Busy);
    step.state = RenderMachineState::kInFrame;
    EXPECT_FALSE(tool.run(step)) << tool.name;
    EXPECT_EQ(step.GetCallCount(), 0u) << tool.name;
    // The open frame belongs to the caller, so a refusing tool must not close brackets it did not
    // open.
    EXPECT_EQ(step.GetState(), RenderMachineState::kInFrame);
  }
  EXPECT_TRUE(UserFiles().empty());
}

// A failure at each call a tool makes: false, the brackets closed (state 1), the target given
// back, no file (and under AddressSanitizer, nothing leaked).
TEST_F(CaptureToolsTest, AFailureAtAnyStepClosesWhatWasOpened) {
  for (const Tool& tool : SceneTools()) {
    // A clean run first counts the calls the tool makes on the step, which sets the range of n
    // below.
    CRayFunctionStep clean([](const ViewRay&) { return 0u; });
    ASSERT_TRUE(tool.run(clean)) << tool.name;
    // The clean run's file has to go, or the checks for an empty folder below would find it.
    for (const std::string& f : UserFiles()) std::filesystem::remove(folder.Native("user/" + f));
    const uint32_t calls = clean.GetCallCount();
    for (uint32_t n = 1; n <= calls; ++n) {
      CRayFunctionStep step([](const ViewRay&) { return 0u; });
      // Calls are numbered from 1 and the closing ones count too. A failed end leaves its bracket
      // open, so for those n the state check shows that the tool still gets back to kDeviceReady
      // afterwards.
      step.FailCall(n);
      EXPECT_FALSE(tool.run(step)) << tool.name << " failing call " << n << " of " << calls;
      EXPECT_EQ(step.GetState(), RenderMachineState::kDeviceReady) << tool.name << " call " << n;
      // Holds for a failure before, during or after the target's creation, so no early return may
      // skip the release.
      EXPECT_EQ(step.GetTargetsHeld(), 0) << tool.name << " call " << n;
      EXPECT_TRUE(UserFiles().empty()) << tool.name << " call " << n;
    }
  }
}

TEST_F(CaptureToolsTest, HostileArgumentsAreRefusedBeforeAnythingIsDrawn) {
  const RigidTransform id;
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  using Run = std::function<bool(ICaptureRenderStep&)>;
  // The bad-size rows carry a good file name and the bad-name rows good sizes, so each refusal has
  // a single cause. For n = 4, e = 128 that cause is a tile of 256 against the 258 needed. The
  // lambdas refer to id, x, y and z above, which live as long as the table.
  const struct {
    const char* what;
    Run run;
  } cases[] = {
      {"tiles n = 0",
       [&](auto& s) { return CaptureTiledViewToFile(s, 0, id, 1, 1, 1, 9, kParams, 0, 0, 4, 4, "a.dds"); }},
      {"tile under 2e + 2",
       [&](auto& s) { return CaptureTiledViewToFile(s, 0, id, 1, 1, 1, 9, kParams, 4, 128, 4, 4, "a.dds"); }},
      {"tiled width 0",
       [&](auto& s) { return CaptureTiledViewToFile(s, 0, id, 1, 1, 1, 9, kParams, 1, 0, 0, 4, "a.dds"); }},
      {"cube face 1", [&](auto& s) { return CaptureCubeMapToFile(s, 0, {}, 1, 1, 9, kParams, "a.dds"); }},
      {"cube face 0", [&](auto& s) { return CaptureCubeMapToFile(s, 0, {}, 0, 1, 9, kParams, "a.dds"); }},
      {"sphere face 1",
       [&](auto& s) { return CaptureSphereMapToFile(s, 0, {}, x, y, z, 1, 4, 1, 1, 9, kParams, "a.dds"); }},
      {"sphere c = 0",
       [&](auto& s) { return CaptureSphereMapToFile(s, 0, {}, x, y, z, 4, 4, 0, 1, 9, kParams, "a.dds"); }},
      {"sphere size 0",
       [&](auto& s) { return CaptureSphereMapToFile(s, 0, {}, x, y, z, 4, 0, 1, 1, 9, kParams, "a.dds"); }},
      {"ortho height 0",
       [&](auto& s) { return CaptureOrthoViewToFile(s, 0, id, 1, 9, kParams, 1, 1, 4, 0, "a.png"); }},
      {"ortho gif",
       [&](auto& s) { return CaptureOrthoViewToFile(s, 0, id, 1, 9, kParams, 1, 1, 4, 4, "a.gif"); }},
      {"ortho no extension",
       [&](auto& s) { return CaptureOrthoViewToFile(s, 0, id, 1, 9, kParams, 1, 1, 4, 4, "png"); }},
      {"ortho up a folder",
       [&](auto& s) { return CaptureOrthoViewToFile(s, 0, id, 1, 9, kParams, 1, 1, 4, 4, "../a.png"); }},
      {"tiled up a folder",
       [&](auto& s) {
         // Backslashes count as separators too: the path goes down one folder and up two, so it
         // ends outside the user folder.
         return CaptureTiledViewToFile(s, 0, id, 1, 1, 1, 9, kParams, 16, 0, 4, 4, "a\\..\\..\\b.dds");
       }},
      {"cube drive", [&](auto& s) { return CaptureCubeMapToFile(s, 0, {}, 4, 1, 9, kParams, "C:\\a.dds"); }},
      {"sphere network",
       [&](auto& s) {
         return CaptureSphereMapToFile(s, 0, {}, x, y, z, 4, 4, 1, 1, 9, kParams, "\\\\host\\a.dds");
       }},
      {"cube no name", [&](auto& s) { return CaptureCubeMapToFile(s, 0, {}, 4, 1, 9, kParams, nullptr); }},
      {"cube empty name", [&](auto& s) { return CaptureCubeMapToFile(s, 0, {}, 4, 1, 9, kParams, ""); }},
  };
  for (const auto& c : cases) {
    CRayFunctionStep step(Busy);
    EXPECT_FALSE(c.run(step)) << c.what;
    // No call at all, not even CreateTarget: sizes and the file name are both checked before the
    // step is touched.
    EXPECT_EQ(step.GetCallCount(), 0u) << c.what;
  }
  // These two functions take no step whose calls could be counted, so the false result and the
  // empty folder checked at the end are the evidence of refusal.
  const char* names[] = {"a.gif", "../a.png", "C:a.png", "\\\\h\\a.png", "", nullptr};
  for (const char* name : names) {
    EXPECT_FALSE(SaveFrontBufferToFile(name)) << (name ? name : "null");
    EXPECT_FALSE(SaveTargetSetToFile(name, nullptr)) << (name ? name : "null");
  }
  EXPECT_TRUE(UserFiles().empty());
}

}  // namespace
}  // namespace qv
