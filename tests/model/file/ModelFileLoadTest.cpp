// A model file read in full: every field of a small character, the bone-to-body table and the
// parent-body links, a file without extension section, the bone table kept but checked, and a
// child name cut to 259 characters with the stream staying in step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/string/NameHash.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelResourceLoader.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "tests/model/file/ModelFileTestSupport.h"

namespace qv {
namespace {

using test::ModelFileFixture;

// Compares component by component, with a looser limit for positions than for rotations. A
// quaternion with all signs flipped describes the same rotation but would fail here.
void ExpectNear(const RigidTransform& a, const RigidTransform& b) {
  EXPECT_NEAR(a.position.x, b.position.x, 1e-5f);
  EXPECT_NEAR(a.position.y, b.position.y, 1e-5f);
  EXPECT_NEAR(a.position.z, b.position.z, 1e-5f);
  EXPECT_NEAR(a.rotation.x, b.rotation.x, 1e-6f);
  EXPECT_NEAR(a.rotation.y, b.rotation.y, 1e-6f);
  EXPECT_NEAR(a.rotation.z, b.rotation.z, 1e-6f);
  EXPECT_NEAR(a.rotation.w, b.rotation.w, 1e-6f);
}

using ModelFileLoadTest = ModelFileFixture;

TEST_F(ModelFileLoadTest, SampleCharacterReadsEveryField) {
  // Bones root(0) <- spine(1) <- arm(2); bodies on root and arm; the joint links them.
  const tools::ModelFileDesc desc = tools::SampleModelFile();
  Serve("chars\\Sample.mdl", desc);
  CModelFile* file = cache_->FindOrLoad("chars\\Sample.mdl");
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->Name(), "chars\\Sample.mdl");
  EXPECT_EQ(file->NameHash(), ComputeNameHash("chars\\Sample.mdl"));
  EXPECT_EQ(file->RefCount(), 1u);
  EXPECT_EQ(file->ChildListLength(), 1);
  EXPECT_EQ(file->ChildList()->file, file);
  EXPECT_EQ(file->RenderStringCount(), 3);
  EXPECT_EQ(file->PhysicsRootBone(), 0);
  EXPECT_EQ(file->PhysicsRadius(), 95.0f);
  EXPECT_EQ(file->BoundingRadius(), 1.5f);  // the set scalar
  ASSERT_NE(file->GetSkeleton(), nullptr);
  EXPECT_EQ(file->GetSkeleton()->BoneCount(), 3u);
  // The animation set's handle is the hash of the model's name, and the engine gives back the
  // file's own skeleton for it.
  EXPECT_EQ(file->AnimationSetHandle(), ComputeNameHash("chars\\Sample.mdl"));
  EXPECT_EQ(engine_.GetSkeleton(file->AnimationSetHandle()), file->GetSkeleton());

  ASSERT_EQ(file->BodyCount(), 2u);
  const ModelPhysicsBody& root = file->Bodies()[0];
  EXPECT_EQ(root.bone, 0);
  EXPECT_EQ(root.parentBody, kModelNoBody);
  EXPECT_EQ(root.friction, 0.8f);
  EXPECT_EQ(root.mass, 20.0f);
  EXPECT_EQ(root.groupSlot, 130);
  ASSERT_NE(root.shape, nullptr);
  EXPECT_EQ(root.shape->GetType(), uint32_t{kShapeBox});
  ExpectNear(root.offset, desc.bodies[0].offset);
  // The inverse is checked by its effect: composed with the offset it must give the default
  // transform, within the limits of ExpectNear.
  ExpectNear(RigidTransform::Compose(root.offset, root.inverseOffset), RigidTransform());
  const ModelPhysicsBody& arm = file->Bodies()[1];
  EXPECT_EQ(arm.bone, 2);
  EXPECT_EQ(arm.parentBody, 0) << "the arm's nearest ancestor with a body is the root, past the spine";
  EXPECT_EQ(arm.friction, 0.4f);
  EXPECT_EQ(arm.mass, 0.5f);
  EXPECT_EQ(arm.groupSlot, 0);
  ASSERT_NE(arm.shape, nullptr);
  EXPECT_EQ(arm.shape->GetType(), uint32_t{kShapeCapsule});
  ExpectNear(RigidTransform::Compose(arm.offset, arm.inverseOffset), RigidTransform());

