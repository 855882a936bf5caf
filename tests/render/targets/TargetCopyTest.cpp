// Copies out of a render-target set with real pixels, through the null device's CPU copies: the
// alternating readback, resolving a back-buffer set's rectangle into its colour texture and
// copying it to the last frame.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::Format;
using devicekit::ISurface;
using test::SetHolder;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class TargetCopyTest : public test::NullRenderDeviceTest {
 protected:
  void Fill(ISurface* surface, const devicekit::Rect& rect, uint32_t color) {
    ASSERT_EQ(device->ColorFill(surface, &rect, color), devicekit::kOk);
  }

  // The A8R8G8B8 pixel at (x, y) of the set's locked readback (bytes B, G, R, A in memory).
  static uint32_t LockedPixel(const CRenderTargetSet& set, uint32_t x, uint32_t y) {
    const auto* row = static_cast<const uint8_t*>(set.GetReadbackBits()) + y * set.GetReadbackPitch();
    const uint8_t* pixel = row + x * 4;
    return uint32_t{pixel[3]} << 24 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
  }

  // The pixel at (x, y) of level 0 of a render-target texture, read through a system-memory copy.
  uint32_t PixelOf(devicekit::ITexture* texture, uint32_t x, uint32_t y) {
    devicekit::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    devicekit::ITexture* copy = nullptr;
    EXPECT_EQ(
        device->CreateTexture(desc.width, desc.height, 1, 0, desc.format, devicekit::Pool::SystemMem, &copy),
        devicekit::kOk);
    ISurface* source = nullptr;
    ISurface* destination = nullptr;
    texture->GetSurfaceLevel(0, &source);
    copy->GetSurfaceLevel(0, &destination);
    EXPECT_EQ(device->GetRenderTargetData(source, destination), devicekit::kOk);
    devicekit::LockedRect locked;
    copy->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly);
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
    copy->UnlockRect(0);
    source->Release();
    destination->Release();
    copy->Release();
    return value;
  }
};

TEST_F(TargetCopyTest, ReadbacksAlternateAndTheOlderCopyIsTheOneBeforeTheLatest) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(8, 4, 0x8, Format::A8R8G8B8, set.Slot()));
  ISurface* color = set->GetColorSurface();
  ASSERT_NE(color, nullptr);

  EXPECT_FALSE(set->LockReadback(false)) << "nothing copied yet";
  EXPECT_FALSE(set->LockReadback(true));

  // First copy: left half red, right half blue.
  Fill(color, devicekit::Rect{0, 0, 4, 4}, kRed);
  Fill(color, devicekit::Rect{4, 0, 8, 4}, kBlue);
  ASSERT_TRUE(set->CopyColorToReadback());
  EXPECT_FALSE(set->LockReadback(true)) << "the copy before the first does not exist";
  ASSERT_TRUE(set->LockReadback(false));
  EXPECT_GE(set->GetReadbackPitch(), 32);
  EXPECT_EQ(LockedPixel(*set, 0, 0), kRed);
  EXPECT_EQ(LockedPixel(*set, 3, 3), kRed);
  EXPECT_EQ(LockedPixel(*set, 4, 0), kBlue);
  EXPECT_EQ(LockedPixel(*set, 7, 3), kBlue);
  EXPECT_FALSE(set->LockReadback(false)) << "already locked";
  ASSERT_TRUE(set->UnlockReadback());
  EXPECT_FALSE(set->UnlockReadback()) << "nothing locked";

  // Second copy: all green. The latest is green, the older the first pattern.
  Fill(color, devicekit::Rect{0, 0, 8, 4}, kGreen);
  ASSERT_TRUE(set->CopyColorToReadback());
  ASSERT_TRUE(set->LockReadback(false));
  EXPECT_EQ(LockedPixel(*set, 0, 0), kGreen);
  EXPECT_EQ(LockedPixel(*set, 7, 3), kGreen);
  ASSERT_TRUE(set->UnlockReadback());
  ASSERT_TRUE(set->LockReadback(true));
  EXPECT_EQ(LockedPixel(*set, 0, 0), kRed);
  EXPECT_EQ(LockedPixel(*set, 7, 3), kBlue);
  ASSERT_TRUE(set->UnlockReadback());

  // Third copy overwrites the oldest.
  Fill(color, devicekit::Rect{0, 0, 8, 4}, kWhite);
  ASSERT_TRUE(set->CopyColorToReadback());
  ASSERT_TRUE(set->LockReadback(true));
  EXPECT_EQ(LockedPixel(*set, 0, 0), kGreen);
  // A set that goes while its readback is locked gives the lock back first.
  color->Release();
}

