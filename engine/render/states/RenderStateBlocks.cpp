/*
 * Brackets a pass's render states: Begin records the device's current values and sets the pass's
 * own, and End puts the recorded values back. Constant tables describe each block, and one
 * file-level CStateBlock per Begin/End pair holds the saved values between the two calls.
 * Different blocks can be nested, but they must end in reverse order, since each restores what it
 * found at its own Begin.
 */
#include "engine/render/states/RenderStateBlocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/render/device/RenderDevice.h"

namespace qv {

namespace {

using devicekit::RenderState;
namespace cmp = devicekit::cmp;

struct StateValue {
  RenderState state;
  uint32_t value;
};

// The largest block saves 12 states.
constexpr size_t kMaxSavedStates = 12;

// Holds views of the two tables, not copies, so the tables must outlive the block. The saved list
// may have at most kMaxSavedStates entries, because Begin writes them into a fixed array without
// checking.
class CStateBlock {
 public:
  // `saved` lists what Begin records; `applied` what it sets, in order.
  constexpr CStateBlock(std::span<const RenderState> saved, std::span<const StateValue> applied)
      : saved_(saved), applied_(applied) {}

  // All values are read before the first one is set. A second Begin without an End is refused,
  // because it would record the block's own values over the ones to be restored.
  bool Begin() {
    devicekit::IDevice* device = GetRenderDevice().GetDevice();
    if (device == nullptr || begun_) return false;
    for (size_t i = 0; i < saved_.size(); ++i) {
      uint32_t value = 0;
      device->GetRenderState(saved_[i], &value);
      values_[i] = value;
    }
    for (const StateValue& entry : applied_) device->SetRenderState(entry.state, entry.value);
    begun_ = true;
    return true;
  }

  // Refused without a matching Begin, when values_ would hold zeros or the values of an earlier
  // bracket.
  bool End() {
    devicekit::IDevice* device = GetRenderDevice().GetDevice();
    if (device == nullptr || !begun_) return false;
    for (size_t i = 0; i < saved_.size(); ++i) device->SetRenderState(saved_[i], values_[i]);
    begun_ = false;
    return true;
  }