  // Indexed by bone, with the body's index as the value: root has body 0, spine has none, arm has
  // body 1.
  const uint8_t expectedBodies[] = {0, kModelNoBody, 1};
  for (uint32_t bone = 0; bone < 256; ++bone) {
    EXPECT_EQ(file->GetPhysicsBodyIndex(bone), bone < 3 ? expectedBodies[bone] : kModelNoBody) << bone;
  }
  // An index beyond the 256 checked above must answer \"no body\" as well.
  EXPECT_EQ(file->GetPhysicsBodyIndex(300), kModelNoBody);

  ASSERT_EQ(file->ConstraintCount(), 1u);
  const ModelPhysicsConstraint& joint = file->Constraints()[0];
  // A constraint names bones, not bodies: boneB is 2, the arm's bone, while the arm's body has
  // index 1.
  EXPECT_EQ(joint.boneA, 0);
  EXPECT_EQ(joint.boneB, 2);
  ASSERT_NE(joint.data, nullptr);
  EXPECT_EQ(joint.data->Params().kind, ConstraintKind::kBallAndSocket);
  EXPECT_NEAR(joint.data->Params().pivotA.y(), 0.30f, 1e-6f);  // engine units x 0.01
  EXPECT_NEAR(joint.data->Params().pivotB.y(), -0.02f, 1e-6f);

  ASSERT_EQ(file->PhysicsStateCount(), 2u);
  // The start value 7 is no valid answer here, so each check below shows that the search wrote the
  // index. A search that finds nothing writes -1.
  int32_t index = 7;
  // States are found without regard to case, and the record keeps the spelling of the file,
  // \"Animated\".
  const ModelPhysicsState* animated = file->FindPhysicsState("ANIMATED", &index);
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_STREQ(animated->name, "Animated");
  EXPECT_FALSE(animated->entries[0].enabled);
  EXPECT_EQ(animated->entries[0].followStrength, 1.0f);
  EXPECT_TRUE(animated->entries[1].enabled);
  EXPECT_EQ(animated->entries[1].parentBlend, 1.0f);
  const ModelPhysicsState* ragdoll = file->FindPhysicsState("ragdoll", &index);
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ragdoll->entries[1].followStrength, 0.25f);
  EXPECT_EQ(ragdoll->entries[1].parentBlend, 0.5f);
  EXPECT_EQ(file->FindPhysicsState("Swim", &index), nullptr);
  EXPECT_EQ(index, -1);

  ASSERT_EQ(file->PieceCount(), 2u);
  // The returned text is the stored name, so asking for \"helmet\" gives \"Helmet\".
  EXPECT_STREQ(file->FindPiece("helmet", &index), "Helmet");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(file->FindPiece("Boots", &index), nullptr);
  ASSERT_EQ(file->PairCount(), 1u);
  EXPECT_STREQ(file->PairRecords()[0].first, "team");
  EXPECT_STREQ(file->PairRecords()[0].second, "blue");
  EXPECT_EQ(file->PairRecords()[0].value, 7u);
  EXPECT_STREQ(file->ExtraString(), "extra");

  ASSERT_EQ(file->BoneTableCount(), 3u);
  // The sample's table runs backwards: bone 0 gives 2, bone 1 gives 1 and bone 2 gives 0. The next
  // index is past the table and gives -1.
  for (uint32_t bone = 0; bone < 3; ++bone) EXPECT_EQ(file->GetBoneRemap(bone), int32_t(2 - bone));
  EXPECT_EQ(file->GetBoneRemap(3), -1);

