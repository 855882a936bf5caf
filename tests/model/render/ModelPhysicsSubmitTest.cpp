// A physics-driven instance hands its render object the pose of its bodies: each bone's world
// transform from the physics pose, expressed in the instance's space. The ragdoll model without
// the mid bone's body (ModelPhysicsTestSupport.h), on the recording physics layer.
#include <vector>

#include "engine/model/instance/ModelRenderUpdates.h"
#include "engine/model/physics/ModelPhysicsLayer.h"
#include "engine/render/world/PoseBuffer.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/model/physics/ModelPhysicsTestSupport.h"
#include "tests/model/render/ModelRenderTestSupport.h"

namespace qv::test {
namespace {

class ModelPhysicsSubmit : public ModelRenderTest {
 protected:
  void SetUp() override {
    ModelRenderTest::SetUp();
    layer_.world = &world_;
    previous_ = SetModelPhysicsLayer(&layer_);
  }
  void TearDown() override {
    ModelRenderTest::TearDown();
    SetModelPhysicsLayer(previous_);
  }

  CPhysicsSimulation world_;
  RecordingLayer layer_;
  IModelPhysicsLayer* previous_ = nullptr;
};

TEST_F(ModelPhysicsSubmit, TheBodiesPoseReachesThePoseBufferInTheInstancesSpace) {
  WriteMesh("ragdoll.mesh", MeshWithNodes(3));  // four nodes, as the ragdoll's four bones
  LoadMesh("ragdoll.mesh");
  tools::ModelFileDesc desc = RagdollModel();
  desc.bodies.erase(desc.bodies.begin() + 1);  // mid without body
  desc.constraints.clear();
  for (auto& state : desc.states) state.entries.erase(state.entries.begin() + 1);

  CModelInstance& instance = models_.NewInstance();
  ObjectCreateParams params;
  params.position = {0, 0, 50};
  params.engineFlags = kEngineFlagClientPhysics;  // a client-side object that runs its own physics
  instance.Init(nullptr, params);
  instance.AddState(kObjectStateClientMade);
  CModelFile* file = models_.LoadModel("ragdoll.mdl", desc);
  instance.SetModelFile(file, &params);
  ReleaseModelRef(file);
  ASSERT_TRUE(instance.IsPhysicsDrivenModel());
  ASSERT_NE(instance.GetModelRenderObject(), nullptr);

  layer_.Body(0).transform = Turn(1.5707964f, {0, 0, 1}, {10, 0, 0});
  layer_.Body(1).transform = Turn(3.1415927f, {0, 0, 1}, {3, 4, 0});
  QueueModelRenderUpdate(&instance);
  SubmitPendingModelRenderUpdates();

  // World space, worked by hand: root is its body; mid 10 up from root in root's frame turned 90
  // about z; end from its body (3, 4, 0) turned 180 with the inverse of its offset ((0, 1, 0)
  // turned -90): (3, 3, 0) turned 90; tip 5 along end's x: (3, 8, 0). The instance stands at
  // (0, 0, 50) unturned, so its space moves each by (0, 0, -50).
  const Quaternion turn90 = Turn(1.5707964f, {0, 0, 1}).rotation;
  const RigidTransform expected[] = {RigidTransform({10, 0, -50}, turn90),
                                     RigidTransform({0, 0, -50}, turn90), RigidTransform({3, 3, -50}, turn90),
                                     RigidTransform({3, 8, -50}, turn90)};
  CPoseBufferHandle* handle = instance.GetModelRenderObject()->GetPoseBuffer();
  CPoseBuffer* buffer = handle->AcquireBuffer();
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->GetNodeCount(), 4u);
  const RigidTransform* submitted = buffer->GetTransforms(buffer->GetPreviousIndex());
  for (uint32_t bone = 0; bone < 4; ++bone) {
    SCOPED_TRACE(bone);
    ExpectNear(submitted[bone], expected[bone], "hand-worked");
    ScaledTransform read;
    ASSERT_TRUE(instance.GetBoneTransform(bone, read, false));
    ExpectNear(submitted[bone], RigidTransform(read.position, read.rotation), "GetBoneTransform");
  }
  buffer->Release();
  handle->Release();
}

}  // namespace
}  // namespace qv::test
