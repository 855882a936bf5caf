// The state record: power-on values, checks on Set, what Get answers and the change mask.
#include <gtest/gtest.h>

#include "kits/device/core/DeviceStateRecord.h"
#include "kits/device/core/StateDefaults.h"

namespace devicekit {
namespace {

// Drives a DeviceStateRecord on its own, with no device behind it. Each test calls PowerOn on a
// fresh record, changes it through the Set calls, and compares what the getters and TakeChanges
// answer. Setters and getters share the stored values. The setters also feed the change mask,
// which TakeChanges hands over and empties, so the order of takes and sets matters in the last
// test.
TEST(DeviceStateRecord, PowerOnValuesTheEngineDependsOn) {
  DeviceStateRecord record;
  record.PowerOn(true, 640, 480);
  struct Case {
    RenderState state;
    uint32_t value;
  };
  const Case cases[] = {
      {RenderState::ZEnable, 1},
      {RenderState::CullMode, cull::kCcw},
      {RenderState::ZFunc, cmp::kLessEqual},
      {RenderState::ZWriteEnable, 1},
      {RenderState::SrcBlend, blend::kOne},
      {RenderState::DestBlend, blend::kZero},
      {RenderState::AlphaFunc, cmp::kAlways},
      {RenderState::StencilMask, 0xFFFFFFFFu},
      {RenderState::ColorWriteEnable, 0xF},
      {RenderState::ColorWriteEnable3, 0xF},
      {RenderState::FogEnd, FloatBits(1.0f)},
      {RenderState::PointSizeMax, FloatBits(64.0f)},
      {RenderState::BlendOpAlpha, blendop::kAdd},
      {RenderState::SrgbWriteEnable, 0},
  };
  for (const Case& c : cases) {
    // The seed 0xBAD matches no value in the table, so a getter that answers kOk without writing
    // its output still fails the comparison.
    uint32_t value = 0xBAD;
    ASSERT_EQ(record.GetRenderState(c.state, &value), kOk);
    EXPECT_EQ(value, c.value) << static_cast<uint32_t>(c.state);
  }
  // PowerOn may be called again on a used record. Its first argument decides ZEnable: true gave 1
  // in the table above, false gives 0 here.
  record.PowerOn(false, 640, 480);
  EXPECT_EQ(record.RenderStateValue(RenderState::ZEnable), 0u);
  // 0 and 15 are the first and last sampler; 16 is the first index that SetSamplerState refuses in
  // the next test.
  for (uint32_t sampler : {0u, 15u}) {
    uint32_t value = 0;
    ASSERT_EQ(record.GetSamplerState(sampler, SamplerState::AddressV, &value), kOk);
    EXPECT_EQ(value, address::kWrap);
    ASSERT_EQ(record.GetSamplerState(sampler, SamplerState::MinFilter, &value), kOk);
    EXPECT_EQ(value, static_cast<uint32_t>(TextureFilter::Point));
    ASSERT_EQ(record.GetSamplerState(sampler, SamplerState::MipFilter, &value), kOk);
    EXPECT_EQ(value, static_cast<uint32_t>(TextureFilter::None));
    ASSERT_EQ(record.GetSamplerState(sampler, SamplerState::MaxAnisotropy, &value), kOk);
    EXPECT_EQ(value, 1u);
  }
  const Viewport& viewport = record.GetViewport();
  EXPECT_EQ(viewport.width, 640u);
  EXPECT_EQ(viewport.height, 480u);
  EXPECT_EQ(viewport.maxZ, 1.0f);
  EXPECT_EQ(record.GetScissorRect().right, 640);
  // Every id the table lists is known; ids between them are not.
  uint32_t count = 0;
  RenderStateDefaults(&count);
  uint32_t known = 0;
  // The scan runs five ids past kRenderStateLimit, so an id wrongly accepted beyond the limit
  // would push the sum above the table's count.
  for (uint32_t id = 0; id < kRenderStateLimit + 5; ++id) known += IsKnownRenderState(id) ? 1 : 0;
  EXPECT_EQ(known, count);
}

TEST(DeviceStateRecord, SetChecksAndGetAnswers) {
  DeviceStateRecord record;
  record.PowerOn(true, 100, 50);
  EXPECT_EQ(record.SetRenderState(RenderState::CullMode, cull::kNone), kOk);
  EXPECT_EQ(record.RenderStateValue(RenderState::CullMode), cull::kNone);
  // Id 10 falls in a gap between listed states, while kRenderStateLimit is the first id past the
  // range. Both must be refused.
  EXPECT_EQ(record.SetRenderState(static_cast<RenderState>(10), 1), kErrInvalidCall);
  EXPECT_EQ(record.SetRenderState(static_cast<RenderState>(kRenderStateLimit), 1), kErrInvalidCall);
  EXPECT_EQ(record.SetSamplerState(16, SamplerState::AddressU, 1), kErrInvalidCall);
  EXPECT_EQ(record.SetSamplerState(0, static_cast<SamplerState>(0), 1), kErrInvalidCall);
  EXPECT_EQ(record.GetRenderState(RenderState::CullMode, nullptr), kErrInvalidCall);

  // The right edge may touch the target's edge: 50 + 50 = 100 fits a width of 100, while 51 + 50 =
  // 101 in the next call does not.
  EXPECT_EQ(record.SetViewport(Viewport{50, 0, 50, 50, 0.0f, 1.0f}, 100, 50), kOk);
  EXPECT_EQ(record.SetViewport(Viewport{51, 0, 50, 50, 0.0f, 1.0f}, 100, 50), kErrInvalidCall);
  EXPECT_EQ(record.SetViewport(Viewport{0, 0, 10, 10, 0.0f, 1.5f}, 100, 50), kErrInvalidCall);
  // The two refused calls must leave the stored viewport alone, so x is still 50 from the accepted
  // one.
  EXPECT_EQ(record.GetViewport().x, 50u);

  const float plane[4] = {1, 2, 3, 4};
  float out[4] = {};
  EXPECT_EQ(record.SetClipPlane(5, plane), kOk);
  EXPECT_EQ(record.GetClipPlane(5, out), kOk);
  EXPECT_EQ(out[3], 4.0f);
  // Clip planes are numbered 0 to 5, and both Set and Get refuse index 6.
  EXPECT_EQ(record.SetClipPlane(6, plane), kErrInvalidCall);
  EXPECT_EQ(record.GetClipPlane(6, out), kErrInvalidCall);

  record.SetScissorRect(Rect{1, 2, 3, 4});
  // The rectangle is stored either way, but ActiveScissor answers null until ScissorTestEnable is
  // on.
  EXPECT_EQ(record.ActiveScissor(), nullptr);
  record.SetRenderState(RenderState::ScissorTestEnable, 1);
  ASSERT_NE(record.ActiveScissor(), nullptr);
  EXPECT_EQ(record.ActiveScissor()->bottom, 4);
}

TEST(DeviceStateRecord, ChangeMaskNamesWhatChangedSinceTheLastTake) {
  DeviceStateRecord record;
  record.PowerOn(true, 8, 8);
  // PowerOn flags every group, so the first take reports everything, and the second, with nothing
  // set in between, reports none.
  EXPECT_EQ(record.TakeChanges().groups, statechange::kAll);
  const StateChanges none = record.TakeChanges();
  EXPECT_EQ(none.groups, 0u);
  record.SetRenderState(RenderState::DepthBias, FloatBits(0.5f));
  record.SetSamplerState(3, SamplerState::SrgbTexture, 1);
  // MarkChanged flags a group directly, without a value being set on the record.
  record.MarkChanged(statechange::kStreams);
  const StateChanges changes = record.TakeChanges();
  EXPECT_EQ(changes.groups, statechange::kRenderStates | statechange::kSamplerStates | statechange::kStreams);
  EXPECT_TRUE(changes.HasRenderState(RenderState::DepthBias));
  EXPECT_FALSE(changes.HasRenderState(RenderState::ZEnable));
  // The samplers field holds one bit per sampler, so a change to sampler 3 alone gives 1 << 3 = 8.
  EXPECT_EQ(changes.samplers, 1u << 3);
}

}  // namespace
}  // namespace devicekit