  EXPECT_NE(file->FindSocket(ComputeNameHash("hand"), &index), nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(file->FindSocket(ComputeNameHash("foot"), &index), nullptr);
  const BoneRecord* bone = file->FindBone(ComputeNameHash("arm"), &index);
  ASSERT_NE(bone, nullptr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(bone->parent, 1);
  EXPECT_EQ(file->FindBone(ComputeNameHash("tail"), &index), nullptr);

  // What the resource layer is told the file holds.
  CModelResourceLoader loader(*cache_);
  uint32_t size = 0;
  EXPECT_TRUE(loader.GetSize(file, &size));
  // This file has no children, so no list nodes are added to the size.
  EXPECT_EQ(size, sizeof(CModelFile) + file->BlockSize());
  // Gives back the reference and also sets the caller's pointer to null, which a plain Release()
  // can't do.
  ReleaseModelRef(file);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(cache_->PurgeUnused(), 1u);
}

TEST_F(ModelFileLoadTest, EveryConstraintTypeLoadsWithItsKind) {
  // The seeds carry one file per constraint type, with fields the physics layer accepts.
  uint32_t seen = 0;
  for (const tools::ModelSeed& seed : tools::ModelSeeds()) {
    // rfind with position 0 can match only at the start of the name, so this skips every seed
    // without the prefix.
    if (seed.name.rfind("constraint_type_", 0) != 0) continue;
    // The prefix is 16 characters long, so the rest of the name is the type: \"constraint_type_3\"
    // gives 3.
    const uint32_t type = static_cast<uint32_t>(std::stoul(seed.name.substr(16)));
    SCOPED_TRACE(seed.name);
    files_.Serve(seed.name, seed.bytes);
    CModelFile* file = cache_->FindOrLoad(seed.name.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->ConstraintCount(), 1u);
    // The enumerators of the constraint kind must keep the same numbers as the types in the file.
    EXPECT_EQ(static_cast<uint32_t>(file->Constraints()[0].data->Params().kind), type);
    file->Release();
    seen |= 1u << type;
  }
  // 0x7F has bits 0 to 6 set, so there must have been a seed for each of the types 0 to 6. It also
  // fails if the loop matched no seed at all.
  EXPECT_EQ(seen, 0x7Fu);
}

TEST_F(ModelFileLoadTest, ParentBodiesFollowTheNearestAncestorWithABody) {
  // root(0) has children a(1) and b(2); a has c(3); c has d(4). Bodies on b, c and d: b and c
  // have no body above them, d's is c's.
  tools::ModelFileDesc desc = test::TinyModel("root");
  // The second argument is the parent's position in this list, -1 for the root. The 3 given for d
  // is therefore c.
  desc.animation.skeleton.bones = {tools::Bone("root", -1), tools::Bone("a", 0), tools::Bone("b", 0),
                                   tools::Bone("c", 1), tools::Bone("d", 3)};
  // Keeps the clip's channels in step with the skeleton, which now has five bones.
  desc.animation.clips[0].channels.resize(5);
  desc.extension = true;
  // The bodies are added in the order d, b, c, so d's body comes before the body of its parent c.
  // Links made only to bodies already read would miss it.
  for (int bone : {4, 2, 3}) {
    tools::ModelBodyDesc body;
    body.bone = bone;
    body.shape = tools::SphereShapeBytes(5);
    desc.bodies.push_back(body);
  }
  Serve("tree.mdl", desc);
  CModelFile* file = cache_->FindOrLoad("tree.mdl");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->BodyCount(), 3u);
  // The writer may order the bones differently from the list above, so the list positions are
  // translated to the file's bone indices before the lookup.
  const std::vector<uint32_t> engineIndex = tools::WriteSkeleton(desc.animation.skeleton).engineIndex;
  const uint8_t d = file->GetPhysicsBodyIndex(engineIndex[4]);
  const uint8_t b = file->GetPhysicsBodyIndex(engineIndex[2]);
  const uint8_t c = file->GetPhysicsBodyIndex(engineIndex[3]);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  // parentBody is an index into the bodies, here 2, and not a bone index.
  EXPECT_EQ(file->Bodies()[d].parentBody, c);
  EXPECT_EQ(file->Bodies()[b].parentBody, kModelNoBody);
  EXPECT_EQ(file->Bodies()[c].parentBody, kModelNoBody);
  file->Release();
}

TEST_F(ModelFileLoadTest, FileWithoutExtensionHasNoPhysicsPiecesOrPairs) {
  tools::ModelFileDesc desc = tools::SampleModelFile();
  // The description still holds its bodies, states and pieces; the flag alone keeps them out of
  // the file.
  desc.extension = false;
  Serve("bare.mdl", desc);
  CModelFile* file = cache_->FindOrLoad("bare.mdl");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->BodyCount(), 0u);
  EXPECT_EQ(file->ConstraintCount(), 0u);
  EXPECT_EQ(file->PhysicsStateCount(), 0u);
  EXPECT_EQ(file->PieceCount(), 0u);
  EXPECT_EQ(file->PairCount(), 0u);
  EXPECT_EQ(file->RenderStringCount(), 0);
  // Without the section there is no string at all, so the answer is null and not an empty string.
  EXPECT_EQ(file->ExtraString(), nullptr);
  // The table exists even without bodies and must be filled with \"no body\"; zeros would point
  // every bone at body 0.
  for (uint32_t bone = 0; bone < 256; ++bone) EXPECT_EQ(file->BoneToBodyTable()[bone], kModelNoBody);
  EXPECT_EQ(file->BoneTableCount(), 3u);  // the bone table still follows
  file->Release();
}

