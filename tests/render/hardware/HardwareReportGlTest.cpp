// The hardware report of the running renderer on GL (llvmpipe): the fill rate is measured on the
// render thread while the caller waits, between frames the render thread draws, and comes out
// positive and finite (its material's effect loaded by the first measurement); the fill
// material's quads cover the whole 256 x 256 target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/device/AdapterList.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/hardware/FillRate.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/renderer/ArenaSceneFixture.h"

namespace qv::test {
namespace {

class HardwareReportGlTest : public ArenaSceneTest {
 protected:
  void SetUp() override {
    if (!StartRenderer(DeviceBackendKind::kGl)) GTEST_SKIP() << "no GL device here";
  }
};

// What the render thread found, read by the caller after the sync.
struct CoverageProbe {
  bool drawn = false;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top first
};

// Render thread, between frames: one list of the measurement's quads with the fill material into
// a cleared 256 x 256 set, read back.
void DrawOneFillList(CoverageProbe* probe) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  CRenderStateMachine& machine = GetRenderStateMachine();
  CRenderTargetSet* set = nullptr;
  if (device == nullptr || GetCurrentDrawPrimRenderer() == nullptr ||
      !CreateRenderTargetSet(kFillTargetSize, kFillTargetSize, 0, devicekit::Format::A8R8G8B8, set)) {
    return;
  }
  const std::vector<DrawPrimMaterialVertex> quads = MakeFillRateQuads();
  if (machine.BeginFrame(0.0)) {
    if (machine.SetTarget(set, 0, 0, IntPair{}, 0)) {
      if (machine.SetScreenView(NormalisedRect{})) {
        device->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF000000u, 1.0f, 0);
        GetCurrentDrawPrimRenderer()->DrawQuadList(
            quads.data(), kFillQuadsPerList, GetSystemResources().GetMaterial(EngineMaterial::kTestFill20),
            nullptr, 0, 0);
        probe->drawn = true;
        machine.EndView();
      }
      machine.EndTarget(0);
    }
    machine.EndFrame();
  }
  devicekit::ITexture* staging = nullptr;
  devicekit::ISurface* source = nullptr;
  devicekit::ISurface* destination = nullptr;
  if (device->CreateTexture(kFillTargetSize, kFillTargetSize, 1, 0, devicekit::Format::A8R8G8B8,
                            devicekit::Pool::SystemMem, &staging) == devicekit::kOk) {
    set->GetColorTexture()->GetSurfaceLevel(0, &source);
    staging->GetSurfaceLevel(0, &destination);
    devicekit::LockedRect locked;
    if (device->GetRenderTargetData(source, destination) == devicekit::kOk &&
        staging->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly) == devicekit::kOk) {
      probe->pixels.resize(kFillTargetSize * kFillTargetSize);
      for (uint32_t y = 0; y < kFillTargetSize; ++y) {
        std::memcpy(&probe->pixels[y * kFillTargetSize],
                    static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                    kFillTargetSize * sizeof(uint32_t));
      }
      staging->UnlockRect(0);
    }
    if (source != nullptr) source->Release();
    if (destination != nullptr) destination->Release();
    staging->Release();
  }
  set->Release();
}

TEST_F(HardwareReportGlTest, TheFillMaterialsQuadsCoverTheWholeTarget) {
  // The first measurement loads the material's effect (engine effects load on first use).
  ASSERT_GT(MeasureFillRateFromCaller().pixelsPerSecond, 0.0);
  CoverageProbe probe;
  GetRenderCommandQueue().PostCall(&DrawOneFillList, &probe);
  GetRenderCommandQueue().Kick();
  renderer.Sync();
  ASSERT_TRUE(probe.drawn);
  ASSERT_EQ(probe.pixels.size(), size_t{kFillTargetSize} * kFillTargetSize);
  // vFillColour (0.5, 0.5, 0.5, 1) everywhere, the corners and edges included.
  uint32_t uncovered = 0;
  for (uint32_t pixel : probe.pixels) {
    const uint32_t red = (pixel >> 16) & 0xFF;
    if ((pixel >> 24) != 0xFF || red < 0x7E || red > 0x81 || ((pixel >> 8) & 0xFF) != red ||
        (pixel & 0xFF) != red) {
      ++uncovered;
    }
  }
  EXPECT_EQ(uncovered, 0u) << "top-left " << std::hex << probe.pixels.front() << ", bottom-right "
                           << probe.pixels.back();
}

TEST_F(HardwareReportGlTest, TheFillRateIsMeasuredOnTheRenderThreadBetweenItsFrames) {
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF203040u));
  renderer.Sync();
  const uint64_t presentedBefore = GetRenderDevice().GetPresentedFrameCount();
  // A frame posted and not waited for: the render thread draws it while this thread fills the
  // report's own fields; the measurement is posted behind it.
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF405060u));
  HardwareReport report;
  ASSERT_TRUE(renderer.handle.GetHardwareReport(&report, 1));
  EXPECT_TRUE(std::isfinite(report.fillRateMPixels));
  EXPECT_GT(report.fillRateMPixels, 0.0f);
#if defined(__x86_64__)
  EXPECT_GT(report.processorGHz, 0.0f);
#endif
  EXPECT_FLOAT_EQ(report.pixelShaderVersion, 3.0f);
  EXPECT_FLOAT_EQ(report.vertexShaderVersion, 3.0f);
  const std::string adapter = GetRenderDevice().GetAdapter()->identifier.description;
  if (adapter.find("llvmpipe") != std::string::npos) EXPECT_EQ(report.videoMemoryMB, 0u) << adapter;

  // The run itself: on the render thread, then frames go on.
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF607080u));
  const FillRateRun run = MeasureFillRateFromCaller();
  EXPECT_EQ(run.threadKind, kThreadKindRender);
  EXPECT_GT(run.pixelsPerSecond, 0.0);
  EXPECT_FALSE(run.abandoned);
  EXPECT_GE(run.passes, 7u);
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF8090A0u));
  renderer.Sync();
  EXPECT_EQ(GetRenderDevice().GetPresentedFrameCount(), presentedBefore + 3);
}

}  // namespace
}  // namespace qv::test
