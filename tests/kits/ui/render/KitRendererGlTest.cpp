// The kit renderer over headless GL: a frame's quads and glyphs land on the pixels they name.
#include "../../device/gl/GlTestSupport.h"
#include "KitRendererTestSupport.h"

namespace uikit::test {
namespace {

using devicekit::gl::test::CountDifferent;
using devicekit::gl::test::kSize;

class KitRendererGlTest : public devicekit::gl::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(kit_.Make(device_));
    device_->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF000000u, 1.0f, 0);
  }
  void TearDown() override {
    kit_.renderer = nullptr;
    kit_.layer = nullptr;
    kit_.queue.ReleaseAll();
    GlDeviceTest::TearDown();
  }
  KitRenderer kit_;
};

// A red quad placed by the viewport's offset and a white "I" whose ink stays inside its glyph box:
// every pixel outside the two is still the clear colour.
TEST_F(KitRendererGlTest, AQuadAndAGlyphRunLandWhereTheyAreAsked) {
  TRef<IFont> font = DejaVu();
  ASSERT_TRUE(font);
  CDrawList list;
  list.AddQuad(Quad(4, 4, 20, 12, 0xFFFF0000u));
  list.AddGlyphRun(GlyphRun(*font, "I", 36, 40, 24, 0xFFFFFFFFu));
  kit_.Draw(Capture(std::move(list), 2, 3));  // everything moves by (2, 3)
  const std::vector<uint32_t> pixels = ReadBackBuffer();

  // The quad covers exactly x 6..21, y 7..14.
  EXPECT_EQ(CountDifferent(pixels, kSize, 6, 7, 22, 15, 0xFFFF0000u), 0u);
  SGlyphBitmap glyph;
  ASSERT_TRUE(font->Rasterise(font->GlyphIndex(U'I'), 24, glyph));
  const int gx = 38 + glyph.left;
  const int gy = 43 - glyph.top;
  // Full-coverage columns of the stem are white; everything else outside the boxes is black.
  uint32_t white = 0;
  for (int y = gy; y < gy + glyph.height; ++y) {
    for (int x = gx; x < gx + glyph.width; ++x) white += pixels[y * kSize + x] == 0xFFFFFFFFu ? 1 : 0;
  }
  EXPECT_GT(white, 0u);
  uint32_t stray = 0;
  for (int y = 0; y < static_cast<int>(kSize); ++y) {
    for (int x = 0; x < static_cast<int>(kSize); ++x) {
      const bool inQuad = x >= 6 && x < 22 && y >= 7 && y < 15;
      const bool inGlyph = x >= gx && x < gx + glyph.width && y >= gy && y < gy + glyph.height;
      if (!inQuad && !inGlyph && pixels[y * kSize + x] != 0xFF000000u) ++stray;
    }
  }
  EXPECT_EQ(stray, 0u);
}

// Straight alpha over what is there; the overdraw view adds a grey per layer instead. Colour
// channels only: the back buffer's alpha is nobody's concern here.
TEST_F(KitRendererGlTest, BlendingAndTheOverdrawView) {
  struct Case {
    uint64_t mode;
    uint32_t single;   // where one quad lies
    uint32_t overlap;  // where both lie
  };
  const Case cases[] = {
      {kProfileNone, 0xFF800000u, 0xFFC00000u},
      {kProfileOverdraw, 0xFF1A1A1Au, 0xFF343434u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    device_->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF000000u, 1.0f, 0);
    kit_.layer->SetProfileMode(c.mode);
    CDrawList list;
    list.AddQuad(Quad(0, 0, 32, 16, 0x80FF0000u));
    list.AddQuad(Quad(16, 0, 48, 16, 0x80FF0000u));
    kit_.Draw(Capture(std::move(list)));
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    const auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 2 || d < -2) return false;
      }
      return true;
    };
    EXPECT_PRED2(near, pixels[8 * kSize + 8], c.single);
    EXPECT_PRED2(near, pixels[8 * kSize + 24], c.overlap);
    EXPECT_EQ(pixels[8 * kSize + 56], 0xFF000000u);
  }
}

}  // namespace
}  // namespace uikit::test
