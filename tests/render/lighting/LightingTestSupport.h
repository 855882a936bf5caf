// What the lighting tests share: scene lights made in the single-thread ring (SceneTestSupport.h),
// a perspective view looking down +z from the origin, and a light-pass device that records the
// calls as text lines instead of drawing.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/render/lighting/DeferredLights.h"
#include "engine/render/lighting/LightPassDevice.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/view/RenderStateMachine.h"
#include "engine/resource/core/ResourceHandle.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv::test {

// 256 x 256 pixels, a 90 degree field of view, near 1, looking down +z from the origin.
inline CViewState ForwardView() {
  CViewState view;
  EXPECT_TRUE(view.Build(RigidTransform(), ViewPair{1.0f, 1.0f}, ViewPair{}, PixelRect{0, 0, 256, 256},
                         ViewMode::kPerspective, 1.0f, 1000.0f));
  return view;
}

// A white point light of range 1 at the position.
inline ScenePointLightDescription PointAt(const Vec3& position, float range = 1.0f) {
  ScenePointLightDescription description;
  description.transform.position = position;
  description.range = range;
  description.colour = 0xFFFFFFFFu;
  return description;
}

// A list entry for the light with its stencil-clear flag.
inline LightEntry EntryOf(CSceneLight& light, uint8_t stencilClear) {
  LightEntry entry;
  entry.light = &light;
  entry.stencilClear = stencilClear;
  return entry;
}

// Records the calls as lines: "bind 1", "begin lighting", "end lighting", "clear stencil",
// "screen begin"/"screen end", "draw sphere <material file> t3 f0 <shadow texture>", "marker <name>",
// "marker end".
class RecordingLightDevice final : public ILightPassDevice {
 public:
  int32_t GetBoundLayout() override { return layout; }
  bool BindLayout(int32_t newLayout) override {
    lines.push_back("bind " + std::to_string(newLayout));
    layout = newLayout;
    return true;
  }
  bool BeginStates(LightStateBlock block) override {
    lines.push_back(std::string("begin ") + BlockName(block));
    return true;
  }
  void EndStates(LightStateBlock block) override { lines.push_back(std::string("end ") + BlockName(block)); }
  void ClearStencil() override { lines.push_back("clear stencil"); }
  bool IsMaterialLoaded(ResourceHandle* material) override {
    return material != nullptr && missing.count(FileName(material)) == 0;
  }
  void BeginScreenPasses() override { lines.push_back("screen begin"); }
  void EndScreenPasses() override { lines.push_back("screen end"); }
  void Draw(LightDrawShape shape, ResourceHandle* material, uint32_t technique, uint32_t flags) override {
    static const char* const kShapes[] = {"screen", "sphere", "box", "cone"};
    lines.push_back(std::string("draw ") + kShapes[static_cast<int>(shape)] + " " + FileName(material) +
                    " t" + std::to_string(technique) + " f" + std::to_string(flags) + " " +
                    ShadowTextureName());
  }
  IDeviceTexture* GetTargetTexture(uint32_t kind) override {
    if (kind == 9 && hasShadowMap) return Fake(0);
    if (kind == 10 && hasShadowMask) return Fake(1);
    if (kind == 7) return Fake(3);
    return nullptr;
  }
  IDeviceTexture* GetUnshadowedTexture() override { return Fake(2); }
  ParameterDrawContext GetDrawContext() override { return {}; }
  void BeginMarker(const char* name) override { lines.push_back(std::string("marker ") + name); }
  void EndMarker() override { lines.push_back("marker end"); }

  // Only the lines that start with the prefix.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    }
    return kept;
  }

  static std::string FileName(ResourceHandle* material) {
    if (material == nullptr || material->GetName() == nullptr) return "none";
    const std::string name = material->GetName();
    const size_t slash = name.find_last_of('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
  }

  // What tShadowMapPoint holds now: "map", "mask", "white" or "none".
  std::string ShadowTextureName() {
    IDeviceTexture* texture = nullptr;
    std::memcpy(&texture, shader_constants::tShadowMapPoint.GetValue(), sizeof texture);
    if (texture == Fake(0)) return "map";
    if (texture == Fake(1)) return "mask";
    if (texture == Fake(2)) return "white";
    return texture == nullptr ? "none" : "other";
  }
  // Stand-ins for the set's textures: only their addresses are used.
  IDeviceTexture* Fake(int index) { return reinterpret_cast<IDeviceTexture*>(&fakes_[index]); }

  int32_t layout = 3;
  bool hasShadowMap = true;
  bool hasShadowMask = true;
  std::vector<std::string> lines;
  std::set<std::string> missing;  // material file names that count as not loaded

 private:
  uint64_t fakes_[4] = {};
  static const char* BlockName(LightStateBlock block) {
    switch (block) {
      case LightStateBlock::kDeferredLighting:
        return "lighting";
      case LightStateBlock::kVolumeStencil:
        return "stencil";
      case LightStateBlock::kVolumeInside:
        return "inside";
      case LightStateBlock::kVolumeOutside:
        return "outside";
    }
    return "?";
  }
};

}  // namespace qv::test
