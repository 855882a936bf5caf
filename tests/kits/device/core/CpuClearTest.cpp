// Clear and ColorFill on CPU memory against a plain per-pixel oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

#include "kits/device/core/CpuClear.h"
#include "kits/device/core/PixelEncoding.h"

namespace devicekit {
namespace {

// Checks CPU clears and fills by comparing the memory after a call with independently worked out
// values. The table test runs CpuClear on two colour surfaces and one depth-stencil surface, then
// decides pixel by pixel what should have changed. Further tests cover refused calls, the bytes
// that land in various colour formats, depth words and ColorFill. Pixels owns the memory and hands
// out SurfaceRegion views of it, so it must outlive the regions and targets built from it.
constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 6;
// Each byte differs from the same byte of the clear colour 0x80FF4020, so a channel left unwritten
// shows up.
constexpr uint32_t kOldColor = 0x11223344u;
constexpr uint32_t kOldDepthStencil = 0xABCDEF5Au;  // depth 0xABCDEF, stencil 0x5A

// Pixel words of one surface, row by row.
struct Pixels {
  // Storage is one 32-bit word per pixel whatever the format, so only four-byte formats fit here.
  explicit Pixels(uint32_t fill, Format format) : words(kWidth * kHeight, fill), format(format) {}
  SurfaceRegion Region() {
    // The pitch is in bytes, 8 * 4 = 32 per row. The region points into words, which must not be
    // resized while it is in use.
    return SurfaceRegion{reinterpret_cast<uint8_t*>(words.data()), kWidth * 4, kWidth, kHeight, format};
  }
  uint32_t At(uint32_t x, uint32_t y) const { return words[y * kWidth + x]; }
  std::vector<uint32_t> words;
  Format format;
};

// The right and bottom edges are exclusive: {0, 0, 3, 3} holds x = 2 but not x = 3. The
// coordinates become signed to match the edges, since an unsigned comparison would turn a negative
// edge into a huge one.
bool Inside(const Rect& r, uint32_t x, uint32_t y) {
  const int32_t sx = static_cast<int32_t>(x);
  const int32_t sy = static_cast<int32_t>(y);
  return sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom;
}

struct ClearCase {
  const char* name;
  Viewport viewport;
  // Empty means the scissor is off, and CpuClear then gets a null pointer.
  std::optional<Rect> scissor;
  // Empty means no rectangles, passed as count 0 with a null pointer, so the viewport and scissor
  // alone decide.
  std::vector<Rect> rects;
  uint32_t flags;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes.
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ClearTable : public ::testing::TestWithParam<ClearCase> {};

// The oracle: a pixel is written when it lies in the viewport, in the scissor rectangle (when
// on) and in one of the rectangles (when any were given); colour, depth and stencil by flag.
TEST_P(ClearTable, WritesExactlyThePixelsTheOracleSays) {
  const ClearCase& c = GetParam();
  Pixels color(kOldColor, Format::A8R8G8B8);
  Pixels second(kOldColor, Format::X8R8G8B8);
  Pixels depth(kOldDepthStencil, Format::D24S8);
  ClearTargets targets;
  targets.colors[0] = color.Region();
  // Slot 1 stays empty, so the clear has to pass over a gap to reach this target.
  targets.colors[2] = second.Region();
  targets.depthStencil = depth.Region();
  const float z = 0.25f;
  const uint32_t stencil = 0x1C3;  // only the low 8 bits land
  ASSERT_EQ(
      CpuClear(targets, c.viewport, c.scissor ? &*c.scissor : nullptr, static_cast<uint32_t>(c.rects.size()),
               c.rects.empty() ? nullptr : c.rects.data(), c.flags, 0x80FF4020u, z, stencil),
      kOk);
  // Origin and size become edges. The viewport {5, 4, 10, 10} gives {5, 4, 15, 14}, and as the
  // loops end at 8 by 6, only x 5 to 7 and y 4 to 5 are expected to change.
  const Rect viewport{static_cast<int32_t>(c.viewport.x), static_cast<int32_t>(c.viewport.y),
                      static_cast<int32_t>(c.viewport.x + c.viewport.width),
                      static_cast<int32_t>(c.viewport.y + c.viewport.height)};
  const uint32_t depthWord = 0x400000u;  // round(0.25 * 0xFFFFFF)
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      bool hit = Inside(viewport, x, y) && (!c.scissor || Inside(*c.scissor, x, y));
      if (!c.rects.empty()) {
        bool inAny = false;
        for (const Rect& r : c.rects) inAny = inAny || Inside(r, x, y);
        hit = hit && inAny;
      }
      const bool target = hit && (c.flags & clear::kTarget) != 0;
      EXPECT_EQ(color.At(x, y), target ? 0x80FF4020u : kOldColor) << x << "," << y;
      // X8R8G8B8 has no alpha of its own, so the 0x80 of the clear colour is expected as 0xFF.
      EXPECT_EQ(second.At(x, y), target ? 0xFFFF4020u : kOldColor) << x << "," << y;
      uint32_t expectedDepth = kOldDepthStencil;
      // Depth and stencil are replaced separately, so each keeps its old value when its flag is
      // off. With both on, 0xABCDEF5A becomes 0x4000005A and then 0x400000C3.
      if (hit && (c.flags & clear::kZBuffer) != 0) expectedDepth = (expectedDepth & 0xFF) | (depthWord << 8);
      if (hit && (c.flags & clear::kStencil) != 0) expectedDepth = (expectedDepth & ~0xFFu) | 0xC3u;
      EXPECT_EQ(depth.At(x, y), expectedDepth) << x << "," << y;
    }
  }
}

const uint32_t kAll = clear::kTarget | clear::kZBuffer | clear::kStencil;

// In ScissorAndRects the viewport and scissor leave x 1 to 4 and y 1 to 5. The first rectangle
// keeps x 1 to 2 at y 1, the second x 4 at y 4 to 5, four pixels in all.
const ClearCase kClearCases[] = {
    {"WholeViewport", {0, 0, kWidth, kHeight, 0, 1}, std::nullopt, {}, kAll},
    {"PartialViewport", {2, 1, 4, 3, 0, 1}, std::nullopt, {}, kAll},
    {"ViewportPastTheSurface", {5, 4, 10, 10, 0, 1}, std::nullopt, {}, clear::kTarget},
    {"RectsCutToViewport", {1, 1, 6, 4, 0, 1}, std::nullopt, {{0, 0, 3, 3}, {4, 2, 8, 6}}, kAll},
    {"RectOutsideViewportClearsNothing", {0, 0, 4, 4, 0, 1}, std::nullopt, {{5, 5, 8, 6}}, kAll},
    {"ScissorCutsViewport", {0, 0, kWidth, kHeight, 0, 1}, Rect{3, 2, 7, 5}, {}, kAll},
    {"ScissorAndRects", {1, 0, 7, kHeight, 0, 1}, Rect{0, 1, 5, 6}, {{0, 0, 3, 2}, {4, 4, 8, 6}}, kAll},
    {"DepthOnlyKeepsStencilAndColour", {0, 0, kWidth, kHeight, 0, 1}, std::nullopt, {}, clear::kZBuffer},
    {"StencilOnlyKeepsDepth", {2, 2, 3, 3, 0, 1}, std::nullopt, {}, clear::kStencil},
    {"ColourOnlyKeepsDepthStencil", {0, 0, 5, 5, 0, 1}, std::nullopt, {}, clear::kTarget},
};

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ClearTable, ::testing::ValuesIn(kClearCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CpuClearChecks, RefusesWhatItCannotClear) {
  Pixels color(0, Format::A8R8G8B8);
  Pixels depthOnly(0, Format::D24X8);
  Pixels depth(0, Format::D24S8);
  const Viewport viewport{0, 0, kWidth, kHeight, 0, 1};
  ClearTargets none;
  ClearTargets colorOnly;
  colorOnly.colors[0] = color.Region();
  ClearTargets withoutStencil;
  withoutStencil.colors[0] = color.Region();
  withoutStencil.depthStencil = depthOnly.Region();
  ClearTargets full;
  full.colors[0] = color.Region();
  full.depthStencil = depth.Region();
  // A flag needs a surface that can take it: the first three calls lack a colour target, a depth
  // surface and stencil bits in turn.
  EXPECT_EQ(CpuClear(none, viewport, nullptr, 0, nullptr, clear::kTarget, 0, 0, 0), kErrInvalidCall);
  EXPECT_EQ(CpuClear(colorOnly, viewport, nullptr, 0, nullptr, clear::kZBuffer, 0, 0, 0), kErrInvalidCall);
  EXPECT_EQ(CpuClear(withoutStencil, viewport, nullptr, 0, nullptr, clear::kStencil, 0, 0, 0),
            kErrInvalidCall);
  // The same surface takes a depth clear. It writes to depthOnly, so depth still holds its zeros
  // for the last check.
  EXPECT_EQ(CpuClear(withoutStencil, viewport, nullptr, 0, nullptr, clear::kZBuffer, 0, 0.5f, 0), kOk);
  EXPECT_EQ(CpuClear(full, viewport, nullptr, 0, nullptr, clear::kZBuffer, 0, 1.5f, 0), kErrInvalidCall);
  // NaN fails every ordered comparison, so a test of the form z < 0 or z > 1 alone would let it
  // through.
  EXPECT_EQ(CpuClear(full, viewport, nullptr, 0, nullptr, clear::kZBuffer, 0, std::nanf(""), 0),
            kErrInvalidCall);
  EXPECT_EQ(CpuClear(full, viewport, nullptr, 0, nullptr, 0x8, 0, 0, 0), kErrInvalidCall);
  // A count without rectangles clears the whole viewport.
  EXPECT_EQ(CpuClear(full, viewport, nullptr, 3, nullptr, clear::kTarget, 0xFFFFFFFFu, 0, 0), kOk);
  EXPECT_EQ(color.At(kWidth - 1, kHeight - 1), 0xFFFFFFFFu);
  // Nothing was written by the refusals before it.
  EXPECT_EQ(depth.At(0, 0), 0u);
}

TEST(CpuClearFormats, ColourLandsInEachTargetFormat) {
  struct Case {
    Format format;
    uint32_t color;
    // The expected bytes in memory order, lowest byte first: 0x80FF4020 in A8R8G8B8 is 20 40 FF
    // 80.
    std::vector<uint8_t> bytes;
  };
  auto floatBytes = [](float value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
  };
  // Channels are rescaled to the width of the format. Full red in R5G6B5 is 31 << 11 = 0xF800,
  // stored as 00 F8. In G16R16 red fills the low half and green 0x80 becomes 0x80 * 257 = 0x8080.
  const Case cases[] = {
      {Format::A8R8G8B8, 0x80FF4020u, {0x20, 0x40, 0xFF, 0x80}},
      {Format::X8R8G8B8, 0x00FF4020u, {0x20, 0x40, 0xFF, 0xFF}},
      {Format::A8B8G8R8, 0x80FF4020u, {0xFF, 0x40, 0x20, 0x80}},
      {Format::L8, 0x00C01020u, {0xC0}},
      {Format::A8, 0x7F000000u, {0x7F}},
      {Format::A8L8, 0x7FC01020u, {0xC0, 0x7F}},
      {Format::R5G6B5, 0x00FF0000u, {0x00, 0xF8}},
      {Format::A1R5G5B5, 0x800000FFu, {0x1F, 0x80}},
      {Format::R32F, 0x00FF0000u, floatBytes(1.0f)},
      {Format::R32F, 0x00330000u, floatBytes(51.0f / 255.0f)},
      {Format::R16F, 0x00FF0000u, {0x00, 0x3C}},
      {Format::G16R16, 0x00FF8000u, {0xFF, 0xFF, 0x80, 0x80}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> memory(c.bytes.size() * 4, 0xEE);
    const uint32_t bytes = static_cast<uint32_t>(c.bytes.size());
    SurfaceRegion region{memory.data(), bytes * 2, 2, 2, c.format};
    ClearTargets targets;
    targets.colors[0] = region;
    // The one-pixel viewport at (1, 1) selects the last pixel of the 2 by 2 surface, so its bytes
    // end the buffer and the 0xEE filler at the front must survive.
    ASSERT_EQ(
        CpuClear(targets, Viewport{1, 1, 1, 1, 0, 1}, nullptr, 0, nullptr, clear::kTarget, c.color, 0, 0),
        kOk)
        << static_cast<uint32_t>(c.format);
    const std::vector<uint8_t> last(memory.end() - bytes, memory.end());
    EXPECT_EQ(last, c.bytes) << "format " << static_cast<uint32_t>(c.format);
    EXPECT_EQ(memory[0], 0xEE) << "format " << static_cast<uint32_t>(c.format);
  }
}

TEST(CpuClearFormats, DepthWordsOfEachDepthFormat) {
  struct Case {
    Format format;
    float z;
    uint32_t stencil;
    uint32_t expected;  // the pixel word (16 or 32 bits)
  };
  // Halves round up: 0.5 * 0xFFFFFF = 8388607.5 gives 0x800000, which shifted by 8 with stencil 7
  // is 0x80000007. For D16, 32767.5 gives 0x8000.
  const Case cases[] = {
      {Format::D24S8, 1.0f, 0xFF, 0xFFFFFFFFu}, {Format::D24S8, 0.5f, 0x07, 0x80000007u},
      {Format::D24X8, 0.0f, 0, 0x00000000u},    {Format::D16, 1.0f, 0, 0xFFFFu},
      {Format::D16, 0.5f, 0, 0x8000u},          {Format::D32FLockable, 0.75f, 0, 0x3F400000u},
  };
  for (const Case& c : cases) {
    // Starting from zero shows whether a 16-bit format writes past its own two bytes.
    uint32_t word = 0;
    WriteDepthStencil(c.format, reinterpret_cast<uint8_t*>(&word), true, c.z, true, c.stencil);
    EXPECT_EQ(word, c.expected) << static_cast<uint32_t>(c.format) << " z " << c.z;
  }
}

TEST(CpuColorFill, FillsTheRectangleOnlyAndRefusesOneOutside) {
  Pixels color(kOldColor, Format::A8R8G8B8);
  const Rect rect{1, 2, 3, 5};
  ASSERT_EQ(CpuColorFill(color.Region(), &rect, 0xFF00FF00u), kOk);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      EXPECT_EQ(color.At(x, y), Inside(rect, x, y) ? 0xFF00FF00u : kOldColor) << x << "," << y;
    }
  }
  // The right edge 9 passes the width 8. A fill refuses this, whereas a clear cuts an oversized
  // viewport to the surface.
  const Rect outside{6, 0, 9, 1};
  EXPECT_EQ(CpuColorFill(color.Region(), &outside, 0), kErrInvalidCall);
  Pixels depth(0, Format::D24S8);
  EXPECT_EQ(CpuColorFill(depth.Region(), nullptr, 0), kErrInvalidCall);
  ASSERT_EQ(CpuColorFill(color.Region(), nullptr, 0x01020304u), kOk);
  // The last pixel shows that a null rectangle reaches the far corner.
  EXPECT_EQ(color.At(7, 5), 0x01020304u);
}

}  // namespace
}  // namespace devicekit