TEST_F(TargetCopyTest, ASetWithoutReadbackRefusesToCopy) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(8, 4, 0x0, Format::A8R8G8B8, set.Slot()));
  EXPECT_FALSE(set->CopyColorToReadback());
  EXPECT_FALSE(set->LockReadback(false));
}

TEST_F(TargetCopyTest, ABackBufferSetResolvesAndCopiesItsRectangleAtTheOrigin) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(4, 4, 0x400 | 0x10 | 0x20, Format::A8R8G8B8, set.Slot()));
  ISurface* backBuffer = GetRenderDevice().GetDefaultBackBuffer();
  ASSERT_NE(backBuffer, nullptr);
  // The set's rectangle at (10, 20): a red column on its left, the rest blue; around it green.
  Fill(backBuffer, devicekit::Rect{0, 0, 64, 64}, kGreen);
  Fill(backBuffer, devicekit::Rect{10, 20, 11, 24}, kRed);
  Fill(backBuffer, devicekit::Rect{11, 20, 14, 24}, kBlue);
  const IntPair origin{10, 20};
  ASSERT_TRUE(set->Bind(0, origin, false, 0));

  ASSERT_TRUE(set->ResolveColorRect(origin));
  EXPECT_EQ(PixelOf(set->GetColorTexture(), 0, 0), kRed);
  EXPECT_EQ(PixelOf(set->GetColorTexture(), 0, 3), kRed);
  EXPECT_EQ(PixelOf(set->GetColorTexture(), 1, 0), kBlue);
  EXPECT_EQ(PixelOf(set->GetColorTexture(), 3, 3), kBlue);

  Fill(backBuffer, devicekit::Rect{10, 20, 14, 24}, kWhite);
  ASSERT_TRUE(set->Unbind(origin, 2)) << "mode 2 copies to the last frame";
  EXPECT_EQ(PixelOf(set->GetTexture(1), 0, 0), kWhite);
  EXPECT_EQ(PixelOf(set->GetTexture(1), 3, 3), kWhite);
  EXPECT_EQ(PixelOf(set->GetColorTexture(), 0, 0), kRed) << "mode 2 does not resolve";
}

// The origin comes with the view: one that puts the rectangle off the back buffer (or whose
// right or bottom edge would pass the int32 range) copies nothing and answers false.
TEST_F(TargetCopyTest, OriginsOffTheBackBufferCopyNothing) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(4, 4, 0x400 | 0x10 | 0x20, Format::A8R8G8B8, set.Slot()));
  struct Row {
    const char* what;
    IntPair origin;
    bool copies;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const Row rows[] = {
      {"last place inside", IntPair{test::kBackBufferWidth - 4, test::kBackBufferHeight - 4}, true},
      {"one past the right edge", IntPair{test::kBackBufferWidth - 3, 0}, false},
      {"left of the back buffer", IntPair{-1, 0}, false},
      {"right edge past int32", IntPair{kMax - 2, 0}, false},
      {"bottom edge past int32", IntPair{0, kMax}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TakeLog();
    EXPECT_EQ(set->ResolveColorRect(row.origin), row.copies);
    EXPECT_EQ(set->CopyToLastFrame(row.origin), row.copies);
    EXPECT_EQ(CallsOf(TakeLog(), devicekit::null::CallKind::StretchRect).size(), row.copies ? 2u : 0u);
  }
}

TEST_F(TargetCopyTest, ASetDrawingIntoItsColourTextureHasNothingToResolve) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(4, 4, 0x10, Format::A8R8G8B8, set.Slot()));
  TakeLog();
  EXPECT_TRUE(set->ResolveColorRect(IntPair{}));
  EXPECT_TRUE(CallsOf(TakeLog(), devicekit::null::CallKind::StretchRect).empty());
}

}  // namespace
}  // namespace qv
