// The "anim" resource type and the animation loader, through the real resource manager driven on
// the test's own thread.
#include <gtest/gtest.h>

#include <string>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/anim/AnimationWriter.h"

namespace qv {
namespace {

// Tests drive the process-wide resource manager by hand: Open() makes a reference, AcquireData()
// queues the load and ServeAndFinalise() completes it. TearDown checks that no set or handle is
// left over.
class AnimResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Valid());
    mount_ = GetFileMgr().Mount(folder_.Engine().c_str());
    ASSERT_NE(mount_, nullptr);
    ASSERT_TRUE(RegisterAnimResourceType(&engine_));
  }
  void TearDown() override {
    // The references go first, since each holds a handle, and requests are refused before the
    // shut-down so that nothing new is queued behind it.
    refs_.clear();
    GetResourceMgr().SetAcceptRequests(false);
    GetResourceMgr().Shutdown();
    // The unload pass of the shut-down destroys the sets of loaded data.
    GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
    // The registry outlives the fixture: a name left in it would be taken when the next SetUp
    // registers the type.
    GetResourceTypeRegistry().Remove(kAnimResourceTypeName);
    GetFileMgr().Unmount(mount_);
    EXPECT_EQ(engine_.GetSetCount(), 0u);
    EXPECT_EQ(CountResourceHandles(), 0u) << "a handle reference was not given back";
  }

  // The reference stays owned by refs_ until TearDown. The vector stores pointers, so earlier
  // results stay valid as it grows; a refused name gives null.
  CAnimResourceRef* Open(const char* name) {
    IAnimationLoaderHandle* handle = engine_.GetLoader()->Load(name);
    if (handle == nullptr) return nullptr;
    refs_.emplace_back(static_cast<CAnimResourceRef*>(handle));
    return refs_.back().get();
  }
  // Runs the loads on the calling thread until the queue is empty, then finalises them; tests look
  // at the outcome only after both.
  static void ServeAndFinalise() {
    while (GetResourceMgr().ServeNextRequest()) {
    }
    GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
  }

  struct RefDeleter {
    void operator()(CAnimResourceRef* ref) const { ref->Destroy(); }
  };
  test::TempTestFolder folder_;
  FileMount* mount_ = nullptr;
  AnimationEngineImpl engine_;
  std::vector<std::unique_ptr<CAnimResourceRef, RefDeleter>> refs_;
};

TEST_F(AnimResourceTest, LoaderAsksForTheNameWithItsExtensionReplacedByAnim) {
  // Only a dot in the last path component starts an extension, so dir.v2\a gains one and keeps its
  // folder. 255 characters plus the 5 of .anim fill all 260, leaving none for the terminator.
  struct Case {
    std::string name;
    const char* expected;  // null: refused
  } cases[] = {
      {"a.xyz", "a.anim"},
      {"a", "a.anim"},
      {"a.anim", "a.anim"},
      {"dir.v2\\a", "dir.v2\\a.anim"},
      {"models\\hero.mdl", "models\\hero.anim"},
      {std::string(255, 'n'), nullptr},  // no room for ".anim" in 260 characters
      {std::string(300, 'n') + ".x", nullptr},
  };
  for (const Case& c : cases) {
    CAnimResourceRef* ref = Open(c.name.c_str());
    if (c.expected == nullptr) {
      EXPECT_EQ(ref, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(ref, nullptr) << c.name;
    ASSERT_NE(ref->Handle(), nullptr);
    EXPECT_STREQ(ref->Handle()->GetName(), c.expected);
    EXPECT_FALSE(ref->IsLoaded());
  }
  EXPECT_EQ(engine_.GetLoader()->Load(nullptr), nullptr);
}

TEST_F(AnimResourceTest, ASecondInstallKeepsTheFirstLoader) {
  IAnimationLoader* first = engine_.GetLoader();
  ASSERT_NE(first, nullptr);
  InstallAnimLoader(&engine_);
  EXPECT_EQ(engine_.GetLoader(), first);
  // A second install that took another reference would leave the count at 2.
  EXPECT_EQ(static_cast<CAnimResourceLoader*>(first)->RefCount(), 1);  // only the engine's
  EXPECT_FALSE(RegisterAnimType(&engine_));  // the name is taken
}

TEST_F(AnimResourceTest, AcquireBeforeTheLoadAnswersNullAndQueuesIt) {
  GetResourceMgr().SetAcceptRequests(true);
  CAnimResourceRef* ref = Open("missing.anim");
  ASSERT_NE(ref, nullptr);
  // Opening queues nothing; the first AcquireData() does, so requests have to be accepted before
  // that call.
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), 0);
  EXPECT_EQ(ref->AcquireData(), nullptr);
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), 1);
  ServeAndFinalise();
  EXPECT_EQ(ref->AcquireData(), nullptr);  // no such file: loaded without data
  EXPECT_FALSE(ref->IsLoaded());
  EXPECT_EQ(engine_.GetSetCount(), 0u);
}

