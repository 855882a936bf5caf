// The per-view effect groups a render-target set makes through the post effects' makers: their
// targets' sizes (never below 1), the live velocity count, and a group that cannot be completed.
// Also the full-screen quad the passes draw, which must carry no half-pixel shift.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/dynamic/UnitShapes.h"
#include "tests/render/post/PostFixture.h"

namespace qv {
namespace {

using test::PostTest;

struct Size {
  uint32_t width;
  uint32_t height;
  bool operator==(const Size&) const = default;
};

Size SizeOf(const CRenderTargetSet* set) { return Size{set->GetWidth(), set->GetHeight()}; }

TEST_F(PostTest, EffectTargetSizesFollowTheViewAndNeverFallBelowOne) {
  struct Case {
    uint32_t width, height;
    Size quarter, sixteenth, sixtyFourth;
  };
  const Case cases[] = {
      {1280, 720, {320, 180}, {80, 45}, {20, 11}},
      {2, 2, {1, 1}, {1, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    MakeView(target_flags::kBloom | target_flags::kAmbientOcclusion, c.width, c.height);
    CAmbientOcclusionTargets* ao = GetAmbientOcclusionTargets(*set);
    CBloomTargets* bloom = GetBloomTargets(*set);
    ASSERT_NE(ao, nullptr);
    ASSERT_NE(bloom, nullptr);
    for (const CRenderTargetSet* target : {ao->occlusion[0], ao->occlusion[1], ao->occlusion[2], ao->depth}) {
      EXPECT_EQ(SizeOf(target), c.quarter);
    }
    EXPECT_EQ(ao->depth->GetColorFormat(), devicekit::Format::R32F);
    EXPECT_EQ(SizeOf(ao->small), c.sixteenth);
    const Size levels[4] = {c.quarter, c.sixteenth, c.sixtyFourth, c.quarter};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(SizeOf(bloom->levels[i].first), levels[i]) << "level " << i;
      EXPECT_EQ(SizeOf(bloom->levels[i].second), levels[i]) << "level " << i;
      EXPECT_NE(bloom->levels[i].first, bloom->levels[i].second);
    }
  }
}

TEST_F(PostTest, VelocityViewsAreCountedWhileTheirSetsLive) {
  const uint32_t before = GetLiveVelocityViewCount();
  MakeView(target_flags::kVelocity);
  ASSERT_NE(set->GetVelocityView(), nullptr);
  EXPECT_EQ(set->GetVelocityView()->GetWidth(), test::kViewWidth);
  EXPECT_EQ(GetLiveVelocityViewCount(), before + 1);
  set.Reset();
  EXPECT_EQ(GetLiveVelocityViewCount(), before);
}

TEST_F(PostTest, AGroupThatCannotBeCompletedIsNotMadeAndItsEffectDoesNothing) {
  // The view set's colour texture, then two occlusion targets: the third is refused.
  AllowMoreCreations(3);
  MakeView(target_flags::kAmbientOcclusion);
  AllowAllCreations();
  EXPECT_EQ(set->GetAmbientOcclusionTargets(), nullptr);
  params.switches[3] = 1;
  ComputeAmbientOcclusion(View());
  ApplyAmbientOcclusion(View());
  EXPECT_TRUE(backend.log.empty());
}

TEST(PostScreenQuad, CoversClipSpaceExactly) {
  // Pixel centres sit at half-integers here, so the quad must not be moved by half a pixel.
  std::vector<uint8_t> bytes(kUnitShapeVertexBytes);
  WriteUnitShapeVertices(bytes.data());
  float quad[8];
  std::memcpy(quad, bytes.data() + kFullScreenQuadVertexOffset, sizeof quad);
  EXPECT_EQ(std::vector<float>(quad, quad + 8), (std::vector<float>{-1, -1, -1, 1, 1, -1, 1, 1}));
}

}  // namespace
}  // namespace qv
