// Masked layers: which bones a layer takes at its weight and what blending does to them, the
// override table, and a full table of registered blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/animation/math/AnimationMath.h"
#include "engine/animation/pose/LayerEvaluation.h"
#include "engine/animation/pose/LayerSelect.h"
#include "tests/animation/pose/PoseTestSupport.h"

namespace qv {
namespace {

using test::AxisAngle;

// Stored mask values and the entries they load as.
constexpr BoneMaskEntry kAdditive{1, 1.0f};       // 2.0
constexpr BoneMaskEntry kReplace{56, 1.0f};       // 3.0
constexpr BoneMaskEntry kReplaceRotation{48, 1.0f};  // 3.2
constexpr BoneMaskEntry kFull{36, 1.0f};          // 1.0
constexpr BoneMaskEntry kHalf{4, 0.5f};           // 0.5
constexpr BoneMaskEntry kUntouched{6, 0.0f};      // 0.0

const Vec3 kPosePosition{1, 2, 3};
const Quaternion kPoseRotation = AxisAngle({0, 0, 1}, 40);
const Vec3 kLayerPosition{-2, 0.5f, 4};
const Quaternion kLayerRotation = AxisAngle({1, 0, 0}, 70);

// A flat skeleton: the root and five children, one per mask value above, bind positions apart.
tools::SkeletonDesc Flat() {
  tools::SkeletonDesc desc;
  desc.bones = {tools::Bone("root", -1, {{0, 1, 0}, {}})};
  for (int i = 1; i <= 5; ++i) desc.bones.push_back(tools::Bone("b" + std::to_string(i), 0, {{float(i), 1, 0}, {}}));
  return desc;
}

void SetLane(float* lane, const Vec3& p) { lane[0] = p.x, lane[1] = p.y, lane[2] = p.z, lane[3] = 0.0f; }
void SetLane(float* lane, const Quaternion& q) { lane[0] = q.x, lane[1] = q.y, lane[2] = q.z, lane[3] = q.w; }

enum Effect { kUnchanged, kReplaced, kAdded, kBlended };

// What a bone ends as: the effect on position and rotation, and the blend parameter.
struct Outcome {
  Effect position, rotation;
  float t = 0.0f;
};

void ExpectOutcome(const PoseLanes& pose, uint32_t bone, const Outcome& o) {
  Vec3 p = kPosePosition;
  Quaternion q = kPoseRotation;
  if (o.position == kReplaced) p = kLayerPosition;
  if (o.position == kAdded) p = {kPosePosition.x + kLayerPosition.x, kPosePosition.y + kLayerPosition.y,
                                 kPosePosition.z + kLayerPosition.z};
  if (o.position == kBlended) p = {kPosePosition.x + (kLayerPosition.x - kPosePosition.x) * o.t,
                                   kPosePosition.y + (kLayerPosition.y - kPosePosition.y) * o.t,
                                   kPosePosition.z + (kLayerPosition.z - kPosePosition.z) * o.t};
  if (o.rotation == kReplaced) q = kLayerRotation;
  if (o.rotation == kAdded) q = AddRotationLayerFirst(kPoseRotation, kLayerRotation);
  if (o.rotation == kBlended) q = Slerp(kPoseRotation, kLayerRotation, o.t);
  const float* pl = pose.positions[bone];
  const float* ql = pose.rotations[bone];
  EXPECT_NEAR(pl[0], p.x, 1e-5);
  EXPECT_NEAR(pl[1], p.y, 1e-5);
  EXPECT_NEAR(pl[2], p.z, 1e-5);
  EXPECT_NEAR(ql[0], q.x, 1e-5);
  EXPECT_NEAR(ql[1], q.y, 1e-5);
  EXPECT_NEAR(ql[2], q.z, 1e-5);
  EXPECT_NEAR(ql[3], q.w, 1e-5);
}

TEST(LayerBlendTest, MaskValuesAtLayerWeights) {
  const auto skeletons = test::MakeSkeletons(Flat());
  // Bone i + 1 carries mask value i; the root is untouched.
  const BoneMaskEntry mask[6] = {kUntouched, kAdditive, kReplace, kReplaceRotation, kFull, kHalf};
  struct Case {
    float weight;
    Outcome bones[5];  // b1 .. b5
  };
  const Case cases[] = {
      // Zero weight: additive, replace and replace-rotation still apply; 1.0 and 0.5 are left alone.
      {0.0f, {{kAdded, kAdded}, {kReplaced, kReplaced}, {kUnchanged, kReplaced}, {kUnchanged, kUnchanged},
              {kUnchanged, kUnchanged}}},
      {0.00005f, {{kAdded, kAdded}, {kReplaced, kReplaced}, {kUnchanged, kReplaced}, {kUnchanged, kUnchanged},
                  {kUnchanged, kUnchanged}}},
      // Below the blend threshold: blended bones stay, replacing and additive ones apply.
      {0.005f, {{kAdded, kAdded}, {kReplaced, kReplaced}, {kUnchanged, kReplaced}, {kUnchanged, kUnchanged},
                {kUnchanged, kUnchanged}}},
      // Half weight: additive at full strength, 1.0 and 3.2's position blend by the weight.
      {0.5f, {{kAdded, kAdded}, {kReplaced, kReplaced}, {kBlended, kReplaced, 0.5f}, {kBlended, kBlended, 0.5f},
              {kBlended, kBlended, 0.25f}}},
      // Full weight (within 0.0001): 1.0 and 3.2 replace outright.
      {0.99995f, {{kAdded, kAdded}, {kReplaced, kReplaced}, {kReplaced, kReplaced}, {kReplaced, kReplaced},
                  {kBlended, kBlended, 0.5f * 0.99995f}}},
  };
  static PoseContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "weight " << c.weight);
    context.Reset();
    ASSERT_TRUE(context.ComputeOrder(skeletons->Using(), nullptr, nullptr));
    const PoseLayer layer{1, 0, 1, 0, 0.0f, 0, -1, c.weight};
    BoneLists lists;
    SelectLayerBones(context, 1, layer, mask, 6, lists);
    for (uint32_t i = 0; i < lists.positionCount; ++i) SetLane(context.decoded.positions[i], kLayerPosition);
    for (uint32_t i = 0; i < lists.rotationCount; ++i) SetLane(context.decoded.rotations[i], kLayerRotation);
    for (uint32_t bone = 0; bone < 6; ++bone) {
      SetLane(context.local.positions[bone], kPosePosition);
      SetLane(context.local.rotations[bone], kPoseRotation);
    }
    BlendLayer(c.weight, mask, 6, lists, context.decoded, context.local);
    ExpectOutcome(context.local, 0, {kUnchanged, kUnchanged});
    for (uint32_t bone = 1; bone < 6; ++bone) {
      SCOPED_TRACE(testing::Message() << "bone " << bone);
      ExpectOutcome(context.local, bone, c.bones[bone - 1]);
    }
  }
}

