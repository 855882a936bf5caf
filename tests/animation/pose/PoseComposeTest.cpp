// Composition against plain double matrices, controllers seen by the children, and the SIMD lane
// kernels against their scalar reference.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/animation/pose/PoseCompose.h"
#include "engine/animation/pose/PoseLanes.h"
#include "engine/core/string/NameHash.h"
#include "tests/animation/pose/PoseTestSupport.h"

namespace qv {
namespace {

using test::AxisAngle;
using test::Matrix;

// root → a → b, root → c (its position always from the bind pose), b → d.
tools::SkeletonDesc Tree() {
  tools::SkeletonDesc desc;
  // Parents are listed before their children, so a single pass in index order can build each bone
  // from a parent that is already done. The second argument is the parent's index: d names 2,
  // which is b.
  desc.bones = {tools::Bone("root", -1), tools::Bone("a", 0, {{0, 1, 0}, {}}), tools::Bone("b", 1, {{0, 2, 0}, {}}),
                tools::Bone("c", 0, {{3, 0, 0}, AxisAngle({0, 1, 0}, 30)}, kBoneFlagBindPosition),
                tools::Bone("d", 2, {{0, 3, 1}, {}})};
  return desc;
}

// Normalising four independent normal draws gives a direction on the unit 4-sphere with no
// preferred axis, so the rotations are evenly spread.
Quaternion RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> n;
  Quaternion q{n(rng), n(rng), n(rng), n(rng)};
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// One randomised case: RandomPose fills the context and the expected matrices, but of the output
// only entry 0. The test must run a compose call before it reads the rest.
struct Composed {
  std::unique_ptr<test::SkeletonPair> skeletons;
  PoseContext context;
  RigidTransform output[5];
  Matrix expected[5];
};

// A random local pose in the context and its model-space pose worked out with matrices.
std::unique_ptr<Composed> RandomPose(uint32_t seed, bool includeRoot) {
  auto c = std::make_unique<Composed>();
  c->skeletons = test::MakeSkeletons(Tree());
  const Skeleton& skeleton = c->skeletons->Using();
  EXPECT_TRUE(c->context.ComputeOrder(skeleton, nullptr, nullptr));
  test::BindSkeletons(c->context, c->context.requests[0][kNextKeyRequest], *c->skeletons);
  c->context.includeRoot = includeRoot ? 1 : 0;
  // No draw depends on includeRoot, so one seed gives the same local pose and the same caller root
  // in both root modes.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-3, 3);
  for (uint32_t bone = 0; bone < 5; ++bone) {
    const Quaternion q = RandomRotation(rng);
    float* p = c->context.local.positions[bone];
    float* r = c->context.local.rotations[bone];
    // The comma operator fixes the order of the draws as x, y, z, which keeps a seed repeatable.
    // The fourth lane of a position is held at zero.
    p[0] = u(rng), p[1] = u(rng), p[2] = u(rng), p[3] = 0;
    r[0] = q.x, r[1] = q.y, r[2] = q.z, r[3] = q.w;
  }
  const RigidTransform callerRoot({5, -1, 2}, RandomRotation(rng));
  // This has to be in place before composing. Without includeRoot the children hang from this
  // transform, and with it the root's own local pose must replace it.
  c->output[0] = callerRoot;
  for (uint32_t bone = 0; bone < 5; ++bone) {
    const BoneRecord& record = skeleton.Bones()[bone];
    const float* p = c->context.local.positions[bone];
    const float* r = c->context.local.rotations[bone];
    // The position lanes of c hold random numbers as well, so a composer that ignored the flag
    // would miss the expected (3, 0, 0) offset.
    const Vec3 local = (record.flags & kBoneFlagBindPosition) != 0 ? record.localBind.position : Vec3{p[0], p[1], p[2]};
    const Matrix own = Matrix::From(local, {r[0], r[1], r[2], r[3]});
    if (bone == 0) {
      c->expected[0] = includeRoot ? own : Matrix::From(callerRoot.position, callerRoot.rotation);
    } else {
      // The parent goes on the left: d ends as root * a * b * d, with root being whichever matrix
      // was chosen above.
      c->expected[bone] = c->expected[record.parent] * own;
    }
  }
  return c;
}

TEST(PoseComposeTest, MatchesMatrixProducts) {
  for (bool includeRoot : {false, true}) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (includeRoot ? " with root" : ""));
      auto c = RandomPose(seed, includeRoot);
      ComposePose(c->context, c->output, 5);
      for (uint32_t bone = 0; bone < 5; ++bone) {
        SCOPED_TRACE(testing::Message() << "bone " << bone);
        // Comparing matrices rather than quaternions lets q and -q, which are the same rotation,
        // count as equal.
        test::ExpectNearMatrix(Matrix::From(c->output[bone].position, c->output[bone].rotation), c->expected[bone],
                               1e-4);
      }
    }
  }
}

// Moves its bone's output up by one and records what it was called with.
class Lift : public BoneController {
 public:
  // The bone is appended on each call while the other fields keep only the latest one. The lift is
  // written straight into the call's output, so whatever composes afterwards from that bone sees
  // it.
  void Call(const BoneControllerCall& call) override {
    calls.push_back(call.bone);
    hash = call.boneHash;
    parentX = call.parentOutput.position.x;
    bindY = call.localBind.position.y;
    user = call.user;
    call.output.position.y += 1.0f;
  }
  std::vector<uint32_t> calls;
  uint32_t hash = 0;
  float parentX = 0, bindY = 0;
  void* user = nullptr;
};

