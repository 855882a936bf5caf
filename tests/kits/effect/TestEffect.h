// The payloads the effect kit's tests run: a small effect with one parameter of every supported
// shape, two programs and two techniques, made with the payload writer. Tests change a copy of
// the description to make the fault they look at.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/fxbuild/EffectPayloadWriter.h"

namespace effectkit::test {

// Parameter indices of TestEffect().
enum TestParameter : uint16_t {
  kWorld = 0,     // float4x4 "k_mWorld" (semantic "WORLD"), shared
  kTint = 1,      // float4 "vTint" = (1, 0.5, 0.25, 1), annotations InstanceParam (bool), UIName (string),
                  // Weight (float 0.75), Order (int -3)
  kScale = 2,     // float "fScale" = 2.5
  kMode = 3,      // int "iMode" = 7
  kFlag = 4,      // bool "bFlag" = true
  kDiffuse = 5,   // texture2D "tDiffuse", read by sampler "sDiffuseSampler" (unit 3) in pass "Colour"
  kUnused = 6,    // float4 "vUnused": declared by no source, used by no pass
  kBones = 7,     // float4 "aBones"[3]
  kAffine = 8,    // float4x3 "k_mAffine" (3 rows x 4 columns)
  kParameterCount = 9,
};

// Techniques: 0 "Translucent_Rigid" (pass "Colour": program 0 with every parameter but vUnused,
// blending on, cull none, sampler sDiffuseSampler on unit 3 with min filter linear and address U
// clamp), 1 "Depth_Rigid" (pass "Depth": program 1 with k_mWorld only, z write off; pass
// "Second": program 1 again, z func always). Annotations: technique 0 "Group" = "translucent",
// pass "Colour" "SortKey" = 5.
qv::tools::EffectPayloadDescription TestEffect();

std::vector<uint8_t> Payload(const qv::tools::EffectPayloadDescription& description);

}  // namespace effectkit::test