// The override table and what it does to selection: a full-weight layer over replace-when-full
// bones and a layer's root entry take those entries from every lower layer.
TEST(LayerBlendTest, OverrideTableAndSelection) {
  const auto skeletons = test::MakeSkeletons(Flat());
  static PoseContext context;
  context.Reset();
  ASSERT_TRUE(context.ComputeOrder(skeletons->Using(), nullptr, nullptr));
  const BoneMaskEntry fullOn12[6] = {kUntouched, kFull, kReplace, kHalf, kHalf, kHalf};
  const BoneMaskEntry fullOn2[6] = {kUntouched, kHalf, kFull, kHalf, kHalf, kHalf};
  const BoneMaskEntry allHalf[6] = {kHalf, kHalf, kHalf, kHalf, kHalf, kHalf};
  const PoseLayer layers[] = {
      {},
      {1, 0, 1, 0, 0.0f, 0, -1, 1.0f},   // full: overrides entries 1 and 2
      {1, 0, 1, 0, 0.0f, 1, -1, 0.5f},   // not full: no override from its mask
      {1, 0, 1, 0, 0.0f, 2, 4, 0.3f},    // root value 4: entry 4
      {1, 0, 1, 0, 0.0f, -1, 5, 1.0f},   // no mask registered: passed over
      {1, 0, 1, 0, 0.0f, 3, -1, 1.0f},   // full over entry 2 again: the later layer wins
  };
  context.maskSlot[1] = context.RegisterBlock(fullOn12, sizeof(fullOn12));
  context.maskSlot[2] = context.RegisterBlock(fullOn12 + 0, sizeof(fullOn12));  // the same array: same slot
  context.maskSlot[3] = context.RegisterBlock(allHalf, sizeof(allHalf));
  context.maskSlot[5] = context.RegisterBlock(fullOn2, sizeof(fullOn2));
  EXPECT_EQ(context.maskSlot[1], context.maskSlot[2]);
  BuildOverrideTable(context, layers, 6);
  const uint8_t expected[6] = {0, 1, 5, 0, 3, 0};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(context.overrides[k], expected[k]) << "entry " << k;

  auto bones = [](const BoneLists& lists) {
    return std::vector<int>(lists.rotations, lists.rotations + lists.rotationCount);
  };
  BoneLists lists;
  // Entry 4 is layer 3's root, which that layer's half mask only blends onto: the base decodes it
  // too, so that the blend has something under it. Entries 1 and 2 are replaced outright.
  const uint8_t underlays[6] = {0, 0, 0, 0, 1, 0};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(context.underlays[k], underlays[k]) << "entry " << k;
  SelectBaseBones(context, lists);
  EXPECT_EQ(bones(lists), (std::vector<int>{0, 3, 4, 5}));
  // Layer 3 takes its root entry despite a lower override elsewhere and skips entries overridden
  // above it (1 by layer 1 is below it, 2 by layer 5 is above).
  SelectLayerBones(context, 3, layers[3], allHalf, 6, lists);
  EXPECT_EQ(bones(lists), (std::vector<int>{0, 1, 3, 4, 5}));
}

