// Scene parameter records of any bytes through RenderSceneView on the null device: the first byte
// picks the view (perspective or orthographic, a target set with or without a deferred layout, the
// shadow setting), the rest is laid over a fresh record. No input may crash, and after the view
// every float of every global shader constant is finite: nothing non-finite reaches an effect.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/sceneframe/DrawShadowsSetting.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/render/view/RenderStateMachine.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

struct Setup {
  qv::CRenderTargetSet* deferred = nullptr;
  qv::CRenderTargetSet* plain = nullptr;

  Setup() {
    qv::UseNullDeviceBackend(devicekit::null::NullScript());
    qv::RendererRequest request;
    request.settings.width = 320;
    request.settings.height = 240;
    qv::DeviceSettings result;
    Check(qv::GetRenderDevice().Create(request, true, result));
    devicekit::null::GetControl(qv::GetRenderDevice().GetDevice())->SetLogging(false);
    using namespace qv::target_flags;
    Check(qv::CreateRenderTargetSet(32, 24, kDepth | kSceneBuffers | kLinearDepth,
                                    devicekit::Format::A8R8G8B8, deferred));
    Check(qv::CreateRenderTargetSet(32, 24, kDepth, devicekit::Format::A8R8G8B8, plain));
  }
};

bool FloatsFinite(const qv::CGlobalShaderConstant& constant) {
  using qv::GlobalConstantType;
  switch (constant.GetType()) {
    case GlobalConstantType::kTexture:
    case GlobalConstantType::kInt:
    case GlobalConstantType::kBool:
      return true;
    default:
      break;
  }
  const auto* values = static_cast<const float*>(constant.GetValue());
  for (uint32_t i = 0; i < constant.GetValueSize() / sizeof(float); ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

void CheckConstants() {
#define QV_CHECK_CONSTANT(name, type, count) Check(FloatsFinite(qv::shader_constants::name));
  QV_STATIC_SHADER_CONSTANTS(QV_CHECK_CONSTANT)
#undef QV_CHECK_CONSTANT
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  qv::RenderSceneParams params;
  std::memcpy(static_cast<void*>(&params), data + 1, std::min(size - 1, sizeof(params)));

  qv::CRenderStateMachine& machine = qv::GetRenderStateMachine();
  Check(machine.BeginDevice(1));
  Check(machine.BeginFrame(1.0));
  Check(machine.SetTarget((choice & 1) != 0 ? setup.plain : setup.deferred, 0, 0, qv::IntPair{}, 0));
  const qv::RigidTransform camera({1.0f, 2.0f, -3.0f}, qv::Quaternion());
  if ((choice & 2) != 0) {
    Check(machine.SetOrthoView(camera, qv::ViewPair{10.0f, 8.0f}, qv::NormalisedRect{}, 0.0f, 500.0f));
  } else {
    Check(machine.SetPerspectiveView(camera, 1.4f, 1.1f, qv::NormalisedRect{}, 0.25f, 2000.0f));
  }
  qv::SetDrawShadowsCopy((choice & 4) == 0);
  const qv::Vec3 point{0.5f, 0.5f, 0.5f};
  Check(qv::RenderSceneView(nullptr, 0, (choice & 8) != 0 ? &point : nullptr, params));
  CheckConstants();
  Check(machine.EndView());
  Check(machine.EndTarget(0));
  Check(machine.EndFrame());
  Check(machine.EndDevice());
  return 0;
}
