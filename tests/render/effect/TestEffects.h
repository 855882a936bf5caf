// Effects the shader-effect tests load, written with the effect payload and container writers.
//
// The usage effect (null device; its GLSL is only declarations): parameters
//   0 k_mObjectToWorld   float4x3, a static global constant     used by Translucent_Rigid
//   1 k_vEffectTestTint  float4, a global constant the test makes used by Depth_Skeletal
//   2 vMaterialColour    float4, InstanceParam                   Translucent_Rigid, FullDeferred_Rigid_MeshType3
//   3 tDiffuse           texture, InstanceParam (sDiffuseSampler, unit 2)  Translucent_Rigid
//   4 fSpecular          float, InstanceParam, UseAtRuntime true Depth_Skeletal
//   5 fNotAtRuntime      float, InstanceParam, UseAtRuntime false
//   6 fPlain             float, no annotation
//   7 fLiteral           float, literal, InstanceParam
//   8 fInstanceFalse     float, InstanceParam false
//   9 fRuntimeText       float, InstanceParam, UseAtRuntime "yes" (not a bool)  FullDeferred_Rigid_MeshType3
//  10 vUnused            float4, InstanceParam                   used by no technique
//  11 tCube              cube texture, InstanceParam (not an engine type)
//  12 k_vEffectTestIdle  float4, a global constant the test makes, InstanceParam, used by none
// and techniques Translucent_Rigid, FullDeferred_Rigid_MeshType3, Depth_Skeletal, Not_A_Technique.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv::test {

inline constexpr char kTestTintConstant[] = "k_vEffectTestTint";
inline constexpr char kTestIdleConstant[] = "k_vEffectTestIdle";

tools::EffectPayloadDescription UsageEffect();

// A texture effect with `count` texture parameters t0, t1, ... (InstanceParam), each read by the
// sampler s0Sampler, s1Sampler, ... on unit (index + firstUnit) of the one pass of its technique
// Translucent_Rigid; textures listed in `globalTextures` are named after global texture
// constants instead (their sampler names follow the same rule).
tools::EffectPayloadDescription TextureEffect(uint32_t count, uint32_t firstUnit,
                                              const std::vector<std::string>& globalTextures = {});

// The container of a payload, with optional annotations.
std::vector<uint8_t> Container(const tools::EffectPayloadDescription& effect, uint32_t version = 4,
                               const std::vector<tools::ContainerAnnotation>& annotations = {});

}  // namespace qv::test
