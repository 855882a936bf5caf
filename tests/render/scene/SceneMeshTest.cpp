// Custom meshes: owner values and their notifications, the occlusion-query slot and its material,
// and the order of what the destruction releases.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/material/MaterialReference.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/world/OcclusionQueryPool.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv::test {
namespace {

// Writes down what the mesh tells its owner and, at the destruction notice, what was still held.
class RecordingMeshOwner final : public ISceneMeshCallback {
 public:
  // The flags are fixed per instance, so a test picks which notices it wants when it makes the
  // owner. The owner has to outlive its mesh because the mesh calls back into it while being
  // destroyed, which is why the tests declare the owner before the mesh.
  explicit RecordingMeshOwner(uint8_t flags) : flags_(flags) {}
  void Update(const CustomDrawUpdate&, CustomDrawUse&) override {}
  void Draw(IDynamicBuffers&, const Vec3&, const CustomDrawData&) override {}
  uint8_t GetFlags() override {
    // Counting the calls lets a test prove that the mesh asks once and keeps the answer, rather
    // than asking again before each notice.
    ++flagQueries;
    return flags_;
  }
  void OnOwnerValueChanged(uint32_t index, uint32_t previous, uint32_t value) override {
    // Each notice becomes one line of text, so a single vector comparison checks content and order
    // together. Changing value 0 from 5 to 0 gives "value 0: 5 -> 0".
    events.push_back("value " + std::to_string(index) + ": " + std::to_string(previous) + " -> " +
                     std::to_string(value));
  }
  void OnMeshDestroyed() override {
    events.push_back("destroyed");
    // Both counts are sampled inside the callback because that is the only moment that shows the
    // order. Once the destructor has returned they are zero whichever was released first.
    slotsInUseAtDestroyed = GetSceneContext().GetOcclusionQueryPool().GetInUseCount();
    bindingsAtDestroyed = CMaterialInstance::CountLive();
  }

  int flagQueries = 0;
  std::vector<std::string> events;
  uint32_t slotsInUseAtDestroyed = 0;
  uint32_t bindingsAtDestroyed = 0;

