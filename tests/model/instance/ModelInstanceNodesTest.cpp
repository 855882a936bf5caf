// Transform reads, node controllers and the lifecycle of pending pose jobs, on the chain model
// (ModelInstanceTestSupport.h) playing "turn": arm turned 90 degrees about +Z.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/model/instance/ModelInstance.h"
#include "tests/model/instance/ModelInstanceTestSupport.h"

namespace qv::test {
namespace {

const Quaternion kTurnZ{0, 0, kHalfSqrt2, kHalfSqrt2};  // 90 degrees about +Z

// The Hamilton product a x b (b's turn first, then a's).
Quaternion Product(const Quaternion& a, const Quaternion& b) {
  return Quaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                    a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Model space, worked by hand: root at the origin; arm at its bind (0, 1, 0), turned; hand one
// unit along the arm's turned +Y: (0, 1, 0) + (-1, 0, 0); the socket one unit along the hand's
// turned +X: (-1, 1, 0) + (0, 1, 0), scale 2.
struct Expected {
  Vec3 position;
  Quaternion rotation;
  float scale;
};
const Expected kRoot{{0, 0, 0}, {}, 1.0f};
const Expected kArm{{0, 1, 0}, kTurnZ, 1.0f};
const Expected kHand{{-1, 1, 0}, kTurnZ, 1.0f};
const Expected kTip{{-1, 2, 0}, kTurnZ, 2.0f};

// The instance at (10, 0, 0), turned 90 degrees about +Y (x -> -z, z -> x), scale 3.
const Quaternion kTurnY{0, kHalfSqrt2, 0, kHalfSqrt2};
Expected ToWorld(const Expected& model) {
  const Vec3& p = model.position;
  return Expected{Vec3{10 + 3 * p.z, 3 * p.y, -3 * p.x}, Product(kTurnY, model.rotation), 3 * model.scale};
}

void ExpectTransform(const ScaledTransform& actual, const Expected& expected) {
  ExpectNear(actual.position, expected.position);
  ExpectSameTurn(actual.rotation, expected.rotation);
  EXPECT_NEAR(actual.scale, expected.scale, 1e-4f);
}

class ModelInstanceNodes : public ModelInstanceFixture {
 protected:
  CModelInstance& Turning() {
    CModelInstance& instance = Attach(Load("chain.mdl"));
    instance.SetPosition({10, 0, 0});
    instance.SetRotation(kTurnY);
    instance.SetScale(3.0f);
    // The pose starts from the built-in tracker; a tracker without a mask after it adds nothing.
    EXPECT_EQ(instance.SetTrackerAnimation(AnimationTracker::kBaseTrackerId, Hash("turn"), false), 0);
    instance.AddTracker(1);
    return instance;
  }
};

TEST_F(ModelInstanceNodes, BonesAndSocketsMatchTheHandWorkedPoseInModelAndWorldSpace) {
  CModelInstance& instance = Turning();
  const Expected* bones[] = {&kRoot, &kArm, &kHand};
  for (bool world : {false, true}) {
    SCOPED_TRACE(world ? "world" : "model");
    for (uint32_t bone = 0; bone < 3; ++bone) {
      ScaledTransform out;
      ASSERT_TRUE(instance.GetBoneTransform(bone, out, world));
      ExpectTransform(out, world ? ToWorld(*bones[bone]) : *bones[bone]);
    }
    ScaledTransform tip;
    ASSERT_TRUE(instance.GetSocketTransform(0, tip, world));
    ExpectTransform(tip, world ? ToWorld(kTip) : kTip);

    // All at once, in any order, nodes numbered bones first and then sockets.
    const uint32_t nodes[] = {3, 2, 0, 1, 3};
    const Expected* expected[] = {&kTip, &kHand, &kRoot, &kArm, &kTip};
    ScaledTransform outs[5];
    ASSERT_TRUE(instance.GetNodeTransforms(nodes, outs, 5, world));
    for (int i = 0; i < 5; ++i) ExpectTransform(outs[i], world ? ToWorld(*expected[i]) : *expected[i]);
  }
}

TEST_F(ModelInstanceNodes, IndexesOutOfRangeGiveTheIdentityAndFalse) {
  CModelInstance& instance = Turning();
  const Expected identity{{0, 0, 0}, {}, 1.0f};
  ScaledTransform out({5, 5, 5}, kTurnZ, 4.0f);
  EXPECT_FALSE(instance.GetBoneTransform(3, out, false));  // the bone count
  ExpectTransform(out, identity);
  out = ScaledTransform({5, 5, 5}, kTurnZ, 4.0f);
  EXPECT_FALSE(instance.GetSocketTransform(1, out, true));
  ExpectTransform(out, identity);

  struct Case {
    std::vector<uint32_t> nodes;
    uint32_t count;
  };
  std::vector<uint32_t> many(257, 0);
  const Case refused[] = {{{4}, 1}, {{0, 1, 256}, 3}, {many, 257}};
  for (const Case& c : refused) {
    std::vector<ScaledTransform> outs(c.nodes.size(), ScaledTransform({7, 7, 7}, {}, 7.0f));
    EXPECT_FALSE(instance.GetNodeTransforms(c.nodes.data(), outs.data(), c.count, false));
    EXPECT_EQ(outs[0].scale, 7.0f) << "nothing is written for a refused request";
  }
}

// Turns the bone it controls a further 90 degrees about +Z.
void TurnFurther(ModelNodeControllerRecord& record, void* user) {
  ++*static_cast<int*>(user);
  record.transform->rotation = Product(record.transform->rotation, kTurnZ);
}

TEST_F(ModelInstanceNodes, AControllerOnTheArmMovesTheHand) {
  CModelInstance& instance = Turning();
  ScaledTransform hand;
  ASSERT_TRUE(instance.GetBoneTransform(2, hand, false));
  int calls = 0;
  ASSERT_TRUE(instance.AddNodeController(1, TurnFurther, &calls, -1));
  EXPECT_TRUE(instance.NodeCache().IsStale()) << "a new controller changes the pose";
  ASSERT_TRUE(instance.GetBoneTransform(2, hand, false));
  EXPECT_GT(calls, 0);
  // The arm now points along -Y: the hand sits one unit below it, at (0, 0, 0), turned 180.
  ExpectNear(hand.position, {0, 0, 0});
  ExpectSameTurn(hand.rotation, Product(kTurnZ, kTurnZ));

  EXPECT_EQ(instance.RemoveNodeControllers(1, TurnFurther, nullptr), 1u);
  ASSERT_TRUE(instance.GetBoneTransform(2, hand, false));
  ExpectTransform(hand, kHand);
}

void Nothing(ModelNodeControllerRecord&, void*) {}

TEST_F(ModelInstanceNodes, AControllerWhoseDependencyCannotBeOrderedIsRefused) {
  CModelInstance& instance = Turning();
  struct Case {
    uint32_t bone;
    int32_t dependency;
    bool installed;
  };
  // The arm's controller depending on the hand would need the hand before the arm, whose child it
  // is: a cycle. A bone out of range is refused too.
  const Case cases[] = {{1, 2, false}, {2, 1, true}, {1, 9, false}, {5, -1, false}, {1, 0, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(instance.AddNodeController(c.bone, Nothing, nullptr, c.dependency), c.installed)
        << c.bone << " after " << c.dependency;
  }
  EXPECT_EQ(instance.RemoveNodeControllers(1, Nothing, nullptr), 1u) << "the refused one was taken out again";
  ScaledTransform hand;
  ASSERT_TRUE(instance.GetBoneTransform(2, hand, false));
  ExpectTransform(hand, kHand);
}

// What a controller's callback does to its own instance while the pose is being composed. The
// composition goes on over the controller rings and the output once the callback returns, so
// none of them may be freed under it: controllers removed meanwhile stop being called and go
// once nothing walks them, and the model stays until the composition ends.
struct Meddling {
  CModelInstance* instance = nullptr;
  CModelFile* other = nullptr;
  int calls = 0;
  void (*act)(Meddling&) = nullptr;
};

void Meddle(ModelNodeControllerRecord& record, void* user) {
  auto& m = *static_cast<Meddling*>(user);
  ++m.calls;
  record.transform->rotation = Product(record.transform->rotation, kTurnZ);
  if (m.act != nullptr) m.act(m);
}

// A second controller on the same bone, so that the ring walk has one after the meddling one.
void SecondOnTheArm(ModelNodeControllerRecord&, void* user) { ++static_cast<Meddling*>(user)->calls; }

TEST_F(ModelInstanceNodes, AControllerMayChangeItsInstanceWhileThePoseIsComposed) {
  struct Case {
    const char* what;
    void (*act)(Meddling&);
    int secondCalls;  // of the controller after the meddling one in the arm's ring
  };
  const Case cases[] = {
      {"removes every controller of the arm",
       [](Meddling& m) {
         m.instance->RemoveNodeControllers(1, Meddle, nullptr);
         m.instance->RemoveNodeControllers(1, SecondOnTheArm, nullptr);
       },
       0},
      // Refused (with a warning): the composition still writes the model's block.
      {"detaches the model", [](Meddling& m) { m.instance->DetachModelFile(); }, 1},
      {"replaces the model", [](Meddling& m) { m.instance->SetModelFile(m.other, nullptr); }, 1},
  };
  CModelFile* other = Load("other.mdl");
  for (const bool queued : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (queued ? " (queued evaluation)" : " (immediate evaluation)"));
      CModelInstance& instance = Turning();
      CModelFile* chain = instance.GetModelFile();
      Meddling meddling{&instance, other, 0, c.act};
      Meddling second;
      ASSERT_TRUE(instance.AddNodeController(1, Meddle, &meddling, -1));
      ASSERT_TRUE(instance.AddNodeController(1, SecondOnTheArm, &second, -1));
      if (queued) {
        instance.StartPoseJob();
        ASSERT_TRUE(instance.HasPendingPoseJob());
        engine_->EndFrame();
      } else {
        ScaledTransform hand;
        instance.GetBoneTransform(2, hand, false);
      }
      EXPECT_EQ(meddling.calls, 1);
      EXPECT_EQ(second.calls, c.secondCalls) << "a controller removed in the walk is not called";
      EXPECT_EQ(instance.GetModelFile(), chain);
      // Whatever stands now evaluates cleanly on its own.
      meddling.act = nullptr;
      engine_->EndFrame();
      ScaledTransform hand;
      EXPECT_TRUE(instance.GetBoneTransform(2, hand, false));
    }
  }
}

// ---- Pending asynchronous evaluations ----

TEST_F(ModelInstanceNodes, AQueuedEvaluationFinishesAtEndFrameAndFreshensTheCache) {
  CModelInstance& instance = Turning();
  instance.Invalidate();
  instance.StartPoseJob();
  ASSERT_TRUE(instance.HasPendingPoseJob());
  const uint32_t queued = instance.RenderUpdatesQueued();
  engine_->EndFrame();
  EXPECT_FALSE(instance.HasPendingPoseJob());
  EXPECT_FALSE(instance.NodeCache().IsStale());
  EXPECT_EQ(instance.RenderUpdatesQueued(), queued + 1);
  ExpectNear(instance.NodeCache().Transforms()[2].position, kHand.position);
}

TEST_F(ModelInstanceNodes, ReplacingTheModelUnderAQueuedEvaluationThenEndingTheFrameIsClean) {
  CModelInstance& instance = Turning();
  CModelFile* other = Load("other.mdl");
  instance.Invalidate();
  instance.StartPoseJob();
  ASSERT_TRUE(instance.HasPendingPoseJob());
  instance.SetModelFile(other, nullptr);  // frees the block the queued job would write
  EXPECT_FALSE(instance.HasPendingPoseJob());
  engine_->EndFrame();
  EXPECT_TRUE(instance.NodeCache().IsStale()) << "the cancelled job reported nothing";
  ScaledTransform arm;
  ASSERT_TRUE(instance.GetBoneTransform(1, arm, false));
  ExpectTransform(arm, kArm);  // the tracker plays the same clip of the new model's set
}

TEST_F(ModelInstanceNodes, DestroyingAnInstanceWithAQueuedEvaluationIsClean) {
  CModelFile* file = Load("chain.mdl");
  {
    CModelInstance instance;
    instance.SetModelFile(file, nullptr);
    instance.Invalidate();
    instance.StartPoseJob();
    ASSERT_TRUE(instance.HasPendingPoseJob());
  }
  engine_->EndFrame();
}

TEST_F(ModelInstanceNodes, AControllerChangeRestartsAQueuedEvaluationWithTheNewController) {
  CModelInstance& instance = Turning();
  instance.Invalidate();
  instance.StartPoseJob();
  int calls = 0;
  ASSERT_TRUE(instance.AddNodeController(1, TurnFurther, &calls, -1));
  ASSERT_TRUE(instance.HasPendingPoseJob()) << "submitted again";
  engine_->EndFrame();
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(instance.NodeCache().IsStale());
  ExpectNear(instance.NodeCache().Transforms()[2].position, {0, 0, 0});
}

TEST_F(ModelInstanceNodes, AnEvaluationSubmittedBeforeTheLastInvalidationLeavesTheCacheStale) {
  CModelInstance& instance = Turning();
  instance.Invalidate();
  instance.StartPoseJob();
  instance.Invalidate();
  engine_->EndFrame();
  EXPECT_FALSE(instance.HasPendingPoseJob());
  EXPECT_TRUE(instance.NodeCache().IsStale());
}

TEST_F(ModelInstanceNodes, EvaluatingDuringThePreUpdateQueuesTheJobThere) {
  for (bool evaluate : {false, true}) {
    CConsoleVarBool& var = AnimEvalDuringPreUpdateVar();
    const bool old = var.Get();
    var.Set(evaluate);
    CModelInstance& instance = Turning();
    instance.PreUpdate(16, nullptr);
    EXPECT_EQ(instance.HasPendingPoseJob(), evaluate);
    engine_->EndFrame();
    EXPECT_EQ(instance.NodeCache().IsStale(), !evaluate);
    var.Set(old);
  }
}

// ---- Pieces and render strings ----

TEST_F(ModelInstanceNodes, PiecesBeyondTheModelOrTheSixtyFourBitSetAreRefused) {
  CModelInstance& instance = Turning();
  EXPECT_TRUE(instance.SetPieceHidden(1, true));
  EXPECT_TRUE(instance.IsPieceHidden(1));
  for (uint32_t piece : {2u, 63u, 64u, 200u}) EXPECT_FALSE(instance.SetPieceHidden(piece, true)) << piece;
  EXPECT_EQ(instance.HiddenPieces(), uint64_t{2});

  char buffer[8];
  EXPECT_TRUE(instance.SetRenderString(1, "metal"));
  ASSERT_TRUE(instance.GetRenderString(1, buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "metal");
  ASSERT_TRUE(instance.GetRenderString(0, buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(instance.SetRenderString(2, "x"));
  EXPECT_FALSE(instance.GetRenderString(2, buffer, sizeof(buffer)));
}

TEST_F(ModelInstanceNodes, AnimationSetQueriesAnswerTheModelsClips) {
  CModelInstance& instance = Turning();
  EXPECT_EQ(instance.GetAnimationCount(), 3u);
  EXPECT_EQ(instance.GetLastKeyTime(Hash("walk")), 100u);
  ExpectNear(instance.GetAnimationExtents(0), {1, 2, 3});
  ExpectNear(instance.GetAnimationExtents(Hash("missing")), {0, 0, 0});
  EXPECT_NE(instance.GetAnimationId(Hash("turn")), 0u);
  CModelInstance bare;
  EXPECT_EQ(bare.GetAnimationCount(), 0u);
  EXPECT_EQ(bare.GetAnimationInfo(Hash("walk")), nullptr);
}

}  // namespace
}  // namespace qv::test
