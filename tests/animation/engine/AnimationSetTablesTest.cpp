// Sets and qualified animations: creation, ids, visibility through attached sets, cycles, and the
// destruction of records that trackers cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/skeleton/BoneRemap.h"
#include "tests/animation/engine/EngineTestSupport.h"
#include "tests/animation/skeleton/SkeletonTestSupport.h"

namespace qv {
namespace {

uint32_t Hash(const char* text) { return ComputeNameHash(text); }

// The id as the rule states it: the name hash of the set's name followed directly by the
// animation's name.
uint32_t ExpectedId(const std::string& set, const std::string& animation) {
  return ComputeNameHash((set + animation).c_str());
}

class AnimationSetTablesTest : public ::testing::Test {
 protected:
  void TearDown() override { test::DeleteAllSets(engine_); }
  AnimationSet* MakeSet(const char* name, std::initializer_list<const char*> animations) {
    AnimationSet* set = engine_.CreateAnimationSet(name);
    EXPECT_NE(set, nullptr) << name;
    if (set == nullptr) return nullptr;
    for (const char* animation : animations) EXPECT_TRUE(set->AddAnimation(infos_.Make(animation)));
    set->Rebuild();
    return set;
  }
  QualifiedAnimation* Record(const AnimationSet* set, const char* animation) {
    return engine_.FindQualifiedAnimation(set->GetAnimationId(Hash(animation)));
  }

  AnimationEngineImpl engine_;
  test::InfoPool infos_;
};

TEST_F(AnimationSetTablesTest, CreateRefusesEmptyNamesAndHandlesAlreadyTaken) {
  ASSERT_NE(engine_.CreateAnimationSet("Hero"), nullptr);
  struct Case {
    const char* name;
  } cases[] = {{"Hero"}, {"HERO"}, {"hero"}, {""}, {nullptr}};
  for (const Case& c : cases) EXPECT_EQ(engine_.CreateAnimationSet(c.name), nullptr) << (c.name ? c.name : "null");
  EXPECT_EQ(engine_.GetSetCount(), 1u);
  EXPECT_EQ(engine_.GetAnimationSet(Hash("hErO"))->Name(), std::string("Hero"));
}

TEST_F(AnimationSetTablesTest, QualifiedIdsContinueTheSetNameHashOverTheAnimationName) {
  struct Case {
    const char* set;
    const char* animation;
  } cases[] = {
      {"Hero", "Walk"}, {"hero", "RUN"}, {"Characters\\Ogre", "Attack_01"}, {"x", "y"}, {"Crate", "World_Physics"},
  };
  for (const Case& c : cases) {
    AnimationSet* set = engine_.GetAnimationSet(Hash(c.set));
    if (set == nullptr) set = engine_.CreateAnimationSet(c.set);
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->AddAnimation(infos_.Make(c.animation)));
    set->Rebuild();
    const uint32_t id = set->GetAnimationId(Hash(c.animation));
    EXPECT_EQ(id, ExpectedId(c.set, c.animation)) << c.set << " / " << c.animation;
    QualifiedAnimation* record = engine_.FindQualifiedAnimation(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Id(), id);
    EXPECT_EQ(record->UsingSet(), set);
    EXPECT_EQ(record->DataSet(), set);
    EXPECT_EQ(std::string(record->Info()->name), c.animation);
  }
  // The table stays sorted by id as an unsigned value.
  const auto& table = engine_.QualifiedAnimations();
  for (size_t i = 1; i < table.Count(); ++i) EXPECT_LE(table[i - 1].key, table[i].key);
}

TEST_F(AnimationSetTablesTest, WorldPhysicsAnimationPrefersWorldPhysicsThenBase) {
  AnimationSet* both = MakeSet("Door", {"Base", "World_Physics"});
  AnimationSet* base = MakeSet("Lever", {"Base", "Pull"});
  AnimationSet* none = MakeSet("Rock", {"Idle"});
  EXPECT_EQ(engine_.GetWorldPhysicsAnimation(both->Handle()), Record(both, "World_Physics"));
  EXPECT_EQ(engine_.GetWorldPhysicsAnimation(base->Handle()), Record(base, "Base"));
  EXPECT_EQ(engine_.GetWorldPhysicsAnimation(none->Handle()), nullptr);
  EXPECT_EQ(engine_.GetWorldPhysicsAnimation(Hash("absent")), nullptr);
}

TEST_F(AnimationSetTablesTest, OwnAnimationShadowsAttachedOneAndGrandchildrenReachTheTop) {
  AnimationSet* top = MakeSet("Top", {"Walk"});
  AnimationSet* middle = MakeSet("Middle", {"Walk", "Run"});
  AnimationSet* bottom = MakeSet("Bottom", {"Run", "Jump"});
  ASSERT_TRUE(engine_.AttachAnimationSet(top->Handle(), middle->Handle()));
  ASSERT_TRUE(engine_.AttachAnimationSet(middle->Handle(), bottom->Handle()));

  struct Case {
    AnimationSet* set;
    const char* animation;
    AnimationSet* supplier;
  } cases[] = {
      {top, "Walk", top},          {top, "Run", middle},      {top, "Jump", bottom},
      {middle, "Walk", middle},    {middle, "Run", middle},   {middle, "Jump", bottom},
      {bottom, "Run", bottom},
  };
  for (const Case& c : cases) {
    const AnimationInfo* info = c.set->GetAnimationInfo(Hash(c.animation));
    ASSERT_NE(info, nullptr) << c.set->Name() << " " << c.animation;
    EXPECT_EQ(info->setHandle, c.supplier->Handle()) << c.set->Name() << " " << c.animation;
    QualifiedAnimation* record = Record(c.set, c.animation);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->UsingSet(), c.set);
    EXPECT_EQ(record->DataSet(), c.supplier);
    EXPECT_EQ(record->Info(), info);
  }
  EXPECT_FALSE(bottom->HasAnimationInfo(Hash("Walk")));

