// The state names an effect source may assign, each with the device state it sets and the kind of
// value it takes, and the names of those values. Names of states and values are matched ignoring
// case. The render states are the ones the device applies; the sampler states are all of the
// device's sampler states that a texture read depends on.
//
// Values by kind (a value is the tokens between `=` and `;`):
//   bool           true / false, or 0 / 1
//   blend          Zero One SrcColor InvSrcColor SrcAlpha InvSrcAlpha DestAlpha InvDestAlpha
//                  DestColor InvDestColor SrcAlphaSat BlendFactor InvBlendFactor
//   blend op       Add Subtract RevSubtract Min Max
//   compare        Never Less Equal LessEqual Greater NotEqual GreaterEqual Always
//   cull           None CW CCW
//   fill           Point Wireframe Solid
//   stencil op     Keep Zero Replace IncrSat DecrSat Invert Incr Decr
//   colour mask    Red, Green, Blue, Alpha joined by `|`, All, None, or an integer 0-15
//   byte           an integer 0-255
//   unsigned       an integer 0-4294967295 (decimal or 0x hexadecimal; colours are 0xAARRGGBB)
//   float          a number, negative allowed (the state holds the float's bits)
//   address        Wrap Mirror Clamp Border MirrorOnce
//   filter         None Point Linear Anisotropic
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxbuild/EffectSourceLexer.h"

namespace qv::tools {

enum class StateValueKind {
  kBool,
  kBlend,
  kBlendOp,
  kCompare,
  kCull,
  kFill,
  kStencilOp,
  kColorMask,
  kByte,
  kUnsigned,
  kFloat,
  kAddress,
  kFilter,
};

struct EffectStateName {
  const char* name;
  uint32_t state;  // devicekit::RenderState or devicekit::SamplerState
  StateValueKind kind;
};

// Null when the name is no render state (sampler state) an effect may assign.
const EffectStateName* FindRenderStateName(const std::string& name);
const EffectStateName* FindSamplerStateName(const std::string& name);

// The value of the tokens for the state; throws EffectSourceFault at `line` naming the state and
// what it takes when they are not one.
uint32_t ReadStateValue(const EffectStateName& state, const std::vector<EffectToken>& value, uint32_t line);

}  // namespace qv::tools
