// The small render-state helpers: depth bias, depth modes, fill mode, clears of a target and of
// one shadow cascade, and the gamma ramp handed to the device.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/states/DepthAndFillStates.h"
#include "engine/render/states/GammaRamp.h"
#include "engine/render/states/TargetClears.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::Format;
using devicekit::RenderState;
using devicekit::null::CallKind;
using test::SetHolder;

// Calls each helper and checks what it leaves on the null device. Where order, arguments or the
// absence of a call matter, a test empties the log, calls the helper and filters the new entries
// by kind; otherwise it reads the state or the ramp back. Most tests walk a table of rows, and
// each row sets up its own starting point, so rows do not depend on each other.
class RenderStateHelpersTest : public test::NullRenderDeviceTest {
 protected:
  uint32_t State(RenderState state) {
    uint32_t value = 0;
    device->GetRenderState(state, &value);
    return value;
  }
};

TEST_F(RenderStateHelpersTest, DepthBiasGoesInAsFloatBitsSlopeScaleFirst) {
  TakeLog();
  ASSERT_TRUE(SetDepthBias(0.0005f, 1.5f));
  const auto states = CallsOf(TakeLog(), CallKind::SetRenderState);
  ASSERT_EQ(states.size(), 2u);
  // Render state values are 32-bit integers, so the floats travel as their bit patterns: 1.5
  // arrives as 0x3FC00000, not as 1.
  EXPECT_EQ(states[0].args[0], static_cast<uint32_t>(RenderState::SlopeScaleDepthBias));
  EXPECT_EQ(states[0].args[1], devicekit::FloatBits(1.5f));
  EXPECT_EQ(states[1].args[0], static_cast<uint32_t>(RenderState::DepthBias));
  EXPECT_EQ(states[1].args[1], devicekit::FloatBits(0.0005f));
}

TEST_F(RenderStateHelpersTest, DepthModesSetTestAndWriteAndOtherModesChangeNothing) {
  struct Row {
    uint32_t mode;
    bool accepted;
    uint32_t zEnable;
    uint32_t zWrite;
  };
  // Bit 1 of the mode is the depth test and bit 0 the depth write: mode 2 tests without writing,
  // mode 1 writes without testing. Refused modes expect the 7 stored before the call.
  const Row rows[] = {{0, true, 0, 0}, {1, true, 0, 1},  {2, true, 1, 0},
                      {3, true, 1, 1}, {4, false, 7, 7}, {0xFFFFFFFFu, false, 7, 7}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    // No accepted mode writes 7, so a state the helper failed to set shows up, and so does one
    // that a refused mode touched.
    device->SetRenderState(RenderState::ZEnable, 7);
    device->SetRenderState(RenderState::ZWriteEnable, 7);
    EXPECT_EQ(SetDepthMode(row.mode), row.accepted);
    EXPECT_EQ(State(RenderState::ZEnable), row.zEnable);
    EXPECT_EQ(State(RenderState::ZWriteEnable), row.zWrite);
  }
}

TEST_F(RenderStateHelpersTest, WireframeSwitchesTheFillMode) {
  ASSERT_TRUE(SetWireframe(true));
  EXPECT_EQ(State(RenderState::FillMode), devicekit::fill::kWireframe);
  // Solid is checked after wireframe, so the helper has to write it; a value left from the
  // device's start would not pass.
  ASSERT_TRUE(SetWireframe(false));
  EXPECT_EQ(State(RenderState::FillMode), devicekit::fill::kSolid);
}

TEST_F(RenderStateHelpersTest, ClearTargetMasksTheFlagsToWhatTheSetHas) {
  SetHolder withDepth;
  SetHolder withoutDepth;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x1, Format::A8R8G8B8, withDepth.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x0, Format::A8R8G8B8, withoutDepth.Slot()));
  const devicekit::Rect rect{4, 8, 20, 24};
  struct Row {
    const char* label;
    const CRenderTargetSet* set;
    uint32_t flags;
    const devicekit::Rect* rect;
    int clearedFlags;  // -1: no clear reaches the device
  };
  // Bit 0 is colour, and 6 is depth and stencil together. A set without depth keeps bit 0 alone,
  // so 7 becomes 1 and 6 becomes 0, which issues no clear; 0xFF on a set with depth becomes 7.
  const Row rows[] = {
      {"AllWithoutDepthClearsColourOnly", withoutDepth.Get(), 7, nullptr, 1},
      {"AllWithDepth", withDepth.Get(), 7, nullptr, 7},
      {"DepthAndStencilWithDepth", withDepth.Get(), 6, &rect, 6},
      {"DepthAndStencilWithoutDepthClearsNothing", withoutDepth.Get(), 6, &rect, -1},
      {"HighBitsDropped", withDepth.Get(), 0xFF, nullptr, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TakeLog();
    // The result is true in every row, also when the mask leaves nothing to clear.
    EXPECT_TRUE(ClearTarget(row.flags, 0xFF204060u, *row.set, row.rect));
    const auto clears = CallsOf(TakeLog(), CallKind::Clear);
    if (row.clearedFlags < 0) {
      EXPECT_TRUE(clears.empty());
      continue;
    }
    ASSERT_EQ(clears.size(), 1u);
    // Argument 0 is the number of rectangles, 0 when the caller passes none.
    EXPECT_EQ(clears[0].args[0], row.rect != nullptr ? 1u : 0u);
    EXPECT_EQ(clears[0].args[1], static_cast<uint32_t>(row.clearedFlags));
    EXPECT_EQ(clears[0].args[2], 0xFF204060u);
    EXPECT_EQ(clears[0].args[3], devicekit::FloatBits(1.0f));
    EXPECT_EQ(clears[0].args[4], 0u);
    if (row.rect != nullptr) {
      EXPECT_EQ(clears[0].rect.left, 4);
      EXPECT_EQ(clears[0].rect.bottom, 24);
    }
  }
}