TEST_F(ModelFileLoadTest, BoneTableValuesAreKeptButOnlyBonesAnswer) {
  tools::ModelFileDesc desc = tools::SampleModelFile();
  // The skeleton has 3 bones, so only the first value names one: 300 is far outside and 3 just
  // misses.
  desc.boneTable = {0, 300, 3};
  Serve("remap.mdl", desc);
  CModelFile* file = cache_->FindOrLoad("remap.mdl");
  ASSERT_NE(file, nullptr);
  // The raw table keeps the 300 as stored; the check against the bone count is made by
  // GetBoneRemap when it is asked.
  EXPECT_EQ(file->BoneTable()[1], 300);
  EXPECT_EQ(file->GetBoneRemap(0), 0);
  EXPECT_EQ(file->GetBoneRemap(1), -1);
  EXPECT_EQ(file->GetBoneRemap(2), -1) << "3 is one past the last bone";
  file->Release();
}

TEST_F(ModelFileLoadTest, LongChildNameIsCutTo259AndTheStreamStaysInStep) {
  const std::string longName(300, 'n');
  const std::string cut(259, 'n');
  // The model is served under the cut name only, so the child can load only if the reader shortens
  // the name to exactly 259 characters.
  Serve(cut, test::TinyModel("cut_root"));
  Serve("after.mdl", test::TinyModel("after_root"));
  tools::ModelFileDesc desc = tools::SampleModelFile();
  // The second child shows that the stream is in step. If the reader stopped after 259 of the 300
  // characters, the 41 left over would be read as the data that follows.
  desc.children = {longName, "after.mdl"};
  Serve("parent.mdl", desc);
  CModelFile* parent = cache_->FindOrLoad("parent.mdl");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(files_.OpenCount(cut), 1u);
  EXPECT_EQ(files_.OpenCount(longName), 0u);
  // The three entries are the parent, the child under the cut name and after.mdl.
  ASSERT_EQ(parent->ChildListLength(), 3);
  EXPECT_STREQ(parent->ChildList()->next->file->Name(), cut.c_str());
  EXPECT_STREQ(parent->ChildList()->next->next->file->Name(), "after.mdl");
  // The extension section after the names was read where it stands.
  EXPECT_EQ(parent->BodyCount(), 2u);
  EXPECT_STREQ(parent->ExtraString(), "extra");
  parent->Release();
}

}  // namespace
}  // namespace qv
