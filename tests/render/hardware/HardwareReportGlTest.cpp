// The fill-rate measurement's quads with the fill material on GL (llvmpipe): one list covers the
// whole 256 x 256 target with the material's colour.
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
#include "tests/render/hardware/HardwareGlFixture.h"

namespace qv::test {
namespace {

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

}  // namespace
}  // namespace qv::test
