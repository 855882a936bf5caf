// The frame start's hand-over of node transforms: the pending render updates and what
// SubmitNodeTransforms writes into the render object's pose buffer, on the chain model
// (ModelInstanceTestSupport.h) over a mesh with one node per bone.
#include <vector>

#include "engine/model/instance/ModelRenderUpdates.h"
#include "engine/render/world/PoseBuffer.h"
#include "tests/model/render/ModelRenderTestSupport.h"

namespace qv::test {
namespace {

const Quaternion kTurnZ{0, 0, kHalfSqrt2, kHalfSqrt2};  // 90 degrees about +Z

class ModelNodeSubmit : public ModelRenderTest {
 protected:
  void SetUp() override {
    ModelRenderTest::SetUp();
    WriteMesh("chain.mesh", MeshWithNodes(2));  // three nodes, as the chain's three bones
    mesh_ = LoadMesh("chain.mesh");
  }
  void TearDown() override {
    SubmitPendingModelRenderUpdates();  // nothing stays listed for the next test
    ModelRenderTest::TearDown();
  }

  // The half the render side reads: what the last submission wrote.
  static std::vector<RigidTransform> Submitted(const CModelInstance& instance) {
    CPoseBufferHandle* handle = instance.GetModelRenderObject()->GetPoseBuffer();
    CPoseBuffer* buffer = handle->AcquireBuffer();
    std::vector<RigidTransform> nodes;
    if (buffer != nullptr) {
      const RigidTransform* half = buffer->GetTransforms(buffer->GetPreviousIndex());
      nodes.assign(half, half + buffer->GetNodeCount());
      buffer->Release();
    }
    handle->Release();
    return nodes;
  }

  ResourceHandle* mesh_ = nullptr;
};

TEST_F(ModelNodeSubmit, SubmittedTransformsAreTheModelSpacePoseAndTheHiddenPieces) {
  CModelInstance& instance = Attach("chain.mdl");
  // Placement plays no part: the buffer holds model space.
  instance.SetPosition({10, 0, 0});
  instance.SetScale(3.0f);
  ASSERT_EQ(instance.SetTrackerAnimation(AnimationTracker::kBaseTrackerId, ModelFiles::Hash("turn"), false),
            0);
  ASSERT_TRUE(instance.SetPieceHidden(1, true));
  QueueModelRenderUpdate(&instance);
  SubmitPendingModelRenderUpdates();

  // Worked by hand: root at the origin; the arm at its bind (0, 1, 0) turned 90 degrees about +Z;
  // the hand one unit along the arm's turned +Y, (0, 1, 0) + (-1, 0, 0), turned alike.
  const RigidTransform expected[] = {RigidTransform({0, 0, 0}, {}), RigidTransform({0, 1, 0}, kTurnZ),
                                     RigidTransform({-1, 1, 0}, kTurnZ)};
  const std::vector<RigidTransform> submitted = Submitted(instance);
  ASSERT_EQ(submitted.size(), 3u);
  const uint32_t nodes[] = {0, 1, 2};
  ScaledTransform read[3];
  ASSERT_TRUE(instance.GetNodeTransforms(nodes, read, 3, false));
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(submitted[i], expected[i], "hand-worked");
    ExpectNear(submitted[i], RigidTransform(read[i].position, read[i].rotation), "GetNodeTransforms");
  }
  const CSceneModelInstance& scene = Scene(instance);
  EXPECT_FALSE(scene.IsPoseBitSet(0));
  EXPECT_TRUE(scene.IsPoseBitSet(1));
  EXPECT_FALSE(scene.IsPoseBitSet(2));
}

TEST_F(ModelNodeSubmit, InstancesAreListedOnceAndOnlyWithARenderObject) {
  CModelInstance& server = Attach("chain.mdl", kObjectStateServerMade);
  CModelInstance& client = Attach("chain.mdl");
  const size_t before = PendingModelRenderUpdateCount();
  QueueModelRenderUpdate(&server);
  QueueModelRenderUpdate(&client);
  QueueModelRenderUpdate(&client);
  EXPECT_EQ(PendingModelRenderUpdateCount(), before + 1);
  SubmitPendingModelRenderUpdates();
  EXPECT_EQ(PendingModelRenderUpdateCount(), 0u);
  EXPECT_EQ(Submitted(client).size(), 3u);
}

TEST_F(ModelNodeSubmit, AnInstanceThatGoesAwayLeavesTheList) {
  auto* gone = new CModelInstance();
  gone->AddState(kObjectStateClientMade);
  Reattach(*gone, "chain.mdl");
  CModelInstance& kept = Attach("chain.mdl");
  QueueModelRenderUpdate(gone);
  QueueModelRenderUpdate(&kept);
  delete gone;
  EXPECT_EQ(PendingModelRenderUpdateCount(), 1u);
  SubmitPendingModelRenderUpdates();  // would reach the freed instance otherwise
  EXPECT_EQ(Submitted(kept).size(), 3u);
}

TEST_F(ModelNodeSubmit, AnInstanceQueuedWhileSubmittingWaitsForTheNextFrame) {
  CModelInstance& instance = Attach("chain.mdl");
  ASSERT_EQ(instance.SetTrackerAnimation(AnimationTracker::kBaseTrackerId, ModelFiles::Hash("turn"), false),
            0);
  // A controller that asks for the instance's update again while its transforms are submitted.
  const auto requeue = [](ModelNodeControllerRecord&, void* user) {
    QueueModelRenderUpdate(static_cast<CModelInstance*>(user));
  };
  ASSERT_TRUE(instance.AddNodeController(1, requeue, &instance, -1));
  QueueModelRenderUpdate(&instance);
  SubmitPendingModelRenderUpdates();
  EXPECT_EQ(PendingModelRenderUpdateCount(), 1u) << "listed for the next frame start, not run again now";
  // Nothing changed since: the fresh pose is handed on without evaluating (and queuing) again.
  SubmitPendingModelRenderUpdates();
  EXPECT_EQ(PendingModelRenderUpdateCount(), 0u);
}

}  // namespace
}  // namespace qv::test
