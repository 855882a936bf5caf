// The stand-in render services: the default set behind the render-service seam
// (RenderServiceSteps.h) until the subsystems that own each step replace them. They let the
// engine start and stop its render thread, register its resource kinds and run headless today.
//
// - The device: a recording stand-in. Create and reset succeed, copy the request's settings into
//   the result (the name cut to 127 characters, no window link) and record what they got.
// - The resource-type handlers ("tex" and the seven render-thread kinds): every load is refused
//   (answers null), so a load of such a file fails cleanly instead of handing out data nobody
//   can draw.
// - Effect creation refuses (answers null): an "fxo" resource then fails at finalisation.
// - Clearing the named instances is real: it clears the process's named-instance table.
// - Every other step does nothing and succeeds.
//
// Threads: as the seam says for each step; the device record is read by the main thread.
#pragma once

#include <cstdint>

#include "engine/render/headless/DeviceSettings.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RendererRequest.h"

namespace qv {

// What the device stand-in was last asked.
struct StandInDeviceRecord {
  uint32_t creates = 0;
  uint32_t resets = 0;
  uint32_t releases = 0;
  RendererRequest lastRequest;
  bool lastWindowed = false;
  bool exists = false;
};

class CStandInRenderServiceSteps : public IRenderServiceSteps {
 public:
  bool AllocateCustomDrawMemory() override { return true; }

  bool CreateDevice(const RendererRequest& request, bool windowed, DeviceSettings& out) override;
  void ReleaseResetResources() override {}
  bool ResetDevice(const RendererRequest& request, bool windowed, DeviceSettings& out) override;
  void RestoreResetResources() override {}
  void ReleaseDevice() override;

  CResourceType* CreateResourceType(const char* typeName) override;
  void* CreateEffect(const uint8_t* /*bytes*/, uint32_t /*length*/, const char* /*name*/) override {
    return nullptr;
  }
  void DestroyEffect(void* /*effect*/) override {}

  bool StartMovieManager() override { return true; }
  bool BuildSystemResources() override { return true; }
  void ReleaseSystemResources() override {}
  bool InitDrawPrimitives() override { return true; }
  void ReleaseDrawPrimitives() override {}
  bool CreateUIRenderer() override { return true; }
  void ForgetUIRenderer() override {}
  bool CreatePostEffectBlock(PostEffectBlock /*block*/) override { return true; }
  void ReleasePostEffectBlock(PostEffectBlock /*block*/) override {}
  bool BeginStateMachineDevice(bool /*threaded*/) override { return true; }
  void EndStateMachineDevice() override {}
  // Not a stand-in: the process's named-instance table exists.
  void ClearNamedInstances() override;

  const StandInDeviceRecord& GetDeviceRecord() const { return device_; }

 private:
  void RecordDevice(const RendererRequest& request, bool windowed, DeviceSettings& out);

  StandInDeviceRecord device_;
};

// The process's stand-in set (what GetRenderServiceSteps answers while nothing is installed).
CStandInRenderServiceSteps& GetStandInRenderServiceSteps();

// A new handler (count 1) whose load refuses every stream.
CResourceType* CreateRefusingResourceType();

}  // namespace qv
