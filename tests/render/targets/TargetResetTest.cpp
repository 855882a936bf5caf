// The target textures around a device reset: installed in the device's reset lists, every one
// drops its device resource before the reset (the device refuses to reset while one lives) and
// is made again afterwards, the largest first; the readback copies go with the reset, and so do
// the sets' bindings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/targets/TargetDeviceLists.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::Format;
using devicekit::null::Call;
using devicekit::null::CallKind;
using test::SetHolder;

// Bits per pixel of the formats the sets below use.
uint32_t BitsOf(uint32_t format) {
  switch (static_cast<Format>(format)) {
    case Format::L8:
      return 8;
    case Format::A8R8G8B8:
    case Format::D24S8:
    case Format::R32F:
      return 32;
    default:
      ADD_FAILURE() << "format " << format;
      return 0;
  }
}

struct Made {
  uint32_t type;
  uint32_t pool;
  uint32_t format;
  uint32_t width;
  uint32_t height;
  friend bool operator==(const Made&, const Made&) = default;
};

std::vector<Made> Creations(const std::vector<Call>& log) {
  std::vector<Made> made;
  for (const Call& call : log) {
    if (call.kind == CallKind::CreateResource) {
      made.push_back(Made{call.args[0], call.args[1], call.args[3], call.args[4], call.args[5]});
    }
  }
  return made;
}

class TargetResetTest : public test::NullRenderDeviceTest {
 protected:
  void TearDown() override {
    SetDeviceResourceHandlers(DeviceResourceList::kTargetTextures, DeviceResourceHandlers{});
    test::NullRenderDeviceTest::TearDown();
  }
};

TEST_F(TargetResetTest, AResetMakesEveryTargetTextureAgainLargestFirstEqualOnesInTheirOrder) {
  InstallTargetTextureResetHandlers();
  SetHolder small;
  SetHolder wide;
  SetHolder scene;
  // Depth and readback (size key 128 each), linear depth (512), scene buffers (256 and 64).
  ASSERT_TRUE(CreateRenderTargetSet(32, 32, 0x1 | 0x8, Format::A8R8G8B8, small.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(128, 16, 0x40 | 0x20, Format::A8R8G8B8, wide.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x2, Format::A8R8G8B8, scene.Slot()));
  const std::vector<Made> first = Creations(TakeLog());
  ASSERT_EQ(first.size(), 13u);

  // The expected order: by size key (width x bits / 8), largest first, equal keys in the order they
  // were made.
  std::vector<Made> expected = first;
  std::stable_sort(expected.begin(), expected.end(), [](const Made& a, const Made& b) {
    return a.width * BitsOf(a.format) / 8 > b.width * BitsOf(b.format) / 8;
  });

  // A loss, and the reset the video glue runs for it.
  control->LoseDevice();
  GetRenderDevice().OnLostDevice();
  EXPECT_EQ(FirstTargetTexture()->HasResource(), false);
  ASSERT_TRUE(GetRenderDevice().ResetSamePresentation()) << "a target texture kept the device from resetting";
  GetRenderDevice().OnResetDevice();
  const std::vector<Made> again = Creations(TakeLog());
  // The device makes its own back buffer and depth surface again too; the target textures are the
  // rest, in one run.
  const auto start = std::search(again.begin(), again.end(), expected.begin(), expected.end());
  EXPECT_NE(start, again.end()) << "the target textures were not made again in size order";
  for (const CTargetTexture* texture = FirstTargetTexture(); texture != nullptr;
       texture = texture->GetNextInList()) {
    EXPECT_TRUE(texture->HasResource());
  }
  EXPECT_NE(small->GetColorTexture(), nullptr);
  EXPECT_NE(scene->GetTexture(10), nullptr);
}

TEST_F(TargetResetTest, ReleaseDropsEveryResourceAndRecreateMakesThemAgain) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(32, 32, 0x1 | 0x40, Format::A8R8G8B8, set.Slot()));
  ReleaseTargetTextures();
  EXPECT_EQ(set->GetColorTexture(), nullptr);
  EXPECT_EQ(set->GetDepthSurface(0), nullptr);
  EXPECT_TRUE(RecreateTargetTextures());
  EXPECT_NE(set->GetColorTexture(), nullptr);
  EXPECT_NE(set->GetTexture(2), nullptr);
  EXPECT_NE(set->GetDepthSurface(0), nullptr);
}