TEST_F(AnimResourceTest, LoadingAnAnimationFileMakesItsSet) {
  std::string why;
  const tools::AnimationFileBytes written = tools::WriteAnimationFile(tools::SampleAnimationFile(), &why);
  ASSERT_FALSE(written.file.empty()) << why;
  // Written with a slash and the .anim extension, but opened as anims\hero.mdl: the loader swaps
  // the extension, and the file is found through the backslash name.
  folder_.WriteFile("anims/hero.anim", std::string(written.file.begin(), written.file.end()));

  GetResourceMgr().SetAcceptRequests(true);
  CAnimResourceRef* ref = Open("anims\\hero.mdl");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->AcquireData(), nullptr);
  ServeAndFinalise();
  ASSERT_TRUE(ref->IsLoaded());

  const char* setName = "anims\\hero.anim";
  AnimationSet* set = engine_.GetAnimationSet(ComputeNameHash(setName));
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->Name(), setName);
  ASSERT_NE(set->GetSkeleton(), nullptr);
  EXPECT_EQ(set->GetSkeleton()->BoneCount(), 3u);
  EXPECT_EQ(set->VisibleAnimations().Count(), 2u);
  for (const char* animation : {"walk", "wave"}) {
    const uint32_t id = set->GetAnimationId(ComputeNameHash(animation));
    // An id is the hash of set name and animation name joined without a separator, here
    // anims\hero.animwalk for walk.
    EXPECT_EQ(id, ComputeNameHash((std::string(setName) + animation).c_str())) << animation;
    QualifiedAnimation* record = engine_.FindQualifiedAnimation(id);
    ASSERT_NE(record, nullptr) << animation;
    // The file brings its own keys, so one set serves as both using and data set; a remap exists
    // even then.
    EXPECT_EQ(record->UsingSet(), set);
    EXPECT_EQ(record->DataSet(), set);
    ASSERT_NE(record->Remap(), nullptr);
  }
  // The set's own loader handle reaches the key data.
  ASSERT_NE(set->LoaderHandle(), nullptr);
  EXPECT_TRUE(set->LoaderHandle()->IsLoaded());
  QualifiedAnimation* walk = engine_.FindQualifiedAnimation(set->GetAnimationId(ComputeNameHash("walk")));
  uint32_t size = 0;
  const uint8_t* keys = walk->LockKeyData(&size);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(size, written.facts.keyDataSize);
  walk->UnlockKeyData();

  // Unloading the data takes the set and its records with it.
  QualifiedAnimationLink tracker;
  // The link is set while the record lives and has to read null once it is destroyed. After the
  // unload, set and walk dangle, so the checks go through the link and fresh look-ups. The
  // reference in refs_ is still open and does not keep the data loaded.
  tracker.Set(walk);
  GetResourceMgr().UnlockQueued();
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
  EXPECT_EQ(tracker.Get(), nullptr);
  EXPECT_EQ(engine_.GetAnimationSet(ComputeNameHash(setName)), nullptr);
  EXPECT_EQ(engine_.QualifiedAnimations().Count(), 0u);
}

}  // namespace
}  // namespace qv