  // An animation added below later shows at the top once its set is rebuilt.
  bottom->AddAnimation(infos_.Make("Wave"));
  bottom->Rebuild();
  const AnimationInfo* wave = top->GetAnimationInfo(Hash("Wave"));
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->setHandle, bottom->Handle());
  EXPECT_EQ(top->GetAnimationId(Hash("Wave")), ExpectedId("Top", "Wave"));
}

TEST_F(AnimationSetTablesTest, AttachRefusesCyclesAndAbsentSets) {
  // Each chain is attached link by link (parent, child); the closing link must be refused.
  struct Case {
    std::vector<const char*> chain;
  } cases[] = {
      {{"A", "A"}},
      {{"A", "B", "A"}},
      {{"A", "B", "C", "A"}},
      {{"A", "B", "C", "D", "B"}},
  };
  for (const Case& c : cases) {
    AnimationEngineImpl engine;
    test::InfoPool infos;
    for (const char* name : c.chain) {
      if (engine.GetAnimationSet(Hash(name)) == nullptr) {
        AnimationSet* set = engine.CreateAnimationSet(name);
        set->AddAnimation(infos.Make((std::string("Own") + name).c_str()));
        set->Rebuild();
      }
    }
    for (size_t i = 0; i + 2 < c.chain.size(); ++i) {
      EXPECT_TRUE(engine.AttachAnimationSet(Hash(c.chain[i]), Hash(c.chain[i + 1])));
    }
    const char* parent = c.chain[c.chain.size() - 2];
    const char* child = c.chain.back();
    EXPECT_FALSE(engine.AttachAnimationSet(Hash(parent), Hash(child))) << parent << " -> " << child;
    EXPECT_FALSE(engine.GetAnimationSet(Hash(parent))->AttachedSets().Contains(Hash(child)));
    test::DeleteAllSets(engine);
  }
  // A diamond is not a cycle.
  AnimationSet* top = MakeSet("Top", {});
  AnimationSet* left = MakeSet("Left", {});
  AnimationSet* right = MakeSet("Right", {});
  AnimationSet* shared = MakeSet("Shared", {"Idle"});
  EXPECT_TRUE(engine_.AttachAnimationSet(top->Handle(), left->Handle()));
  EXPECT_TRUE(engine_.AttachAnimationSet(top->Handle(), right->Handle()));
  EXPECT_TRUE(engine_.AttachAnimationSet(left->Handle(), shared->Handle()));
  EXPECT_TRUE(engine_.AttachAnimationSet(right->Handle(), shared->Handle()));
  EXPECT_TRUE(top->HasAnimationInfo(Hash("Idle")));
  EXPECT_FALSE(engine_.AttachAnimationSet(top->Handle(), Hash("absent")));
  EXPECT_FALSE(engine_.AttachAnimationSet(Hash("absent"), top->Handle()));
}