// The table of registered blocks holds 64; past that, registration answers no slot and writes
// nothing, and the layers that lost a slot fall back: no key block → bind pose, no mask → nothing.
TEST(LayerBlendTest, FullBlockTableFallsBackPerLayer) {
  const auto skeletons = test::MakeSkeletons(Flat());
  static PoseContext context;
  context.Reset();
  ASSERT_TRUE(context.ComputeOrder(skeletons->Using(), nullptr, nullptr));
  KeyRequest& base = context.requests[0][kNextKeyRequest];
  test::BindSkeletons(context, base, *skeletons);  // the using skeleton first, as prepare does
  context.requests[0][kPreviousKeyRequest] = base;
  static uint8_t filler[kPoseBlockSlots];
  while (context.blockCount < kPoseBlockSlots) context.RegisterBlock(filler + context.blockCount, 1);
  const uint32_t countAfter = context.blockCount;
  const BoneMaskEntry mask[6] = {kReplace, kReplace, kReplace, kReplace, kReplace, kReplace};
  EXPECT_EQ(context.RegisterBlock(mask, sizeof(mask)), kNoSlot);
  EXPECT_EQ(context.RegisterBlock(filler + 3, 1), 3);  // already there
  EXPECT_EQ(context.blockCount, countAfter);
  EXPECT_EQ(context.maskSlot[0], kNoSlot);  // the field after the table is untouched

  // Layer 0's key block did not fit: it keeps has-block 0 and samples the bind pose.
  const PoseLayer layers[2] = {{1, 0, 1, 1, 0.5f, -1, -1, 1.0f}, {1, 0, 1, 1, 0.5f, 0, -1, 1.0f}};
  context.maskSlot[1] = context.RegisterBlock(mask, sizeof(mask));  // did not fit either
  BuildOverrideTable(context, layers, 2);
  std::memset(&context.local, 0xFF, sizeof(context.local));  // NaN everywhere: each bone must be written
  EvaluateLayers(context, layers, 2);
  for (uint32_t bone = 0; bone < 6; ++bone) {
    const RigidTransform& bind = skeletons->Using().Bones()[bone].localBind;
    EXPECT_FLOAT_EQ(context.local.positions[bone][0], bind.position.x) << bone;
    EXPECT_FLOAT_EQ(context.local.positions[bone][1], bind.position.y) << bone;
    EXPECT_FLOAT_EQ(context.local.rotations[bone][3], bind.rotation.w) << bone;
  }
}

}  // namespace
}  // namespace qv