TEST(PoseComposeTest, ControllersMoveTheirChildren) {
  auto c = RandomPose(7, true);
  const Skeleton& skeleton = c->skeletons->Using();
  const int a = skeleton.FindBone(ComputeNameHash("a"));
  BoneControllerTable table;
  ASSERT_TRUE(table.Create(skeleton.BoneCount()));
  Lift lift;
  ASSERT_TRUE(table.Add(a, lift));
  int user = 0;
  ComposePoseWithControllers(c->context, table, skeleton, &user, c->output, 5);
  EXPECT_EQ(lift.calls, std::vector<uint32_t>{static_cast<uint32_t>(a)});
  EXPECT_EQ(lift.hash, ComputeNameHash("a"));
  // The parent's output must already be final when the controller runs, since it is compared with
  // the finished root.
  EXPECT_FLOAT_EQ(lift.parentX, c->output[0].position.x);
  EXPECT_FLOAT_EQ(lift.bindY, skeleton.Bones()[a].localBind.position.y);
  EXPECT_EQ(lift.user, &user);
  // a moved up by one; its subtree (b, d) with it; the root and c did not.
  for (uint32_t bone = 0; bone < 5; ++bone) {
    // Looking two levels up is enough for this tree: d (4) has parent b (2), whose parent is a
    // (1). The root is excluded first because it has no parent to index with.
    const bool moved = bone == uint32_t(a) || skeleton.Bones()[bone].parent == uint32_t(a) ||
                       (bone != 0 && skeleton.Bones()[skeleton.Bones()[bone].parent].parent == uint32_t(a));
    Matrix expected = c->expected[bone];
    // Row 1, column 3 is the y translation. The lift is added in model space and leaves a's
    // rotation alone, so b and d shift by the same one unit however a is turned.
    if (moved) expected.m[1][3] += 1.0;
    SCOPED_TRACE(testing::Message() << "bone " << bone);
    test::ExpectNearMatrix(Matrix::From(c->output[bone].position, c->output[bone].rotation), expected, 1e-4);
  }
}

TEST(PoseLanesTest, SimdMatchesScalarReference) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> u(-100, 100);
  auto fill = [&](float* lane, bool unit) {
    if (unit) {
      const Quaternion q = RandomRotation(rng);
      lane[0] = q.x, lane[1] = q.y, lane[2] = q.z, lane[3] = q.w;
    } else {
      for (int i = 0; i < 4; ++i) lane[i] = u(rng);
    }
  };
  auto expectSame = [](const float* simd, const float* scalar, const char* what) {
    for (int i = 0; i < 4; ++i) {
      // The tolerance is relative above magnitude 1 and absolute below it: a scalar result of 50
      // allows 5e-5, one of 0.2 allows 1e-6.
      EXPECT_NEAR(simd[i], scalar[i], 1e-6f * std::max(1.0f, std::fabs(scalar[i]))) << what << " lane " << i;
    }
  };
  for (int round = 0; round < 2000; ++round) {
    alignas(16) float a[4], b[4], q[4], r[4], simd[4], scalar[4], simd2[4], scalar2[4];
    fill(a, false), fill(b, false), fill(q, true), fill(r, true);
    // This spans -1 to 1, so Lerp is also compared when extrapolating: a = 10, b = 20, t = -0.5
    // gives 5.
    const float t = u(rng) / 100.0f;
    LaneSimd::Lerp(a, b, t, simd), LaneScalar::Lerp(a, b, t, scalar);
    expectSame(simd, scalar, "lerp");
    LaneSimd::Add(a, b, simd), LaneScalar::Add(a, b, scalar);
    expectSame(simd, scalar, "add");
    LaneSimd::Multiply(q, r, simd), LaneScalar::Multiply(q, r, scalar);
    expectSame(simd, scalar, "multiply");
    LaneSimd::Rotate(q, a, simd), LaneScalar::Rotate(q, a, scalar);
    expectSame(simd, scalar, "rotate");
    // Cleared only now, because b serves as a position in Compose, whereas Lerp and Add above are
    // compared with all four lanes random.
    b[3] = 0.0f;
    LaneSimd::Compose(a, q, b, r, simd, simd2), LaneScalar::Compose(a, q, b, r, scalar, scalar2);
    expectSame(simd, scalar, "compose position");
    expectSame(simd2, scalar2, "compose rotation");
    // Stops at the first bad round, which would otherwise be followed by up to 2000 rounds of
    // similar messages.
    if (HasFailure()) break;
  }
  // The scalar reference itself: the Hamilton product and q v q*.
  alignas(16) float q[4], r[4], v[4] = {1, 2, 3, 0}, out[4];
  // These two turns do not commute, so swapped operands would show: qa * qb is (0.5, 0.5, 0.5,
  // 0.5), while qb * qa has y = -0.5.
  const Quaternion qa = AxisAngle({0, 0, 1}, 90), qb = AxisAngle({1, 0, 0}, 90);
  q[0] = qa.x, q[1] = qa.y, q[2] = qa.z, q[3] = qa.w;
  r[0] = qb.x, r[1] = qb.y, r[2] = qb.z, r[3] = qb.w;
  LaneScalar::Multiply(q, r, out);
  const Quaternion product = Quaternion::Multiply(qa, qb);
  EXPECT_NEAR(out[0], product.x, 1e-6);
  EXPECT_NEAR(out[1], product.y, 1e-6);
  EXPECT_NEAR(out[2], product.z, 1e-6);
  EXPECT_NEAR(out[3], product.w, 1e-6);
  LaneScalar::Rotate(q, v, out);  // 90° about z: (1, 2, 3) → (-2, 1, 3)
  EXPECT_NEAR(out[0], -2, 1e-5);
  EXPECT_NEAR(out[1], 1, 1e-5);
  EXPECT_NEAR(out[2], 3, 1e-5);
}

}  // namespace
}  // namespace qv
