/*
 * Answers which value a render or sampler state starts with, and which state ids are known at all.
 * Render states come from one constant table; an index built from it on first use turns an id into
 * a row number, so the known-check and the lookup cannot disagree with the table. Sampler states
 * have no table: a range check and a switch serve them. Nothing here changes once the index is
 * built.
 */
#include "kits/device/core/StateDefaults.h"

#include <array>

namespace devicekit {

namespace {

using RS = RenderState;

// Values are raw 32-bit words, so float states hold the float's bits: in 0x42800000 the exponent
// field is 133, and 2 to the power 133 - 127 is 64.0. A new row is enough to make a state known,
// but its id must be below kRenderStateLimit, because the index is filled without a bounds check.
const RenderStateDefault kRenderStateDefaults[] = {
    {RS::ZEnable, 1},
    {RS::FillMode, fill::kSolid},
    {RS::ShadeMode, shade::kGouraud},
    {RS::ZWriteEnable, 1},
    {RS::AlphaTestEnable, 0},
    {RS::LastPixel, 1},
    {RS::SrcBlend, blend::kOne},
    {RS::DestBlend, blend::kZero},
    {RS::CullMode, cull::kCcw},
    {RS::ZFunc, cmp::kLessEqual},
    {RS::AlphaRef, 0},
    {RS::AlphaFunc, cmp::kAlways},
    {RS::DitherEnable, 0},
    {RS::AlphaBlendEnable, 0},
    {RS::FogEnable, 0},
    {RS::SpecularEnable, 0},
    {RS::FogColor, 0},
    {RS::FogTableMode, fog::kNone},
    {RS::FogStart, 0x00000000u},    // 0.0f
    {RS::FogEnd, 0x3F800000u},      // 1.0f
    {RS::FogDensity, 0x3F800000u},  // 1.0f
    {RS::RangeFogEnable, 0},
    {RS::StencilEnable, 0},
    {RS::StencilFail, stencilop::kKeep},
    {RS::StencilZFail, stencilop::kKeep},
    {RS::StencilPass, stencilop::kKeep},
    {RS::StencilFunc, cmp::kAlways},
    {RS::StencilRef, 0},
    {RS::StencilMask, 0xFFFFFFFFu},
    {RS::StencilWriteMask, 0xFFFFFFFFu},
    {RS::TextureFactor, 0xFFFFFFFFu},
    {RS::Wrap0, 0},
    {RS::Wrap1, 0},
    {RS::Wrap2, 0},
    {RS::Wrap3, 0},
    {RS::Wrap4, 0},
    {RS::Wrap5, 0},
    {RS::Wrap6, 0},
    {RS::Wrap7, 0},
    {RS::Clipping, 1},
    {RS::Lighting, 1},
    {RS::Ambient, 0},
    {RS::FogVertexMode, fog::kNone},
    {RS::ColorVertex, 1},
    {RS::LocalViewer, 1},
    {RS::NormalizeNormals, 0},
    {RS::DiffuseMaterialSource, 1},   // the first vertex colour
    {RS::SpecularMaterialSource, 2},  // the second vertex colour
    {RS::AmbientMaterialSource, 0},   // the material
    {RS::EmissiveMaterialSource, 0},  // the material
    {RS::VertexBlend, 0},
    {RS::ClipPlaneEnable, 0},
    {RS::PointSize, 0x3F800000u},     // 1.0f
    {RS::PointSizeMin, 0x3F800000u},  // 1.0f
    {RS::PointSpriteEnable, 0},
    {RS::PointScaleEnable, 0},
    {RS::PointScaleA, 0x3F800000u},  // 1.0f
    {RS::PointScaleB, 0},
    {RS::PointScaleC, 0},
    {RS::MultiSampleAntialias, 1},
    {RS::MultiSampleMask, 0xFFFFFFFFu},
    {RS::PatchEdgeStyle, 0},
    {RS::DebugMonitorToken, 0},
    {RS::PointSizeMax, 0x42800000u},  // 64.0f
    {RS::IndexedVertexBlendEnable, 0},
    {RS::ColorWriteEnable, colorwrite::kAll},
    {RS::TweenFactor, 0},
    {RS::BlendOp, blendop::kAdd},
    {RS::PositionDegree, 3},  // cubic
    {RS::NormalDegree, 1},    // linear
    {RS::ScissorTestEnable, 0},
    {RS::SlopeScaleDepthBias, 0},
    {RS::AntialiasedLineEnable, 0},
    {RS::MinTessellationLevel, 0x3F800000u},  // 1.0f
    {RS::MaxTessellationLevel, 0x3F800000u},  // 1.0f
    {RS::AdaptiveTessX, 0},
    {RS::AdaptiveTessY, 0},
    {RS::AdaptiveTessZ, 0x3F800000u},  // 1.0f
    {RS::AdaptiveTessW, 0},
    {RS::EnableAdaptiveTessellation, 0},
    {RS::TwoSidedStencilMode, 0},
    {RS::CcwStencilFail, stencilop::kKeep},
    {RS::CcwStencilZFail, stencilop::kKeep},
    {RS::CcwStencilPass, stencilop::kKeep},
    {RS::CcwStencilFunc, cmp::kAlways},
    {RS::ColorWriteEnable1, colorwrite::kAll},
    {RS::ColorWriteEnable2, colorwrite::kAll},
    {RS::ColorWriteEnable3, colorwrite::kAll},
    {RS::BlendFactor, 0xFFFFFFFFu},
    {RS::SrgbWriteEnable, 0},
    {RS::DepthBias, 0},
    {RS::Wrap8, 0},
    {RS::Wrap9, 0},
    {RS::Wrap10, 0},
    {RS::Wrap11, 0},
    {RS::Wrap12, 0},
    {RS::Wrap13, 0},
    {RS::Wrap14, 0},
    {RS::Wrap15, 0},
    {RS::SeparateAlphaBlendEnable, 0},
    {RS::SrcBlendAlpha, blend::kOne},
    {RS::DestBlendAlpha, blend::kZero},
    {RS::BlendOpAlpha, blendop::kAdd},
};

// Marks ids without a row; it cannot be mistaken for a row number, as the table is far shorter.
constexpr uint32_t kNotKnown = 0xFFFFFFFFu;

// Render-state id -> index into kRenderStateDefaults.
const std::array<uint32_t, kRenderStateLimit>& RenderStateIndex() {
  // C++ runs the initialiser of a local static once even when several threads arrive together, so
  // no mutex is needed.
  static const std::array<uint32_t, kRenderStateLimit> index = [] {
    std::array<uint32_t, kRenderStateLimit> table;
    table.fill(kNotKnown);
    uint32_t i = 0;
    // i follows the row order: the first row gets 0, the second 1. A state listed twice would keep
    // its last row.
    for (const RenderStateDefault& entry : kRenderStateDefaults)
      table[static_cast<uint32_t>(entry.state)] = i++;
    return table;
  }();
  return index;
}

}  // namespace

// The pointer leads to the static table itself, so it stays valid and is not the caller's to free;
// count may be null.
const RenderStateDefault* RenderStateDefaults(uint32_t* count) {
  if (count != nullptr) *count = static_cast<uint32_t>(std::size(kRenderStateDefaults));
  return kRenderStateDefaults;
}

// The range test must come first: it keeps an arbitrary id from reading past the index.
bool IsKnownRenderState(uint32_t id) { return id < kRenderStateLimit && RenderStateIndex()[id] != kNotKnown; }

uint32_t DefaultRenderState(RenderState state, bool autoDepthStencil) {
  const uint32_t id = static_cast<uint32_t>(state);
  if (!IsKnownRenderState(id)) return 0;
  // Decided before the lookup, since the table's row can hold only one of the two answers.
  if (state == RenderState::ZEnable) return autoDepthStencil ? 1 : 0;
  return kRenderStateDefaults[RenderStateIndex()[id]].value;
}

// Ids start at 1, so 0 is refused.
bool IsKnownSamplerState(uint32_t id) { return id >= 1 && id < kSamplerStateLimit; }

// Does no range check of its own: states not named in the switch, unknown ones included, answer 0.
uint32_t DefaultSamplerState(SamplerState state) {
  switch (state) {
    case SamplerState::AddressU:
    case SamplerState::AddressV:
    case SamplerState::AddressW:
      return address::kWrap;
    case SamplerState::MagFilter:
    case SamplerState::MinFilter:
      return static_cast<uint32_t>(TextureFilter::Point);
    case SamplerState::MipFilter:
      return static_cast<uint32_t>(TextureFilter::None);
    case SamplerState::MaxAnisotropy:
      return 1;
    default:
      return 0;
  }
}

}  // namespace devicekit