 private:
  std::span<const RenderState> saved_;
  std::span<const StateValue> applied_;
  uint32_t values_[kMaxSavedStates] = {};
  bool begun_ = false;
};

// A block that saves exactly the states it sets.
template <size_t N>
constexpr std::array<RenderState, N> StatesOf(const StateValue (&values)[N]) {
  // Derives the saved list from the applied one at compile time, so a state added to a table is
  // also restored.
  std::array<RenderState, N> states{};
  for (size_t i = 0; i < N; ++i) states[i] = values[i].state;
  return states;
}

// Saves the two depth states although Begin does not set them, so that depth changes made inside
// the bracket are undone at End.
constexpr RenderState kDrawPrimSaved[] = {RenderState::ZEnable, RenderState::ZWriteEnable,
                                          RenderState::CullMode, RenderState::FillMode,
                                          RenderState::AlphaBlendEnable};
constexpr StateValue kDrawPrimApplied[] = {
    {RenderState::CullMode, devicekit::cull::kNone},
    {RenderState::FillMode, devicekit::fill::kSolid},
    {RenderState::AlphaBlendEnable, 1},
};

// Colour is blended with whatever factors the caller has set; only the alpha factors are fixed
// here. Zero for the source and one for the destination keep the target's alpha under additive
// blending: 0.4 stays 0 x source + 1 x 0.4 = 0.4.
constexpr StateValue kTranslucent[] = {
    {RenderState::ZWriteEnable, 0},
    {RenderState::ZEnable, 1},
    {RenderState::AlphaBlendEnable, 1},
    {RenderState::SeparateAlphaBlendEnable, 1},
    {RenderState::SrcBlendAlpha, devicekit::blend::kZero},
    {RenderState::DestBlendAlpha, devicekit::blend::kOne},
};

// One and one with the add operation sum the lights: 0.2 already in the target plus 0.3 from the
// next light gives 0.5. Depth writes are off so that drawing a light leaves the stored depth
// unchanged.
constexpr StateValue kDeferredLighting[] = {
    {RenderState::ZWriteEnable, 0},
    {RenderState::AlphaBlendEnable, 1},
    {RenderState::SrcBlend, devicekit::blend::kOne},
    {RenderState::DestBlend, devicekit::blend::kOne},
};

// Reverses both the depth comparison and the culled winding of the outside block. The stencil test
// is switched on, but its function, reference and operations are left to the caller.
constexpr StateValue kLightVolumeInside[] = {
    {RenderState::ZEnable, 1},
    {RenderState::ZFunc, cmp::kGreaterEqual},
    {RenderState::CullMode, devicekit::cull::kCw},
    {RenderState::StencilEnable, 1},
};

// Writes no colour to any of the four targets; the stencil value goes up where a drawn face passes
// the depth test. With kAlways the stencil comparison never rejects a pixel, so depth alone
// decides what is counted.
constexpr StateValue kLightVolumeStencil[] = {
    {RenderState::ZEnable, 1},
    {RenderState::ColorWriteEnable, 0},
    {RenderState::ColorWriteEnable1, 0},
    {RenderState::ColorWriteEnable2, 0},
    {RenderState::ColorWriteEnable3, 0},
    {RenderState::ZFunc, cmp::kLessEqual},
    {RenderState::CullMode, devicekit::cull::kCw},
    {RenderState::StencilEnable, 1},
    {RenderState::TwoSidedStencilMode, 0},
    {RenderState::StencilPass, devicekit::stencilop::kIncr},
    {RenderState::StencilFunc, cmp::kAlways},
};

// Tests for faces at or in front of the stored depth. As in the inside block, the stencil
// comparison itself comes from the caller.
constexpr StateValue kLightVolumeOutside[] = {
    {RenderState::ZEnable, 1},
    {RenderState::ZFunc, cmp::kLessEqual},
    {RenderState::CullMode, devicekit::cull::kCcw},
    {RenderState::StencilEnable, 1},
};

// These lists need static storage because the blocks below keep spans into them.
constexpr auto kTranslucentSaved = StatesOf(kTranslucent);
constexpr auto kDeferredLightingSaved = StatesOf(kDeferredLighting);
constexpr auto kLightVolumeInsideSaved = StatesOf(kLightVolumeInside);
constexpr auto kLightVolumeStencilSaved = StatesOf(kLightVolumeStencil);
constexpr auto kLightVolumeOutsideSaved = StatesOf(kLightVolumeOutside);
// The stencil table is the longest, with 11 entries, so checking it covers the others; a longer
// new table would need its own check.
static_assert(kLightVolumeStencilSaved.size() <= kMaxSavedStates);

// Each block has its own flag and saved values, so beginning one does not disturb another that is
// still open.
CStateBlock g_drawPrim(kDrawPrimSaved, kDrawPrimApplied);
CStateBlock g_translucent(kTranslucentSaved, kTranslucent);
CStateBlock g_deferredLighting(kDeferredLightingSaved, kDeferredLighting);
CStateBlock g_lightVolumeInside(kLightVolumeInsideSaved, kLightVolumeInside);
CStateBlock g_lightVolumeStencil(kLightVolumeStencilSaved, kLightVolumeStencil);
CStateBlock g_lightVolumeOutside(kLightVolumeOutsideSaved, kLightVolumeOutside);

}  // namespace

// Each function returns its block's result: false without a device, for a repeated Begin, or for
// an End with no Begin before it.
bool BeginDrawPrimStates() { return g_drawPrim.Begin(); }
bool EndDrawPrimStates() { return g_drawPrim.End(); }
bool BeginTranslucentStates() { return g_translucent.Begin(); }
bool EndTranslucentStates() { return g_translucent.End(); }
bool BeginDeferredLightingStates() { return g_deferredLighting.Begin(); }
bool EndDeferredLightingStates() { return g_deferredLighting.End(); }
bool BeginLightVolumeInsideStates() { return g_lightVolumeInside.Begin(); }
bool EndLightVolumeInsideStates() { return g_lightVolumeInside.End(); }
bool BeginLightVolumeStencilStates() { return g_lightVolumeStencil.Begin(); }
bool EndLightVolumeStencilStates() { return g_lightVolumeStencil.End(); }
bool BeginLightVolumeOutsideStates() { return g_lightVolumeOutside.Begin(); }
bool EndLightVolumeOutsideStates() { return g_lightVolumeOutside.End(); }

}  // namespace qv
