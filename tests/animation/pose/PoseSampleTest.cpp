// A three-bone chain sampled through the whole path (locate, evaluate, compose) against the
// analytic pose: positions move linearly and rotations turn about a fixed axis by an angle that
// moves linearly between keys, so the expected model-space pose is a product of plain matrices.
#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/pose/LayerEvaluation.h"
#include "engine/animation/pose/LayerSelect.h"
#include "engine/animation/pose/PoseCompose.h"
#include "tests/animation/pose/PoseTestSupport.h"

namespace qv {
namespace {

using test::AxisAngle;
using test::Matrix;
using tools::KeyChannelForm;

struct BoneKeys {
  std::vector<Vec3> positions;  // per key; empty: no channel (the bind position, (0, 1, 0))
  Vec3 axis;
  std::vector<double> degrees;  // per key; one value: a constant channel
};

struct Clip {
  uint32_t id;
  BoneKeys bones[3];
};

const Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// root 0 → a 1 → b 2; a and b sit one unit up from their parents in the bind pose.
const Clip kClips[] = {
    {100,
     {{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, kZ, {0, 30, 90}},
      {{}, kX, {0, 45, -45}},
      {{{0, 1, 0}, {0.5f, 1, 0}, {0, 1.5f, 0.25f}}, kY, {20}}}},
    {200,
     {{{{0, 0, 0}, {0, 0, 2}, {0, 0, 4}}, kZ, {10, -20, 40}},
      {{}, kX, {60, 0, 15}},
      {{{0.1f, 1, 0}, {0, 1, 0}, {0.3f, 0.7f, 0}}, kY, {25}}}},
};

tools::SkeletonDesc Chain() {
  tools::SkeletonDesc desc;
  desc.bones = {tools::Bone("root", -1), tools::Bone("a", 0, {{0, 1, 0}, {}}), tools::Bone("b", 1, {{0, 2, 0}, {}})};
  return desc;
}

// Root positions and all rotations quantised to 6 bytes, b's positions as 12-byte floats.
std::vector<uint8_t> Encode(const Clip& clip) {
  tools::KeyChainDesc desc;
  desc.keyCount = 3;
  desc.rowsPerBlock = 2;  // two blocks: keys 0-1, then 2 (a chain walk and a last block)
  desc.bones.resize(3);
  for (int b = 0; b < 3; ++b) {
    const BoneKeys& keys = clip.bones[b];
    tools::KeyChannelDesc& position = desc.bones[b].position;
    if (b == 0) {
      position.form = KeyChannelForm::kAnimated6;
      for (const Vec3& p : keys.positions) position.q6.push_back(tools::QuantisePosition6(p));
    } else if (b == 2) {
      position.form = KeyChannelForm::kAnimated12;
      position.f12 = keys.positions;
    }
    tools::KeyChannelDesc& rotation = desc.bones[b].rotation;
    rotation.form = keys.degrees.size() == 1 ? KeyChannelForm::kConstant6 : KeyChannelForm::kAnimated6;
    for (double d : keys.degrees) rotation.q6.push_back(tools::QuantiseRotation6(AxisAngle(keys.axis, d)));
  }
  return test::KeyChainBytes(desc);
}

// The analytic local placement of bone b of a clip at key k.
struct Local {
  Vec3 position;
  double degrees;
};
Local At(const Clip& clip, int b, uint32_t k) {
  const BoneKeys& keys = clip.bones[b];
  return {keys.positions.empty() ? Vec3{0, 1, 0} : keys.positions[k],
          keys.degrees.size() == 1 ? keys.degrees[0] : keys.degrees[k]};
}

struct Case {
  int previousClip;
  uint32_t previousKey;
  int clip;
  uint32_t nextKey;
  float fraction;
};

TEST(PoseSampleTest, ThreeBoneChainFollowsTheAnalyticPose) {
  const auto skeletons = test::MakeSkeletons(Chain());
  const std::vector<uint8_t> chains[] = {Encode(kClips[0]), Encode(kClips[1])};
  const Case cases[] = {
      {0, 0, 0, 0, 0.0f},   {0, 1, 0, 2, 0.0f},  {0, 0, 0, 1, 0.5f},  {0, 1, 0, 2, 0.25f},
      {0, 2, 0, 2, 0.6f},   // the last key is its own successor
      {0, 1, 0, 1, 0.3f},   // same key: the one decode still steps towards the next row
      {0, 0, 0, 2, 0.5f},   // keys not adjacent: two decodes blended
      {1, 2, 0, 0, 0.4f},   // cross-fade between animations
      {1, 0, 1, 1, 0.75f},
  };
  static PoseContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previousClip << ":" << c.previousKey << " -> " << c.clip << ":" << c.nextKey
                                    << " at " << c.fraction);
    const Clip& previous = kClips[c.previousClip];
    const Clip& next = kClips[c.clip];
    const PoseLayer layer{previous.id, c.previousKey, next.id, c.nextKey, c.fraction, -1, -1, 1.0f};

    context.Reset();
    ASSERT_TRUE(context.ComputeOrder(skeletons->Using(), nullptr, nullptr));
    KeyRequest& nextRequest = context.requests[0][kNextKeyRequest];
    KeyRequest& previousRequest = context.requests[0][kPreviousKeyRequest];
    test::BindSkeletons(context, nextRequest, *skeletons);
    test::BindSkeletons(context, previousRequest, *skeletons);
    ASSERT_TRUE(test::LocateKey(context, nextRequest, chains[c.clip], c.nextKey));
    ASSERT_TRUE(test::LocateKey(context, previousRequest, chains[c.previousClip], c.previousKey));
    BuildOverrideTable(context, &layer, 1);
    context.includeRoot = 1;
    EvaluateLayers(context, &layer, 1);
    RigidTransform output[3];
    ComposePose(context, output, 3);

    // The Part's rule: one animation with adjacent keys steps from the previous key to the one after
    // it (the last key staying put); anything else blends the two keys.
    const bool oneDecode = c.previousClip == c.clip && (c.nextKey == c.previousKey || c.nextKey == c.previousKey + 1);
    const Clip& toClip = oneDecode ? previous : next;
    const uint32_t toKey = oneDecode ? std::min<uint32_t>(c.previousKey + 1, 2) : c.nextKey;
    Matrix expected;
    for (int b = 0; b < 3; ++b) {
      const Local from = At(previous, b, c.previousKey);
      const Local to = At(toClip, b, toKey);
      const double x = c.fraction;
      const Vec3 p{static_cast<float>(from.position.x + (to.position.x - from.position.x) * x),
                   static_cast<float>(from.position.y + (to.position.y - from.position.y) * x),
                   static_cast<float>(from.position.z + (to.position.z - from.position.z) * x)};
      const double degrees = from.degrees + (to.degrees - from.degrees) * x;
      expected = (b == 0 ? Matrix() : expected) * Matrix::From(p, AxisAngle(previous.bones[b].axis, degrees));
      SCOPED_TRACE(testing::Message() << "bone " << b);
      test::ExpectNearMatrix(Matrix::From(output[b].position, output[b].rotation), expected, 2e-3);
    }
  }
}

}  // namespace
}  // namespace qv