TEST_F(AnimationSetTablesTest, DetachAndUnregisterDestroyRecordsAndClearTrackerLinks) {
  AnimationSet* parent = MakeSet("Parent", {"Walk"});
  AnimationSet* child = MakeSet("Child", {"Run"});
  AnimationSet* other = MakeSet("Other", {"Run"});
  ASSERT_TRUE(engine_.AttachAnimationSet(parent->Handle(), child->Handle()));
  ASSERT_TRUE(engine_.AttachAnimationSet(parent->Handle(), other->Handle()));
  const uint32_t childHandle = child->Handle();

  // Two trackers each hold links to the records they play.
  QualifiedAnimationLink walk, run, childRun, otherRun;
  walk.Set(Record(parent, "Walk"));
  run.Set(Record(parent, "Run"));
  childRun.Set(Record(child, "Run"));
  otherRun.Set(Record(other, "Run"));
  ASSERT_NE(run.Get(), nullptr);
  ASSERT_EQ(run.Get()->DataSet(), child);  // the lower handle supplies first
  ASSERT_LT(childHandle, other->Handle());

  parent->Detach(childHandle);
  EXPECT_EQ(run.Get(), nullptr);       // the child supplied it
  EXPECT_NE(walk.Get(), nullptr);      // own animation stays
  EXPECT_NE(childRun.Get(), nullptr);  // the child's own record stays
  EXPECT_FALSE(child->AttachingSets().Contains(parent->Handle()));
  // The other child supplies the name now, under a new record.
  QualifiedAnimation* now = Record(parent, "Run");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->DataSet(), other);

  run.Set(now);
  ASSERT_TRUE(engine_.UnregisterAnimationSet(other->Handle()));
  EXPECT_EQ(otherRun.Get(), nullptr);  // using set unregistered
  EXPECT_EQ(run.Get(), nullptr);       // data set unregistered
  EXPECT_NE(walk.Get(), nullptr);
  EXPECT_EQ(engine_.FindQualifiedAnimation(parent->GetAnimationId(Hash("Run"))), nullptr);
  EXPECT_EQ(engine_.GetAnimationSet(other->Handle()), nullptr);
  EXPECT_FALSE(engine_.UnregisterAnimationSet(other->Handle()));
  const auto& table = engine_.QualifiedAnimations();
  for (size_t i = 1; i < table.Count(); ++i) EXPECT_LE(table[i - 1].key, table[i].key);

  // Deleting a set takes its records with it and leaves its parents.
  ASSERT_TRUE(engine_.DeleteAnimationSet(childHandle));
  EXPECT_EQ(childRun.Get(), nullptr);
  EXPECT_EQ(engine_.GetAnimationSet(childHandle), nullptr);
  EXPECT_FALSE(engine_.DeleteAnimationSet(childHandle));
  EXPECT_TRUE(engine_.DeleteAnimationSet(parent->Handle()));
  EXPECT_EQ(walk.Get(), nullptr);
  delete other;  // unregistered sets belong to their owner
  EXPECT_EQ(engine_.QualifiedAnimations().Count(), 0u);
}

