// A property-track data set imported into an animation set: the sub-set from the embedded set
// block, the clips visible in the set, their bindings evaluating the bones' tracks and the key
// strings, and everything released again on removal and on the set's deletion.
#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "tests/animation/engineanim/AnixTestSupport.h"
#include "tests/animation/skeleton/SkeletonTestSupport.h"

namespace qv::test {
namespace {

uint32_t Hash(const char* name) { return ComputeNameHash(name); }

class EngineAnimationImport : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::SkeletonDesc desc;
    desc.bones = {tools::Bone("sample", -1), tools::Bone("hand", 0), tools::Bone("foot", 0)};
    bones = Read(desc);
    ASSERT_TRUE(bones->bonesRead);
    const std::vector<uint8_t> bytes = Write(tools::SampleAnixFile());
    entry = GetEngineAnimationImpl().Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(entry, nullptr);
    set = GetAnimationEngine()->CreateAnimationSet("hero");
    ASSERT_NE(set, nullptr);
    set->SetSkeleton(&bones->skeleton);
  }
  void TearDown() override {
    if (set != nullptr) GetAnimationEngine()->DeleteAnimationSet(set->Handle());
    if (entry != nullptr) {
      EXPECT_EQ(entry->RefCount(), 1u) << "only the data's own reference is left";
      GetEngineAnimationImpl().Table().ReleaseAccepted(entry, entry->Generation());
    }
    EXPECT_EQ(GetEngineAnimationImpl().Table().Find(dataSet), nullptr);
  }
  QualifiedAnimation* Record(const char* clip) {
    return GetAnimationEngine()->FindQualifiedAnimation(QualifiedAnimationId("hero", clip));
  }

  const uint32_t dataSet = tools::SampleAnixFile().dataSetId;
  std::unique_ptr<ReadSkeleton> bones;
  CAnimationData* entry = nullptr;
  AnimationSet* set = nullptr;
};

TEST_F(EngineAnimationImport, ClipsPlayThroughTheirBindings) {
  ASSERT_TRUE(set->ImportEngineAnimation(dataSet));
  EXPECT_FALSE(set->ImportEngineAnimation(dataSet)) << "imported already";
  const AnimationSet* sub = GetAnimationEngine()->GetAnimationSet(Hash("hero:sample"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetSkeleton(), &bones->skeleton);
  for (const char* clip : {"bind", "walk", "glow"}) {
    SCOPED_TRACE(clip);
    EXPECT_NE(set->GetAnimationId(Hash(clip)), 0u);
    QualifiedAnimation* record = Record(clip);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->DataSetHandle(), sub->Handle());
    EXPECT_NE(record->Binding(0), nullptr);
    EXPECT_NE(record->Binding(1), nullptr);
  }
  const AnimationInfo* walk = set->GetAnimationInfo(Hash("walk"));
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->keyCount, 3u);
  EXPECT_STREQ(walk->KeyString(1), "step");

  // Bones at 32 bytes each: "Pos" at 0, "Rotation" at 16. At 250 the walk's "sample" track is
  // 128/255 of the way to its second position (0.05 x (100, 200, -300)), the "hand" track at its
  // second vector; "foot" has no track.
  struct Pose {
    Vec3 position;
    float pad;
    Quaternion rotation;
  } pose[3] = {};
  pose[2].position = {9, 9, 9};
  IEngineAnimation* animation = GetEngineAnimation();
  QualifiedAnimation* record = Record("walk");
  EXPECT_EQ(animation->EvaluateRange(record->Binding(0), 250, 250, nullptr, pose), 0);
  const float w = 128.0f / 255.0f;
  EXPECT_NEAR(pose[0].position.x, 5.0f * w, 1e-5f);
  EXPECT_NEAR(pose[0].position.y, 10.0f * w, 1e-5f);
  EXPECT_NEAR(pose[0].position.z, -15.0f * w, 1e-5f);
  EXPECT_NEAR(pose[1].position.z, 8.0f, 1e-5f);
  EXPECT_EQ(pose[2].position.x, 9.0f);
  KeyStringResult strings;
  animation->EvaluateRange(record->Binding(1), 50, 150, nullptr, &strings);
  EXPECT_EQ(strings.fireCount, 1u);
  EXPECT_STREQ(strings.strings, "step_l");

  set->RemoveEngineAnimation(dataSet);
  EXPECT_EQ(set->ImportCount(), 0u);
  EXPECT_EQ(GetAnimationEngine()->GetAnimationSet(Hash("hero:sample")), nullptr);
  EXPECT_EQ(set->GetAnimationId(Hash("walk")), 0u);
  EXPECT_EQ(Record("walk"), nullptr);
}

// Deleting the set with its import in place releases the bindings and the sub-set with it.
TEST_F(EngineAnimationImport, DeletingTheSetUndoesItsImports) {
  ASSERT_TRUE(set->ImportEngineAnimation(dataSet));
  EXPECT_GT(entry->RefCount(), 1u);
  GetAnimationEngine()->DeleteAnimationSet(set->Handle());
  set = nullptr;
  EXPECT_EQ(GetAnimationEngine()->GetAnimationSet(Hash("hero:sample")), nullptr);
}

TEST_F(EngineAnimationImport, RefusedImportsKeepNothing) {
  EXPECT_FALSE(set->ImportEngineAnimation(0xBADu)) << "no such data";
  // Data without a header block.
  tools::AnixFileDesc plain = tools::SampleAnixFile();
  plain.embeddedSet.reset();
  plain.dataSetId = 0xB0B;
  const std::vector<uint8_t> bytes = Write(plain);
  CAnimationData* other = GetEngineAnimationImpl().Table().Accept(CopyToBlock(bytes), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(set->ImportEngineAnimation(0xB0B));
  EXPECT_EQ(set->ImportCount(), 0u);
  GetEngineAnimationImpl().Table().ReleaseAccepted(other, other->Generation());
  set->RemoveEngineAnimation(0xB0B);  // nothing to undo
}

}  // namespace
}  // namespace qv::test
