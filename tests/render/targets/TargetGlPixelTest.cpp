// Render-target sets on the GL device, read back pixel by pixel: layout 3 writes four targets at
// once, a back-buffer set's resolve and last-frame copy keep a pattern where it was (rows top
// first), and the R32F linear-depth target reads as (r, 1, 1, 1) in a shader.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/targets/GlRenderDevice.h"
#include "tests/render/targets/SetHolder.h"

namespace qv {
namespace {

using devicekit::Format;
using test::kGlBackBufferSize;
using test::SetHolder;

// Packed as 0xAARRGGBB to match A8R8G8B8, all with full alpha, so none of them can equal the
// transparent black (0) that the kind 5 check looks for.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kCyan = 0xFF00FFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class TargetGlPixelTest : public test::GlRenderDeviceTest {
 protected:
  // Right and bottom edges are exclusive. The clear lands in whatever target is bound, so bind the
  // set first. A failed ASSERT here returns from this helper only; the calling test carries on.
  void ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
    const devicekit::Rect rect{left, top, right, bottom};
    ASSERT_EQ(device->Clear(1, &rect, devicekit::clear::kTarget, color, 1.0f, 0), devicekit::kOk);
  }
};

TEST_F(TargetGlPixelTest, LayoutThreeWritesFourTargetsWithTheColourInPlaceOfKindFive) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(32, 32, 0x2, Format::A8R8G8B8, set.Slot()));
  ASSERT_TRUE(set->Bind(0, IntPair{}, true, 3));
  device->SetShaderProgram(fourTargets);
  DrawFullScreen();
  ASSERT_TRUE(set->Unbind(IntPair{}, 0));
  struct Row {
    uint32_t kind;
    uint32_t color;
  };
  // One colour for each output of the fourTargets program, all different, so swapped targets would
  // show up as well as unwritten ones.
  const Row rows[] = {{0, kRed}, {4, kGreen}, {6, kBlue}, {8, kYellow}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    const std::vector<uint32_t> pixels = ReadPixels(set->GetTexture(row.kind));
    // Stops before the count below if the size is wrong, since that count walks a full 32 x 32
    // image.
    ASSERT_EQ(pixels.size(), 32u * 32u);
    EXPECT_EQ(CountDifferent(pixels, 32, 0, 0, 32, 32, row.color), 0u);
  }
  const std::vector<uint32_t> five = ReadPixels(set->GetTexture(5));
  EXPECT_EQ(CountDifferent(five, 32, 0, 0, 32, 32, 0u), 0u) << "kind 5 keeps its transparent black";
}

TEST_F(TargetGlPixelTest, ResolveAndLastFrameCopiesKeepThePatternAtTheOrigin) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x400 | 0x10 | 0x20, Format::A8R8G8B8, set.Slot()));
  const IntPair origin{8, 4};
  ASSERT_TRUE(set->Bind(0, origin, false, 0));
  // The set's 16 x 16 rectangle at (8, 4): top-left quarter red, top-right blue, bottom half
  // green; the rest of the back buffer white.
  ClearRect(0, 0, 64, 64, kWhite);
  // Green fills the whole rectangle, x 8 to 24 and y 4 to 20, and the next two clears overwrite
  // its top half. Clearing green last would wipe out red and blue.
  ClearRect(8, 4, 24, 20, kGreen);
  ClearRect(8, 4, 16, 12, kRed);
  ClearRect(16, 4, 24, 12, kBlue);
  ASSERT_TRUE(set->ResolveColorRect(origin));
  const std::vector<uint32_t> resolved = ReadPixels(set->GetColorTexture());
  // Coordinates are now the texture's own: back-buffer pixel (8, 4) is (0, 0) here. An upside-down
  // copy would put green in these top rows.
  EXPECT_EQ(CountDifferent(resolved, 16, 0, 0, 8, 8, kRed), 0u);
  EXPECT_EQ(CountDifferent(resolved, 16, 8, 0, 16, 8, kBlue), 0u);
  EXPECT_EQ(CountDifferent(resolved, 16, 0, 8, 16, 16, kGreen), 0u);

  // Left half yellow, right half cyan for the last frame.
  ClearRect(8, 4, 16, 20, kYellow);
  ClearRect(16, 4, 24, 20, kCyan);
  ASSERT_TRUE(set->Unbind(origin, 2));
  const std::vector<uint32_t> lastFrame = ReadPixels(set->GetTexture(1));
  EXPECT_EQ(CountDifferent(lastFrame, 16, 0, 0, 8, 16, kYellow), 0u);
  EXPECT_EQ(CountDifferent(lastFrame, 16, 8, 0, 16, 16, kCyan), 0u);
  // The back buffer holds yellow at this spot by now, so red can only come from the earlier
  // resolve.
  EXPECT_EQ(CountDifferent(ReadPixels(set->GetColorTexture()), 16, 0, 0, 8, 8, kRed), 0u)
      << "mode 2 leaves the resolved colour alone";
}

TEST_F(TargetGlPixelTest, TheLinearDepthTargetReadsItsMissingChannelsAsOne) {
  SetHolder depthSet;
  SetHolder reader;
  ASSERT_TRUE(
      CreateRenderTargetSet(kGlBackBufferSize, kGlBackBufferSize, 0x40, Format::A8R8G8B8, depthSet.Slot()));
  ASSERT_TRUE(
      CreateRenderTargetSet(kGlBackBufferSize, kGlBackBufferSize, 0x0, Format::A8R8G8B8, reader.Slot()));
  ASSERT_TRUE(depthSet->Bind(0, IntPair{}, false, 2));
  // 0.25 is exact in binary floating point, which allows the exact comparison below. The other
  // channels are 0.5, so a 1 read later cannot be a value drawn here.
  UseSolid(0.25f, 0.5f, 0.5f, 0.5f);
  DrawFullScreen();
  ASSERT_TRUE(depthSet->Unbind(IntPair{}, 0));

  const std::vector<uint8_t> stored = ReadBytes(depthSet->GetTexture(2), 4);
  float r = 0.0f;
  std::memcpy(&r, stored.data(), 4);
  EXPECT_EQ(r, 0.25f) << "one float per pixel";

  // The depth set is already unbound, so its texture is not a render target while this pass
  // samples it.
  ASSERT_TRUE(reader->Bind(0, IntPair{}, true, 0));
  device->SetShaderProgram(copy);
  device->SetTexture(0, depthSet->GetTexture(2));
  DrawFullScreen();
  device->SetTexture(0, nullptr);
  ASSERT_TRUE(reader->Unbind(IntPair{}, 0));
  const std::vector<uint32_t> read = ReadPixels(reader->GetColorTexture());
  for (uint32_t pixel : {read.front(), read[read.size() / 2], read.back()}) {
    EXPECT_EQ(pixel >> 24, 0xFFu) << "alpha reads 1";
    // 0.25 x 255 is 63.75, which becomes 63 or 64 depending on rounding; the tolerance of 1
    // accepts both.
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 64, 1) << "red is the stored 0.25";
    EXPECT_EQ((pixel >> 8) & 0xFF, 0xFFu) << "green reads 1";
    EXPECT_EQ(pixel & 0xFF, 0xFFu) << "blue reads 1";
  }
}

}  // namespace
}  // namespace qv
