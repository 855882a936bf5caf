// Scene parameter records of any bytes through RenderSceneView on the null device: the first byte
// picks the view (perspective or orthographic, a target set with or without a deferred layout, the
// shadow setting, and whether the view's camera, sizes, depth range and rectangle come from the
// input too), the rest is laid over a fresh record, then over the view's numbers. No input may
// crash, and nothing non-finite reaches an effect: at every post pass's draw (seen through a
// post-pass backend that forwards to the renderer's own) every float of every global shader
// constant and of the pass's parameter block is finite, and so is every global after the view.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/ParameterKey.h"
#include "engine/render/post/PostPassBackend.h"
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

// Names the first constant that is not finite before failing.
void CheckConstant(const qv::CGlobalShaderConstant& constant, const char* name) {
  if (FloatsFinite(constant)) return;
  std::fprintf(stderr, "not finite: %s\n", name);
  Check(false);
}

void CheckConstants() {
#define QV_CHECK_CONSTANT(name, type, count) CheckConstant(qv::shader_constants::name, #name);
  QV_STATIC_SHADER_CONSTANTS(QV_CHECK_CONSTANT)
#undef QV_CHECK_CONSTANT
}

bool BlockFloatsFinite(const qv::CParameterBlock& block) {
  for (const uint8_t* e = block.BeginEntries(); e != block.EndEntries();
       e = qv::CParameterBlock::NextEntry(e)) {
    const uint32_t type = qv::GetParameterKeyType(qv::CParameterBlock::GetEntryKey(e));
    if (type == qv::kParameterTypeTexture || type == qv::kParameterTypeInt ||
        type == qv::kParameterTypeBool) {
      continue;
    }
    const uint32_t count = qv::CParameterBlock::GetEntryValueSize(e) / sizeof(float);
    for (uint32_t i = 0; i < count; ++i) {
      float value = 0.0f;
      std::memcpy(&value, qv::CParameterBlock::GetEntryValue(e) + i * sizeof(float), sizeof value);
      if (!std::isfinite(value)) return false;
    }
  }
  return true;
}

// The renderer's own post-pass backend, with every draw's constants checked first.
class CheckingPostBackend final : public qv::IPostPassBackend {
 public:
  qv::RenderMachineState GetState() override { return real_.GetState(); }
  qv::SavedPostTarget SaveTarget() override { return real_.SaveTarget(); }
  bool RestoreTarget(const qv::SavedPostTarget& saved) override { return real_.RestoreTarget(saved); }
  bool BindTarget(qv::CRenderTargetSet* set, int32_t layout, uint32_t clearFlags) override {
    return real_.BindTarget(set, layout, clearFlags);
  }
  bool ResolveTarget(uint32_t flags) override { return real_.ResolveTarget(flags); }
  bool ForgetTarget() override { return real_.ForgetTarget(); }
  bool CopyViewToLastFrame() override { return real_.CopyViewToLastFrame(); }
  void BindFrameMapConstants(qv::CRenderTargetSet& set) override { real_.BindFrameMapConstants(set); }
  void ClearFrameMapConstants() override { real_.ClearFrameMapConstants(); }
  void DrawPass(qv::PostMaterial material, const qv::CParameterBlock* block, uint32_t technique) override {
    CheckConstants();
    if (block != nullptr) Check(BlockFloatsFinite(*block));
    real_.DrawPass(material, block, technique);
  }
  void BeginMarker(const char* name) override { real_.BeginMarker(name); }
  void EndMarker() override { real_.EndMarker(); }

 private:
  qv::IPostPassBackend& real_ = qv::GetDefaultPostPassBackend();
};

// The view's numbers, when the input gives them.
struct ViewNumbers {
  qv::Vec3 position;
  qv::Quaternion rotation;
  float sizeX = 1.0f;
  float sizeY = 1.0f;
  float nearZ = 0.25f;
  float farZ = 2000.0f;
  qv::NormalisedRect rect;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  static CheckingPostBackend postBackend;
  qv::SetPostPassBackend(&postBackend);
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  qv::RenderSceneParams params;
  std::memcpy(static_cast<void*>(&params), data + 1, std::min(size - 1, sizeof(params)));

  qv::CRenderStateMachine& machine = qv::GetRenderStateMachine();
  Check(machine.BeginDevice(1));
  Check(machine.BeginFrame(1.0));
  Check(machine.SetTarget((choice & 1) != 0 ? setup.plain : setup.deferred, 0, 0, qv::IntPair{}, 0));
  qv::RigidTransform camera({1.0f, 2.0f, -3.0f}, qv::Quaternion());
  bool viewSet = false;
  if ((choice & 16) != 0) {
    // Any numbers: the state machine refuses what it cannot build, and what it builds must draw.
    ViewNumbers view;
    const size_t at = 1 + sizeof(params);
    if (size > at) std::memcpy(static_cast<void*>(&view), data + at, std::min(size - at, sizeof(view)));
    camera = qv::RigidTransform(view.position, view.rotation);
    viewSet = (choice & 2) != 0 ? machine.SetOrthoView(camera, qv::ViewPair{view.sizeX, view.sizeY},
                                                       view.rect, view.nearZ, view.farZ)
                                : machine.SetPerspectiveView(camera, view.sizeX, view.sizeY, view.rect,
                                                             view.nearZ, view.farZ);
  } else if ((choice & 2) != 0) {
    viewSet = machine.SetOrthoView(camera, qv::ViewPair{10.0f, 8.0f}, qv::NormalisedRect{}, 0.0f, 500.0f);
    Check(viewSet);
  } else {
    viewSet = machine.SetPerspectiveView(camera, 1.4f, 1.1f, qv::NormalisedRect{}, 0.25f, 2000.0f);
    Check(viewSet);
  }
  qv::SetDrawShadowsCopy((choice & 4) == 0);
  if (viewSet) {
    const qv::Vec3 point{0.5f, 0.5f, 0.5f};
    Check(qv::RenderSceneView(nullptr, 0, (choice & 8) != 0 ? &point : nullptr, params));
    CheckConstants();
    Check(machine.EndView());
  }
  Check(machine.EndTarget(0));
  Check(machine.EndFrame());
  Check(machine.EndDevice());
  return 0;
}
