// The post-effect groups a render-target set holds: asked for by the flags with the set's size
// through the installed makers, given back when the set releases its targets, and nothing at all
// while no maker is installed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::Format;
using test::SetHolder;

struct MadeGroup {
  PostEffectGroupKind kind;
  uint32_t width;
  uint32_t height;
  bool destroyed = false;
};

std::vector<MadeGroup>* g_groups = nullptr;

CPostEffectGroup* MakeGroup(PostEffectGroupKind kind, uint32_t width, uint32_t height) {
  g_groups->push_back(MadeGroup{kind, width, height});
  // A token that names the entry (index + 1), never dereferenced.
  return reinterpret_cast<CPostEffectGroup*>(static_cast<uintptr_t>(g_groups->size()));
}

void DestroyGroup(PostEffectGroupKind kind, CPostEffectGroup* group) {
  MadeGroup& made = (*g_groups)[reinterpret_cast<uintptr_t>(group) - 1];
  EXPECT_EQ(made.kind, kind);
  EXPECT_FALSE(made.destroyed);
  made.destroyed = true;
}

class TargetPostEffectGroupsTest : public test::NullRenderDeviceTest {
 protected:
  void SetUp() override {
    test::NullRenderDeviceTest::SetUp();
    g_groups = &groups;
  }
  void TearDown() override {
    SetPostEffectGroupMakers(PostEffectGroupMakers{});
    g_groups = nullptr;
    test::NullRenderDeviceTest::TearDown();
  }
  std::vector<MadeGroup> groups;
};

TEST_F(TargetPostEffectGroupsTest, TheFlagsAskTheMakersForTheirGroupsAndTheSetGivesThemBack) {
  SetPostEffectGroupMakers(PostEffectGroupMakers{&MakeGroup, &DestroyGroup});
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(96, 48, 0x80 | 0x200, Format::A8R8G8B8, set.Slot()));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].kind, PostEffectGroupKind::kBloom);
  EXPECT_EQ(groups[1].kind, PostEffectGroupKind::kAmbientOcclusion);
  for (const MadeGroup& group : groups) {
    EXPECT_EQ(group.width, 96u);
    EXPECT_EQ(group.height, 48u);
  }
  EXPECT_NE(set->GetBloomTargets(), nullptr);
  EXPECT_NE(set->GetAmbientOcclusionTargets(), nullptr);
  EXPECT_EQ(set->GetVelocityView(), nullptr) << "flag 0x100 was not asked for";
  set.Reset();
  EXPECT_TRUE(groups[0].destroyed);
  EXPECT_TRUE(groups[1].destroyed);
}

TEST_F(TargetPostEffectGroupsTest, WithoutMakersTheSetIsMadeWithEmptySlots) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(96, 48, 0x80 | 0x100 | 0x200, Format::A8R8G8B8, set.Slot()));
  EXPECT_EQ(set->GetBloomTargets(), nullptr);
  EXPECT_EQ(set->GetVelocityView(), nullptr);
  EXPECT_EQ(set->GetAmbientOcclusionTargets(), nullptr);
  EXPECT_TRUE(groups.empty());
}

}  // namespace
}  // namespace qv
