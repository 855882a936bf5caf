// Material draws of the draw primitives: the materials and their effect load the way the engine
// loads them (".fxo" and ".mat" files in a private mounted folder, the real "fxo" and "mat"
// handlers on the render finalisation queue), around the draw-primitive scene (DrawPrimScene.h)
// on the device the subclass makes.
//
// The material effect "shaders\test\tinted.fxo" (technique Translucent_Rigid, `passes` passes):
// position through k_mObjectToClip (what Begin writes: the view's pixel-to-clip), the texture
// tDiffuse (sampler sDiffuseSampler, point filtering) times vTint, without blending. Both are
// material parameters.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/render/material/Material.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/thread/FxoResourceType.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "tests/render/drawprim/DrawPrimEffects.h"
#include "tests/render/drawprim/DrawPrimScene.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/fxbuild/EffectCompiler.h"
#include "tools/material/MaterialWriter.h"

namespace qv::test {

inline constexpr char kTintedEffect[] = "shaders\\test\\tinted.fxo";
inline constexpr char kTintedMaterial[] = "materials\\test\\tinted.mat";

// The tinted effect's source with `passes` passes.
inline std::string TintedEffectSource(uint32_t passes) {
  std::string source = R"(
float4x4 k_mObjectToClip;
texture tDiffuse < bool InstanceParam = true; >;
float4 vTint < bool InstanceParam = true; > = {1, 1, 1, 1};
sampler2D sDiffuseSampler = sampler_state {
  Texture = <tDiffuse>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
glsl vertex VS_Tinted {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec2 vTexCoord;
  void main() {
    gl_Position = k_mObjectToClip * vec4(inPosition, 1.0);
    vTexCoord = inTexCoord;
  }
}
glsl fragment PS_Tinted {
  in vec2 vTexCoord;
  out vec4 outColor;
  void main() { outColor = texture(sDiffuseSampler, vTexCoord) * vTint; }
}
technique Translucent_Rigid {
)";
  for (uint32_t pass = 0; pass < passes; ++pass) {
    source += "  pass P" + std::to_string(pass) +
              " { AlphaBlendEnable = false; VertexShader = VS_Tinted; PixelShader = PS_Tinted; }\n";
  }
  return source + "}\n";
}

template <class DeviceBase>
class DrawPrimMaterialTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& [name, type] : {std::pair{kMaterialTypeName, CreateMaterialResourceType()},
                                     std::pair{kFxoTypeName, CreateFxoResourceType()}}) {
      ASSERT_TRUE(GetResourceTypeRegistry().Add(name, type, kFinalizeQueueRender));
      type->Release();
    }
    typesAdded = true;
    deviceBase.Make();
    if (HasFatalFailure() || IsSkipped()) return;
    device = deviceBase.device;
    scene.Build();
  }

  void TearDown() override {
    if (deviceBase.Made()) scene.Unwind();
    // The effects and materials still loaded go in the manager's shutdown, while the device lives.
    ResourceCoreTest::TearDown();
    if (typesAdded) {
      GetResourceTypeRegistry().Remove(kMaterialTypeName);
      GetResourceTypeRegistry().Remove(kFxoTypeName);
    }
    deviceBase.Release();
  }

  // Writes the tinted effect and a material of it (tint and texture name), loads both and answers a
  // reference to the material (the caller releases it).
  CMaterialReference* LoadTintedMaterial(uint32_t passes, const std::vector<float>& tint) {
    tools::CompiledEffect compiled;
    tools::EffectBuildError error;
    EXPECT_TRUE(tools::CompileEffectSource(TintedEffectSource(passes), "tinted.fx", compiled, error))
        << error.Format();
    const std::vector<uint8_t> effect = ContainerOf(compiled.payload);
    folder.WriteFile(NativeName(kTintedEffect), std::string(effect.begin(), effect.end()));
    tools::MaterialContent content;
    content.effectName = kTintedEffect;
    content.parameters = {tools::MaterialParameter::Floats("vTint", tint),
                          tools::MaterialParameter::Texture("tDiffuse", "textures\\test\\absent.tex")};
    const std::vector<uint8_t> material = tools::WriteMaterial(content);
    folder.WriteFile(NativeName(kTintedMaterial), std::string(material.begin(), material.end()));
    Lock(kTintedEffect);
    Lock(kTintedMaterial);
    Settle();
    return CMaterialReference::Create(kTintedMaterial);
  }

  static std::string NativeName(std::string name) {
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    return name;
  }

  // Loads and finalises what was asked for, as the loader and the render thread do.
  static void Settle() {
    Serve();
    Finalise(-1.0, kFinalizeQueueRender);
  }

  bool typesAdded = false;
  DeviceBase deviceBase;
  devicekit::IDevice* device = nullptr;
  DrawPrimScene scene;
  IRenderDrawPrim& handle = GetDrawPrimHandle();
};

}  // namespace qv::test