TEST_F(RenderStateHelpersTest, AShadowCascadeClearsItsSliceOfTheShadowMap) {
  struct Row {
    const char* label;
    uint32_t flags;
  };
  // The shadow layout binds the shadow depth surface, so a set without a depth surface of its own
  // still has one to clear there.
  const Row rows[] = {{"WithDepth", 0x1 | 0x4}, {"ShadowsOnly", 0x4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SetHolder set;
    ASSERT_TRUE(CreateRenderTargetSet(64, 64, row.flags, Format::A8R8G8B8, set.Slot()));
    ASSERT_TRUE(set->SetShadowMapSize(1024, 4));
    // Binding comes before the log is emptied, so the one viewport expected below is the one
    // ClearShadowCascade sets itself.
    ASSERT_TRUE(set->Bind(0xFFFFFFFFu, IntPair{}, false, 4));
    TakeLog();
    ASSERT_TRUE(ClearShadowCascade(*set, 2));
    const auto log = TakeLog();
    const auto viewports = CallsOf(log, CallKind::SetViewport);
    ASSERT_EQ(viewports.size(), 1u);
    // Cascade 2 of 1024-wide slots starts at 2 x 1024 = 2048 and ends at 3072.
    EXPECT_EQ(viewports[0].args[0], 2048u);
    EXPECT_EQ(viewports[0].args[1], 0u);
    EXPECT_EQ(viewports[0].args[2], 1024u);
    EXPECT_EQ(viewports[0].args[3], 1024u);
    const auto clears = CallsOf(log, CallKind::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[0], 1u);
    EXPECT_EQ(clears[0].args[1], 6u) << "depth and stencil";
    EXPECT_EQ(clears[0].args[2], 0xFFFFFFFFu);
    EXPECT_EQ(clears[0].rect.left, 2048);
    EXPECT_EQ(clears[0].rect.top, 0);
    EXPECT_EQ(clears[0].rect.right, 3072);
    EXPECT_EQ(clears[0].rect.bottom, 1024);

    // A cascade number from outside that would put the rectangle past the coordinates.
    EXPECT_FALSE(ClearShadowCascade(*set, 0xFFFFFFFFu));
    // 2097152 x 1024 is 2 to the 31st, one more than a signed 32-bit coordinate holds. The refusal
    // has to come before the viewport call, as the log must stay empty.
    EXPECT_FALSE(ClearShadowCascade(*set, 2097152));
    EXPECT_TRUE(TakeLog().empty());
    // The loop bound the set directly, so the binding is dropped before the holder goes out of
    // scope.
    set->ForgetBinding();
  }
}

TEST_F(RenderStateHelpersTest, TheGammaRampReachesTheDeviceAsTheTableGives) {
  struct Row {
    const char* label;
    float gamma;
    float contrast;
    float brightness;
  };
  const Row rows[] = {
      {"Identity", 1.0f, 1.0f, 0.0f},
      {"FlatHalf", 1.0f, 0.0f, 0.5f},
      {"Gamma22", 2.2f, 1.0f, 0.0f},
      {"Brighter", 1.0f, 1.0f, 0.25f},
      {"ZeroGamma", 0.0f, 1.0f, 0.0f},
      {"NegativeGamma", -1.0f, 1.0f, 0.0f},
      {"NotANumber", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {"InfiniteContrast", 1.0f, std::numeric_limits<float>::infinity(), 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(ApplyGammaRamp(row.gamma, row.contrast, row.brightness));
    devicekit::GammaRamp ramp;
    device->GetGammaRamp(&ramp);
    for (int i = 0; i < 256; ++i) {
      // The table in double precision: clamp(i / 255 x contrast + brightness) to the 1 / gamma.
      double v = static_cast<double>(i) / 255.0 * row.contrast + row.brightness;
      // With infinite contrast, entry 0 is 0 x infinity, which is NaN and counts as 0; the other
      // entries are infinite and clamp to 1.
      v = std::isnan(v) ? 0.0 : std::fmin(std::fmax(v, 0.0), 1.0);
      // Gamma 0 gives an infinite exponent, so entries below 1 fall to 0 and entry 255 stays 1.
      // Gamma -1 gives v to the -1, which is at least 1 or infinite, so the whole ramp clamps to
      // 65535.
      double w = std::pow(v, 1.0 / row.gamma);
      w = std::isnan(w) ? 0.0 : std::fmin(std::fmax(w, 0.0), 1.0);
      const double expected = std::floor(w * 65535.0 + 0.5);
      // One step of tolerance allows for rounding differences from this double-precision table;
      // the three channels must still match exactly.
      ASSERT_NEAR(ramp.red[i], expected, 1.0) << i;
      ASSERT_EQ(ramp.green[i], ramp.red[i]);
      ASSERT_EQ(ramp.blue[i], ramp.red[i]);
    }
  }
  ASSERT_TRUE(ApplyGammaRamp(1.0f, 1.0f, 0.0f));
  devicekit::GammaRamp identity;
  device->GetGammaRamp(&identity);
  // 65535 is 255 x 257, so the identity entries are whole numbers and can be compared without
  // tolerance.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(identity.red[i], i * 257) << i;
  ASSERT_TRUE(ApplyGammaRamp(1.0f, 0.0f, 0.5f));
  devicekit::GammaRamp flat;
  device->GetGammaRamp(&flat);
  // Zero contrast leaves the brightness 0.5 in every entry: 0.5 x 65535 is 32767.5, which rounds
  // up to 32768.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(flat.red[i], 32768) << i;
}

}  // namespace
}  // namespace qv