// The readback copies live in system-memory textures the reset list makes again empty: a copy
// made before the reset is gone after it (locking it answers false, never an empty image as the
// copy), and a lock held across the reset ends with its texture (no pointer into freed memory).
TEST_F(TargetResetTest, AResetEndsTheReadbackCopiesAndTheirLock) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(8, 4, 0x8, Format::A8R8G8B8, set.Slot()));
  const auto fillRed = [&] {
    devicekit::ISurface* color = set->GetColorSurface();
    ASSERT_NE(color, nullptr);
    ASSERT_EQ(device->ColorFill(color, nullptr, 0xFFFF0000u), devicekit::kOk);
    color->Release();
  };
  fillRed();
  ASSERT_TRUE(set->CopyColorToReadback());
  ASSERT_TRUE(set->CopyColorToReadback());
  ASSERT_TRUE(set->LockReadback(false));
  ASSERT_NE(set->GetReadbackBits(), nullptr);

  ReleaseTargetTextures();
  EXPECT_FALSE(set->IsReadbackLocked()) << "the locked texture is gone";
  EXPECT_EQ(set->GetReadbackBits(), nullptr);
  EXPECT_EQ(set->GetReadbackPitch(), 0);
  ASSERT_TRUE(RecreateTargetTextures());
  EXPECT_FALSE(set->UnlockReadback()) << "nothing is locked any more";
  EXPECT_FALSE(set->LockReadback(false)) << "the latest copy went with the reset";
  EXPECT_FALSE(set->LockReadback(true)) << "so did the one before";

  // A copy made after the reset is there again (of the colour target the reset made anew).
  fillRed();
  ASSERT_TRUE(set->CopyColorToReadback());
  ASSERT_TRUE(set->LockReadback(false));
  const auto* pixel = static_cast<const uint8_t*>(set->GetReadbackBits());
  EXPECT_EQ(pixel[2], 0xFF) << "red, copied after the reset";
  EXPECT_FALSE(set->LockReadback(true)) << "already locked";
  EXPECT_TRUE(set->UnlockReadback());
  EXPECT_FALSE(set->LockReadback(true)) << "the older copy is still the one the reset took";
}

// Sets still bound when the device resets: the frame-map constants must not keep the released
// textures, and a back-buffer set bound again in the same layout sets its depth surface again
// (the reset put the device back on its own).
TEST_F(TargetResetTest, SetsBoundAcrossAResetLetGoOfTheOldTexturesAndBindAgainInFull) {
  InstallTargetTextureResetHandlers();
  SetHolder scene;
  SetHolder backBuffer;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x1 | 0x2, Format::A8R8G8B8, scene.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x400 | 0x1, Format::A8R8G8B8, backBuffer.Slot()));
  ASSERT_TRUE(backBuffer->Bind(0, IntPair{}, false, 0));
  ASSERT_TRUE(scene->Bind(0, IntPair{}, false, 3));
  const auto frameMap = [] {
    devicekit::IBaseTexture* texture = nullptr;
    std::memcpy(&texture, shader_constants::tCurFrameMap.GetValue(), sizeof texture);
    return texture;
  };
  ASSERT_NE(frameMap(), nullptr);

  control->LoseDevice();
  GetRenderDevice().OnLostDevice();
  EXPECT_EQ(frameMap(), nullptr) << "a constant kept a texture the reset released";
  ASSERT_TRUE(GetRenderDevice().ResetSamePresentation());
  GetRenderDevice().OnResetDevice();

  ASSERT_TRUE(backBuffer->Bind(0, IntPair{}, false, 0));
  devicekit::ISurface* depth = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), devicekit::kOk);
  if (depth != nullptr) depth->Release();
  ASSERT_NE(backBuffer->GetDepthSurface(0), nullptr);
  EXPECT_EQ(depth, backBuffer->GetDepthSurface(0)) << "the set's depth surface was not bound again";
  ASSERT_TRUE(scene->Bind(0, IntPair{}, false, 3));
  EXPECT_EQ(frameMap(), scene->GetTexture(0));
  scene->ForgetBinding();
  backBuffer->ForgetBinding();
}

}  // namespace
}  // namespace qv
