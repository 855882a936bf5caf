// The saved render-state blocks: Begin sets exactly the block's values and nothing else, End puts
// back every state the block saved (also states the pass changed in between), and a block never
// nests with itself.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "engine/render/states/RenderStateBlocks.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::RenderState;
using RS = devicekit::RenderState;

struct Setting {
  RenderState state;
  uint32_t value;
};

struct BlockRow {
  const char* label;
  std::function<bool()> begin;
  std::function<bool()> end;
  std::vector<RenderState> saved;
  std::vector<Setting> set;
};

// Written out from the blocks' table (the device kit's numbering of the values: CULL NONE 1, CW 2, CCW 3;
// FILL SOLID 3; BLEND ZERO 1, ONE 2; CMP LESSEQUAL 4, GREATEREQUAL 7, ALWAYS 8; STENCILOP INCR 7).
std::vector<BlockRow> Blocks() {
  return {
      {"DrawPrimitives",
       BeginDrawPrimStates,
       EndDrawPrimStates,
       {RS::ZEnable, RS::ZWriteEnable, RS::CullMode, RS::FillMode, RS::AlphaBlendEnable},
       {{RS::CullMode, 1}, {RS::FillMode, 3}, {RS::AlphaBlendEnable, 1}}},
      {"Translucent",
       BeginTranslucentStates,
       EndTranslucentStates,
       {RS::ZWriteEnable, RS::ZEnable, RS::AlphaBlendEnable, RS::SeparateAlphaBlendEnable, RS::SrcBlendAlpha,
        RS::DestBlendAlpha},
       {{RS::ZWriteEnable, 0},
        {RS::ZEnable, 1},
        {RS::AlphaBlendEnable, 1},
        {RS::SeparateAlphaBlendEnable, 1},
        {RS::SrcBlendAlpha, 1},
        {RS::DestBlendAlpha, 2}}},
      {"DeferredLighting",
       BeginDeferredLightingStates,
       EndDeferredLightingStates,
       {RS::ZWriteEnable, RS::AlphaBlendEnable, RS::SrcBlend, RS::DestBlend},
       {{RS::ZWriteEnable, 0}, {RS::AlphaBlendEnable, 1}, {RS::SrcBlend, 2}, {RS::DestBlend, 2}}},
      {"LightVolumeInside",
       BeginLightVolumeInsideStates,
       EndLightVolumeInsideStates,
       {RS::ZEnable, RS::ZFunc, RS::CullMode, RS::StencilEnable},
       {{RS::ZEnable, 1}, {RS::ZFunc, 7}, {RS::CullMode, 2}, {RS::StencilEnable, 1}}},
      {"LightVolumeStencil",
       BeginLightVolumeStencilStates,
       EndLightVolumeStencilStates,
       {RS::ZEnable, RS::ColorWriteEnable, RS::ColorWriteEnable1, RS::ColorWriteEnable2,
        RS::ColorWriteEnable3, RS::ZFunc, RS::CullMode, RS::StencilEnable, RS::TwoSidedStencilMode,
        RS::StencilPass, RS::StencilFunc},
       {{RS::ZEnable, 1},
        {RS::ColorWriteEnable, 0},
        {RS::ColorWriteEnable1, 0},
        {RS::ColorWriteEnable2, 0},
        {RS::ColorWriteEnable3, 0},
        {RS::ZFunc, 4},
        {RS::CullMode, 2},
        {RS::StencilEnable, 1},
        {RS::TwoSidedStencilMode, 0},
        {RS::StencilPass, 7},
        {RS::StencilFunc, 8}}},
      {"LightVolumeOutside",
       BeginLightVolumeOutsideStates,
       EndLightVolumeOutsideStates,
       {RS::ZEnable, RS::ZFunc, RS::CullMode, RS::StencilEnable},
       {{RS::ZEnable, 1}, {RS::ZFunc, 4}, {RS::CullMode, 3}, {RS::StencilEnable, 1}}},
  };
}

class RenderStateBlocksTest : public test::NullRenderDeviceTest {
 protected:
  // Every render state the device answers, by id.
  std::map<uint32_t, uint32_t> Snapshot() {
    std::map<uint32_t, uint32_t> states;
    for (uint32_t id = 0; id < devicekit::kRenderStateLimit; ++id) {
      uint32_t value = 0;
      if (devicekit::Succeeded(device->GetRenderState(static_cast<RenderState>(id), &value)))
        states[id] = value;
    }
    return states;
  }
};

TEST_F(RenderStateBlocksTest, BeginSetsExactlyTheBlocksValuesAndEndRestoresWhatItSaved) {
  for (const BlockRow& block : Blocks()) {
    SCOPED_TRACE(block.label);
    // Values no block sets, so a restore is told apart from a block value.
    uint32_t distinct = 0x40;
    for (RenderState state : block.saved) device->SetRenderState(state, distinct++);
    const std::map<uint32_t, uint32_t> before = Snapshot();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(block.begin());
    std::map<uint32_t, uint32_t> expected = before;
    for (const Setting& setting : block.set) expected[static_cast<uint32_t>(setting.state)] = setting.value;
    EXPECT_EQ(Snapshot(), expected);

    // The pass changes every saved state; End still puts the old ones back.
    for (RenderState state : block.saved) device->SetRenderState(state, 0x99);
    ASSERT_TRUE(block.end());
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(RenderStateBlocksTest, ABlockDoesNotNestWithItselfButDifferentBlocksDo) {
  for (const BlockRow& block : Blocks()) {
    SCOPED_TRACE(block.label);
    uint32_t distinct = 0x40;
    for (RenderState state : block.saved) device->SetRenderState(state, distinct++);
    const std::map<uint32_t, uint32_t> before = Snapshot();
    EXPECT_FALSE(block.end()) << "an End without a Begin";
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(block.begin());
    EXPECT_FALSE(block.begin()) << "a second Begin would save the block's own values";
    ASSERT_TRUE(block.end());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(block.end());
  }
  const std::map<uint32_t, uint32_t> before = Snapshot();
  ASSERT_TRUE(BeginDeferredLightingStates());
  ASSERT_TRUE(BeginLightVolumeStencilStates());
  ASSERT_TRUE(EndLightVolumeStencilStates());
  ASSERT_TRUE(EndDeferredLightingStates());
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace qv