 private:
  uint8_t flags_;
};

class SceneMesh : public SceneTest {
 protected:
  // A null owner is allowed, for tests that need no notices.
  std::unique_ptr<CSceneMesh> MakeMesh(RecordingMeshOwner* owner) {
    SceneMeshDescription description;
    description.callback = owner;
    return std::make_unique<CSceneMesh>(description);
  }
};

// Checks the destruction order from two sides: the recorded events give the order of the notices,
// and the counts sampled in the last notice show what the mesh still held then.
TEST_F(SceneMesh, DestructionClearsOwnerValuesThenTellsTheOwnerThenReturnsTheSlotAndBinding) {
  RecordingMeshOwner owner(kSceneMeshNotifyValueChange | kSceneMeshNotifyDestroyed);
  std::unique_ptr<CSceneMesh> mesh = MakeMesh(&owner);
  EXPECT_EQ(owner.flagQueries, 1) << "the flags are asked for once, at construction";
  mesh->SetOwnerValue(0, 5);
  mesh->SetOwnerValue(1, 7);
  mesh->CreateOcclusionQuery();
  ASSERT_NE(mesh->GetOcclusionQuerySlot(), nullptr);
  ASSERT_NE(mesh->GetDrawBinding(), nullptr);
  // Drops the two notices from setting the values (0 -> 5 and 0 -> 7), so what is compared below
  // comes from the destruction alone.
  owner.events.clear();

  mesh.reset();
  const std::vector<std::string> expected = {"value 0: 5 -> 0", "value 1: 7 -> 0", "destroyed"};
  EXPECT_EQ(owner.events, expected);
  EXPECT_EQ(owner.slotsInUseAtDestroyed, 1u) << "the slot goes back after the owner was told";
  EXPECT_EQ(owner.bindingsAtDestroyed, 1u) << "the binding goes after the owner was told";
  // Read against the counts of 1 inside the callback, these zeros place the release between the
  // notice and the end of the destructor.
  EXPECT_EQ(GetSceneContext().GetOcclusionQueryPool().GetInUseCount(), 0u);
  EXPECT_EQ(CMaterialInstance::CountLive(), 0u);
}

// Runs the same calls under each combination of the two flags. Destruction resets a value that is
// not zero, so a value-change owner also sees "3 -> 0", while an owner with only the destroyed
// flag hears nothing of that reset.
TEST_F(SceneMesh, OwnerIsToldOnlyWhatItsFlagsAskFor) {
  struct FlagCase {
    uint8_t flags;
    std::vector<std::string> events;
  };
  const FlagCase cases[] = {
      {0, {}},
      {kSceneMeshNotifyValueChange, {"value 0: 0 -> 3", "value 0: 3 -> 0"}},
      {kSceneMeshNotifyDestroyed, {"destroyed"}},
      {kSceneMeshNotifyValueChange | kSceneMeshNotifyDestroyed, {"value 0: 0 -> 3", "value 0: 3 -> 0", "destroyed"}},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    // A fresh owner and mesh for each case keep events and values from carrying over into the next
    // one.
    RecordingMeshOwner owner(c.flags);
    std::unique_ptr<CSceneMesh> mesh = MakeMesh(&owner);
    mesh->SetOwnerValue(0, 3);
    mesh->SetOwnerValue(0, 3);  // unchanged: no notice
    mesh->SetOwnerValue(2, 9);  // no such value
    // The mesh must go before the comparison, since the "3 -> 0" and "destroyed" events come from
    // its destructor.
    mesh.reset();
    EXPECT_EQ(owner.events, c.events);
  }
}

TEST_F(SceneMesh, OwnerValuesAreStoredAndClearedByIndex) {
  RecordingMeshOwner owner(kSceneMeshNotifyValueChange);
  std::unique_ptr<CSceneMesh> mesh = MakeMesh(&owner);
  // The top bit is set on purpose: the value has to survive as a full unsigned 32-bit word, and
  // the notice prints it as 3735928559 rather than as a negative number.
  mesh->SetOwnerValue(1, 0xDEADBEEF);
  EXPECT_EQ(mesh->GetOwnerValue(1), 0xDEADBEEFu);
  EXPECT_EQ(mesh->GetOwnerValue(0), 0u);
  mesh->ClearOwnerValue(1);
  EXPECT_EQ(mesh->GetOwnerValue(1), 0u);
  // Only the last event is checked, which is the notice from ClearOwnerValue; the one from setting
  // the value comes before it.
  EXPECT_EQ(owner.events.back(), "value 1: 3735928559 -> 0");
}

TEST_F(SceneMesh, OcclusionQueryKeepsOneSlotAndDrawsWithTheQueryMaterial) {
  std::unique_ptr<CSceneMesh> mesh = MakeMesh(nullptr);
  EXPECT_EQ(mesh->GetOcclusionResult(), 1.0f) << "without a slot the object counts as fully visible";
  mesh->UpdateOcclusionQuery();  // nothing to update

  mesh->CreateOcclusionQuery();
  COcclusionQuerySlot* slot = mesh->GetOcclusionQuerySlot();
  ASSERT_NE(slot, nullptr);
  CMaterialInstance* binding = mesh->GetDrawBinding();
  ASSERT_NE(binding, nullptr);
  ASSERT_NE(binding->GetTarget(), nullptr);
  EXPECT_STREQ(binding->GetTarget()->GetResource()->GetName(), "materials\\0dev\\engine\\occlusionquery.mat");
  // Compared with the slot's own result, not with a fixed number, because the point is that the
  // mesh now answers from its slot instead of with the default 1.0.
  EXPECT_EQ(mesh->GetOcclusionResult(), slot->GetResult());
  mesh->UpdateOcclusionQuery();

  mesh->CreateOcclusionQuery();
  EXPECT_EQ(mesh->GetOcclusionQuerySlot(), slot) << "a second request keeps the slot it holds";
  EXPECT_EQ(GetSceneContext().GetOcclusionQueryPool().GetInUseCount(), 1u);
  mesh.reset();
  // The binding's target holds a resource handle, so this count reaches zero only if destroying
  // the mesh releases the binding and the binding releases its material.
  EXPECT_EQ(CountResourceHandles(), 0u) << "the query material's reference went with the binding";
}

TEST_F(SceneMesh, WithThePoolExhaustedTheMeshKeepsItsBinding) {
  COcclusionQueryPool& pool = GetSceneContext().GetOcclusionQueryPool();
  std::vector<COcclusionQuerySlot*> taken;
  while (COcclusionQuerySlot* slot = pool.Allocate()) taken.push_back(slot);
  ASSERT_EQ(taken.size(), COcclusionQueryPool::kSlotCount);

  CMaterialInstance* own = CMaterialInstance::Create(nullptr);
  SceneMeshDescription description;
  description.drawBinding = own;
  {
    CSceneMesh mesh(description);
    // Create gave the test one reference and the mesh took another. Giving up the test's here
    // leaves the mesh as sole holder, so the live count after the block shows whether the mesh
    // released it.
    own->Release();  // the mesh holds its own reference
    // Without a free slot the request must leave the mesh as it was: no slot, the same binding
    // rather than the query material's, and a result of 1.0.
    mesh.CreateOcclusionQuery();
    EXPECT_EQ(mesh.GetOcclusionQuerySlot(), nullptr);
    EXPECT_EQ(mesh.GetDrawBinding(), own);
    EXPECT_EQ(mesh.GetOcclusionResult(), 1.0f);
  }
  EXPECT_EQ(CMaterialInstance::CountLive(), 0u);
  // No mesh owns these slots, so the test has to hand them back itself.
  for (COcclusionQuerySlot* slot : taken) pool.Free(slot);
}

TEST_F(SceneMesh, SetMeshDataReplacesTheBinding) {
  std::unique_ptr<CSceneMesh> mesh = MakeMesh(nullptr);
  CMaterialInstance* first = CMaterialInstance::Create(nullptr);
  CMaterialInstance* second = CMaterialInstance::Create(nullptr);
  mesh->SetMeshData(TRenderRef<CMaterialInstance>(first));
  // From here the mesh holds the only reference to the first binding, so replacing it must destroy
  // it. That leaves one live instance, the second, instead of two.
  first->Release();
  EXPECT_EQ(mesh->GetDrawBinding(), first);
  mesh->SetMeshData(TRenderRef<CMaterialInstance>(second));
  second->Release();
  EXPECT_EQ(CMaterialInstance::CountLive(), 1u) << "the first binding went when replaced";
  mesh->SetSettingByte(3);
  EXPECT_EQ(mesh->GetTransformSpace(), 3);
  mesh.reset();
  EXPECT_EQ(CMaterialInstance::CountLive(), 0u);
}

}  // namespace
}  // namespace qv::test