TEST_F(AnimationSetTablesTest, DeletingAChildRemovesItsAnimationsFromParents) {
  AnimationSet* parent = MakeSet("Parent", {"Walk"});
  AnimationSet* child = MakeSet("Child", {"Run"});
  ASSERT_TRUE(engine_.AttachAnimationSet(parent->Handle(), child->Handle()));
  QualifiedAnimationLink run;
  run.Set(Record(parent, "Run"));
  ASSERT_NE(run.Get(), nullptr);
  ASSERT_TRUE(engine_.DeleteAnimationSet(child->Handle()));
  EXPECT_EQ(run.Get(), nullptr);
  EXPECT_FALSE(parent->HasAnimationInfo(Hash("Run")));
  EXPECT_TRUE(parent->AttachedSets().IsEmpty());
  EXPECT_EQ(parent->GetAnimationId(Hash("Run")), 0u);
}

// A set taken out of the engine's table (its owner destroys it later) must leave the graph at
// once: no parent keeps showing its animations or naming it as a child, and no child keeps it as
// a parent, so a later set of the same name starts with no links it never made.
TEST_F(AnimationSetTablesTest, UnregisteringASetDetachesItFromParentsAndChildren) {
  AnimationSet* parent = MakeSet("Parent", {"Walk"});
  AnimationSet* middle = MakeSet("Middle", {"Run"});
  AnimationSet* child = MakeSet("Child", {"Jump"});
  ASSERT_TRUE(engine_.AttachAnimationSet(parent->Handle(), middle->Handle()));
  ASSERT_TRUE(engine_.AttachAnimationSet(middle->Handle(), child->Handle()));
  ASSERT_TRUE(parent->HasAnimationInfo(Hash("Jump")));
  const uint32_t middleHandle = middle->Handle();

  ASSERT_TRUE(engine_.UnregisterAnimationSet(middleHandle));
  EXPECT_FALSE(parent->AttachedSets().Contains(middleHandle));
  EXPECT_TRUE(middle->AttachingSets().IsEmpty());
  EXPECT_TRUE(middle->AttachedSets().IsEmpty());
  EXPECT_FALSE(child->AttachingSets().Contains(middleHandle));
  for (const char* gone : {"Run", "Jump"}) {
    EXPECT_FALSE(parent->HasAnimationInfo(Hash(gone))) << gone;
    EXPECT_EQ(parent->GetAnimationId(Hash(gone)), 0u) << gone;
  }
  EXPECT_NE(Record(parent, "Walk"), nullptr);

  // A new set under the same name is nobody's child until attached.
  AnimationSet* again = MakeSet("Middle", {"Run"});
  ASSERT_NE(again, nullptr);
  parent->Rebuild();
  EXPECT_FALSE(parent->HasAnimationInfo(Hash("Run")));
  EXPECT_FALSE(parent->AttachedSets().Contains(middleHandle));
  delete middle;  // unregistered sets belong to their owner
  EXPECT_NE(Record(parent, "Walk"), nullptr);
  EXPECT_NE(Record(again, "Run"), nullptr);
}

