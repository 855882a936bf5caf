// The renderer's default render and sampler states, set after every creation and reset of the
// device.
#include "engine/render/device/RenderDevice.h"
#include "engine/render/device/RenderSamplerSettings.h"

namespace qv {

namespace {

using devicekit::RenderState;
using devicekit::SamplerState;

// One render state with its raw 32-bit value; a new default needs only another row in the table
// below.
struct StateValue {
  RenderState state;
  uint32_t value;
};

// In this order.
constexpr StateValue kDefaultRenderStates[] = {
    {RenderState::FogTableMode, devicekit::fog::kLinear},
    {RenderState::FogVertexMode, devicekit::fog::kNone},
    {RenderState::CullMode, devicekit::cull::kCcw},
    {RenderState::ZEnable, 1},
    {RenderState::ZWriteEnable, 1},
    {RenderState::ZFunc, devicekit::cmp::kLessEqual},
    {RenderState::SpecularEnable, 0},
    {RenderState::ShadeMode, devicekit::shade::kGouraud},
    {RenderState::DitherEnable, 1},
    {RenderState::FillMode, devicekit::fill::kSolid},
    {RenderState::AlphaBlendEnable, 0},
    {RenderState::AlphaTestEnable, 0},
    {RenderState::AlphaFunc, devicekit::cmp::kGreaterEqual},
    {RenderState::SrcBlend, devicekit::blend::kSrcAlpha},
    {RenderState::DestBlend, devicekit::blend::kInvSrcAlpha},
    {RenderState::ColorVertex, 0},
    {RenderState::VertexBlend, 0},
    {RenderState::IndexedVertexBlendEnable, 0},
    {RenderState::NormalizeNormals, 0},
    {RenderState::Clipping, 1},
    {RenderState::ScissorTestEnable, 0},
    {RenderState::StencilEnable, 0},
    {RenderState::StencilFunc, devicekit::cmp::kEqual},
    {RenderState::StencilRef, 0},
    {RenderState::StencilPass, devicekit::stencilop::kKeep},
    {RenderState::StencilFail, devicekit::stencilop::kKeep},
    {RenderState::StencilMask, 0xFFFFFFFFu},
    {RenderState::StencilWriteMask, 0xFFFFFFFFu},
};

// Samplers 0 to 7 get the defaults; ApplyDefaultStates leaves those from 8 upwards untouched.
constexpr uint32_t kDefaultSamplers = 8;
// The lowest maxAnisotropy setting that turns anisotropic minification on; 0 and 1 give linear.
constexpr uint32_t kAnisotropicFromSetting = 2;

// Shared by the whole process, so it outlives a device and serves again after a reset.
RenderSamplerSettings g_samplerSettings;

}  // namespace

// Stores a copy and touches no device: new settings reach the samplers at the next
// ApplyDefaultStates.
void SetRenderSamplerSettings(const RenderSamplerSettings& settings) { g_samplerSettings = settings; }
// Refers to the live settings, so what the caller sees through it changes with the next
// SetRenderSamplerSettings.
const RenderSamplerSettings& GetRenderSamplerSettings() { return g_samplerSettings; }

// Sends the table, the vertex processing choice, the sampler defaults and last the alpha
// reference. Without a device it does nothing.
void CRenderDevice::ApplyDefaultStates() {
  if (device_ == nullptr) return;
  for (const StateValue& entry : kDefaultRenderStates) device_->SetRenderState(entry.state, entry.value);
  // Software vertex processing is turned on exactly when the capabilities lack hardware transform
  // and lighting, so caps_ must already describe this device.
  device_->SetSoftwareVertexProcessing((caps_.devCaps & devicekit::caps::kDevCapsHwTransformAndLight) == 0);
  const RenderSamplerSettings& settings = g_samplerSettings;
  const auto filter = [](devicekit::TextureFilter value) { return static_cast<uint32_t>(value); };
  for (uint32_t sampler = 0; sampler < kDefaultSamplers; ++sampler) {
    // Sampler values are 32-bit integers, so the float bias goes in as its bit pattern and not as
    // a rounded number: 0.5 becomes 0x3F000000.
    device_->SetSamplerState(sampler, SamplerState::MipMapLodBias, devicekit::FloatBits(settings.mipLodBias));
    device_->SetSamplerState(sampler, SamplerState::AddressU, devicekit::address::kWrap);
    device_->SetSamplerState(sampler, SamplerState::AddressV, devicekit::address::kWrap);
    device_->SetSamplerState(sampler, SamplerState::SrgbTexture, 0);
    if (settings.maxAnisotropy >= kAnisotropicFromSetting) {
      device_->SetSamplerState(sampler, SamplerState::MinFilter, filter(devicekit::TextureFilter::Anisotropic));
      // The smaller of the device's limit and the setting: a setting of 16 on a device limited to
      // 8 gives 8, a setting of 4 gives 4.
      const uint32_t anisotropy =
          caps_.maxAnisotropy < settings.maxAnisotropy ? caps_.maxAnisotropy : settings.maxAnisotropy;
      device_->SetSamplerState(sampler, SamplerState::MaxAnisotropy, anisotropy);
    } else {
      device_->SetSamplerState(sampler, SamplerState::MinFilter, filter(devicekit::TextureFilter::Linear));
    }
    device_->SetSamplerState(sampler, SamplerState::MagFilter, filter(devicekit::TextureFilter::Linear));
    // Linear blends two neighbouring mip levels; Point takes one level.
    device_->SetSamplerState(sampler, SamplerState::MipFilter,
                             filter(settings.trilinear ? devicekit::TextureFilter::Linear
                                                       : devicekit::TextureFilter::Point));
  }
  // With the table's greater-or-equal alpha function, a reference of 0 lets every pixel pass if
  // alpha testing is turned on without setting another reference.
  device_->SetRenderState(RenderState::AlphaRef, 0);
}

}  // namespace qv