// A remap belongs to the skeleton pair it was made from. When the data set goes and a set of the
// same name comes back on another skeleton (its file reloaded after an edit), the parent's
// records must map onto the new bones, not the old ones.
TEST_F(AnimationSetTablesTest, BoneRemapsGoWithTheDataSetTheyWereMadeFor) {
  using tools::Bone;
  const auto skeleton = [](std::vector<const char*> children) {
    tools::SkeletonDesc desc;
    desc.bones.push_back(Bone("root", -1));
    for (const char* name : children) desc.bones.push_back(Bone(name, 0));
    return test::Read(desc);
  };
  const auto parentBones = skeleton({"a", "b"});
  const auto swapped = skeleton({"b", "a"});
  const auto same = skeleton({"a", "b"});
  const auto fewer = skeleton({"b"});
  ASSERT_TRUE(parentBones->bonesRead && swapped->bonesRead && same->bonesRead && fewer->bonesRead);

  AnimationSet* parent = MakeSet("Parent", {"Walk"});
  parent->SetSkeleton(&parentBones->skeleton);
  struct Case {
    const test::ReadSkeleton* child;
    std::vector<uint8_t> remap;  // parent bone -> child bone
  } cases[] = {
      {swapped.get(), {0, 2, 1}},
      {same.get(), {0, 1, 2}},
      {fewer.get(), {0, kNoBone, 1}},
      {swapped.get(), {0, 2, 1}},
  };
  for (const Case& c : cases) {
    AnimationSet* child = engine_.CreateAnimationSet("Child");
    ASSERT_NE(child, nullptr);
    child->SetSkeleton(&c.child->skeleton);
    child->AddAnimation(infos_.Make("Run"));
    child->Rebuild();
    ASSERT_TRUE(engine_.AttachAnimationSet(parent->Handle(), child->Handle()));
    const QualifiedAnimation* run = Record(parent, "Run");
    ASSERT_NE(run, nullptr);
    ASSERT_NE(run->Remap(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(run->Remap()->Bytes(), run->Remap()->Bytes() + run->Remap()->Length()), c.remap);
    ASSERT_TRUE(engine_.DeleteAnimationSet(child->Handle()));
  }
}

// An owner may rebuild a set it has taken out of the table; the records that makes must still go
// with the set, or the table keeps records whose set (and remaps) are freed.
TEST_F(AnimationSetTablesTest, RecordsASetMakesAfterUnregisteringGoWithIt) {
  AnimationSet* set = MakeSet("Loose", {"Walk"});
  ASSERT_TRUE(engine_.UnregisterAnimationSet(set->Handle()));
  ASSERT_TRUE(set->AddAnimation(infos_.Make("Run")));
  set->Rebuild();
  QualifiedAnimationLink run;
  run.Set(engine_.FindQualifiedAnimation(ExpectedId("Loose", "Run")));
  delete set;
  EXPECT_EQ(run.Get(), nullptr);
  EXPECT_EQ(engine_.FindQualifiedAnimation(ExpectedId("Loose", "Run")), nullptr);
  EXPECT_EQ(engine_.FindQualifiedAnimation(ExpectedId("Loose", "Walk")), nullptr);
}

TEST_F(AnimationSetTablesTest, CollidingQualifiedIdsShareTheFirstRecord) {
  // "ab" + "c" and "a" + "bc" continue to the same hash.
  AnimationSet* first = MakeSet("ab", {"c"});
  AnimationSet* second = MakeSet("a", {"bc"});
  const uint32_t id = first->GetAnimationId(Hash("c"));
  ASSERT_EQ(second->GetAnimationId(Hash("bc")), id);
  EXPECT_EQ(engine_.FindQualifiedAnimation(id)->UsingSet(), first);
  EXPECT_EQ(engine_.QualifiedAnimations().Count(), 1u);
}

TEST_F(AnimationSetTablesTest, SetQueriesAnswerZeroForAbsentSets) {
  AnimationSet* set = MakeSet("Hero", {"Walk"});
  set->SetScalar(2.5f);
  EXPECT_EQ(engine_.GetSetScalar(set->Handle()), 2.5f);
  EXPECT_EQ(engine_.GetSetScalar(Hash("absent")), 0.0f);
  EXPECT_EQ(engine_.GetSetInfo(set->Handle()), 0u);
  EXPECT_EQ(engine_.GetSkeleton(Hash("absent")), nullptr);
  EXPECT_EQ(engine_.FindBoneMaskByName(set->Handle(), "Upper"), nullptr);
  EXPECT_EQ(engine_.HashName(nullptr), 0u);
  EXPECT_EQ(engine_.HashName("Walk"), Hash("walk"));
  EXPECT_FALSE(engine_.ReservedOp23());
  EXPECT_EQ(set->GetAnimationId(Hash("Absent")), 0u);
  EXPECT_EQ(set->GetAnimationInfo(Hash("Absent")), nullptr);
}

}  // namespace
}  // namespace qv
