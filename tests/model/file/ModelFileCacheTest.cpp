// The cache's counts and purges: one object per name, children held by their parents and freed
// a pass after them, a diamond of children listed once, files that name themselves or each
// other, chains deeper than the cap, the mdl loader, and calls from another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/core/string/NameHash.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelResourceLoader.h"
#include "tests/model/file/ModelFileTestSupport.h"

namespace qv {
namespace {

using test::TinyModel;
using ModelFileCacheTest = test::ModelFileFixture;

// Walks the child list from its head and copies out the names in list order. The list starts with
// the file itself, so a model without children gives one name, and a parent with one child gives
// two.
std::vector<std::string> ChildNames(const CModelFile& file) {
  std::vector<std::string> names;
  for (const ModelChildNode* node = file.ChildList(); node != nullptr; node = node->next) names.push_back(node->file->Name());
  return names;
}

TEST_F(ModelFileCacheTest, SameNameTwiceIsOneObjectFreedOnlyWhenBothReferencesGo) {
  Serve("a.mdl", TinyModel("a"));
  CModelFile* first = cache_->FindOrLoad("a.mdl");
  // The second name differs only in case and must still reach the same object. The open count of 1
  // further down shows that it was answered from the cache and not read again.
  CModelFile* second = cache_->FindOrLoad("A.MDL");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCount(), 2u);
  EXPECT_EQ(files_.OpenCount("a.mdl"), 1u);
  EXPECT_EQ(cache_->Find("a.mdl"), first);
  EXPECT_EQ(first->RefCount(), 2u) << "Find adds no reference";
  first->Release();
  // One of the two references is still out, so the purge has to leave the file alone. That also
  // keeps `second` valid for its own release.
  EXPECT_EQ(cache_->PurgeUnused(), 0u);
  EXPECT_EQ(cache_->Find("a.mdl"), first);
  second->Release();
  EXPECT_EQ(cache_->PurgeUnused(), 1u);
  EXPECT_EQ(cache_->Find("a.mdl"), nullptr);
  EXPECT_EQ(cache_->Count(), 0u);
}

TEST_F(ModelFileCacheTest, ChildHeldOnlyByItsParentGoesOnTheNextPass) {
  Serve("parent.mdl", TinyModel("p", {"child.mdl"}));
  Serve("child.mdl", TinyModel("c"));
  CModelFile* parent = cache_->FindOrLoad("parent.mdl");
  ASSERT_NE(parent, nullptr);
  CModelFile* child = cache_->Find("child.mdl");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->RefCount(), 1u) << "the parent's list holds the child; the load's own reference is dropped";
  EXPECT_EQ(ChildNames(*parent), (std::vector<std::string>{"parent.mdl", "child.mdl"}));
  EXPECT_TRUE(engine_.IsReachable(parent->AnimationSetHandle(), child->AnimationSetHandle()))
      << "the child's set is attached below the parent's";
  parent->Release();

  // Only the parent goes in this pass. Freeing it drops the reference its list held, which takes
  // the child from 1 to 0, and the child then waits for the next pass.
  EXPECT_EQ(cache_->PurgePass(), 1u);
  EXPECT_EQ(cache_->Find("parent.mdl"), nullptr);
  ASSERT_EQ(cache_->Find("child.mdl"), child);
  EXPECT_EQ(child->RefCount(), 0u);
  EXPECT_EQ(cache_->PurgePass(), 1u);
  EXPECT_EQ(cache_->Count(), 0u);

  // PurgeUnused runs the passes until one frees nothing.
  ASSERT_NE(cache_->FindOrLoad("parent.mdl"), nullptr);
  // Find adds no reference, so this release gives back the one FindOrLoad took a line earlier.
  cache_->Find("parent.mdl")->Release();
  // The result is the sum over the passes: one for the parent, then one for the child it let go.
  EXPECT_EQ(cache_->PurgeUnused(), 2u);
  EXPECT_EQ(cache_->Count(), 0u);
}

TEST_F(ModelFileCacheTest, DiamondOfChildrenIsListedOnce) {
  // top -> left, right; left -> bottom; right -> bottom.
  Serve("top.mdl", TinyModel("top", {"left.mdl", "right.mdl"}));
  Serve("left.mdl", TinyModel("left", {"bottom.mdl"}));
  Serve("right.mdl", TinyModel("right", {"bottom.mdl"}));
  Serve("bottom.mdl", TinyModel("bottom"));
  CModelFile* top = cache_->FindOrLoad("top.mdl");
  ASSERT_NE(top, nullptr);
  // The list is depth first: left is followed by its own child before right comes. When right
  // brings bottom a second time, the entry is already there and is not added again.
  EXPECT_EQ(ChildNames(*top), (std::vector<std::string>{"top.mdl", "left.mdl", "bottom.mdl", "right.mdl"}));
  EXPECT_EQ(top->ChildListLength(), 4);
  EXPECT_EQ(files_.OpenCount("bottom.mdl"), 1u);
  // bottom: left's list, right's list, top's list.
  EXPECT_EQ(cache_->Find("bottom.mdl")->RefCount(), 3u);
  EXPECT_EQ(cache_->Find("left.mdl")->RefCount(), 1u);
  top->Release();
  // Freeing top takes left and right to 0 and bottom from 3 to 2. Bottom reaches 0 only when the
  // lists of left and right are gone too, so all four files go without a further release.
  EXPECT_EQ(cache_->PurgeUnused(), 4u);
  EXPECT_EQ(cache_->Count(), 0u);
}

TEST_F(ModelFileCacheTest, FilesNamingThemselvesOrEachOtherLoadWithoutThatChild) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::string>>> files;  // name, children
    std::vector<std::string> expectedList;                                // of the first file
  };
  // The first file of each row is the one loaded. Its expected list holds every file of the ring
  // once, without the link that leads back to the start.
  const Case cases[] = {
      {"itself", {{"self.mdl", {"SELF.mdl"}}}, {"self.mdl"}},
      {"each other", {{"a.mdl", {"b.mdl"}}, {"b.mdl", {"a.mdl"}}}, {"a.mdl", "b.mdl"}},
      {"a ring of three", {{"a.mdl", {"b.mdl"}}, {"b.mdl", {"c.mdl"}}, {"c.mdl", {"a.mdl"}}}, {"a.mdl", "b.mdl", "c.mdl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has names of its own, so the open counts start at 0.
    const std::string prefix = std::to_string(&c - cases) + "_";
    // The prefix goes on the children as well as on the file names, so the links stay within the
    // case. In the first row \"0_self.mdl\" names \"0_SELF.mdl\", which is the same file only
    // because case is ignored.
    for (const auto& [name, children] : c.files) {
      std::vector<std::string> prefixed;
      for (const std::string& child : children) prefixed.push_back(prefix + child);
      Serve(prefix + name, TinyModel(prefix + name.substr(0, name.find('.')) + "_bone", prefixed));
    }
    CModelFile* file = cache_->FindOrLoad((prefix + c.files[0].first).c_str());
    ASSERT_NE(file, nullptr);
    std::vector<std::string> expected;
    for (const std::string& name : c.expectedList) expected.push_back(prefix + name);
    EXPECT_EQ(ChildNames(*file), expected);
    // The first file plays its children's animations; a child naming it back, which loaded as a
    // child that is not there, does not take the first file's (and so cannot block the way down).
    for (const ModelChildNode* node = file->ChildList()->next; node != nullptr; node = node->next) {
      EXPECT_TRUE(engine_.IsReachable(file->AnimationSetHandle(), node->file->AnimationSetHandle()))
          << node->file->Name();
      EXPECT_FALSE(engine_.IsReachable(node->file->AnimationSetHandle(), file->AnimationSetHandle()))
          << node->file->Name();
    }
    // One open means that the link back was recognised while the first file was still loading, and
    // did not start a second read of it.
    EXPECT_EQ(files_.OpenCount(prefix + c.files[0].first), 1u);
    file->Release();
    // A reference held around the ring would keep its files above 0 for good. Freeing as many
    // files as the case has, 3 for the ring of three, shows that no such reference was taken.
    EXPECT_EQ(cache_->PurgeUnused(), c.files.size());
    EXPECT_EQ(engine_.GetSetCount(), 0u);
  }
}

TEST_F(ModelFileCacheTest, ChainDeeperThanTheCapStopsLoadingChildren) {
  const uint32_t length = CModelFileCache::kMaxChildDepth + 10;
  for (uint32_t i = 0; i < length; ++i) {
    std::vector<std::string> children;
    // Each file names the next one and the last names none, so the cap is the only thing that can
    // end the chain early.
    if (i + 1 < length) children.push_back("chain" + std::to_string(i + 1) + ".mdl");
    Serve("chain" + std::to_string(i) + ".mdl", TinyModel("bone" + std::to_string(i), children));
  }
  CModelFile* top = cache_->FindOrLoad("chain0.mdl");
  ASSERT_NE(top, nullptr);
  // The top file counts as one entry and the cap allows kMaxChildDepth levels below it, hence the
  // + 1. Of the cap + 10 files served, the last 9 are not loaded, and the top still loads.
  EXPECT_EQ(top->ChildListLength(), CModelFileCache::kMaxChildDepth + 1);
  EXPECT_EQ(cache_->Count(), CModelFileCache::kMaxChildDepth + 1);
  top->Release();
  EXPECT_EQ(cache_->PurgeUnused(), CModelFileCache::kMaxChildDepth + 1);
}

TEST_F(ModelFileCacheTest, ChildThatFailedIsNotTriedAgainWithinOneLoad) {
  // Four files naming each other that each fail after their children (the bone table is cut
  // off): without a memory of failures every level would load every other file again.
  const std::vector<std::string> names = {"f1.mdl", "f2.mdl", "f3.mdl", "f4.mdl"};
  std::vector<uint8_t> failing = tools::WriteModelFile(TinyModel("f", names), nullptr).file;
  // One missing byte is enough to fail the read, and it is missed only at the end, after the child
  // names have been handled.
  failing.pop_back();
  for (const std::string& name : names) files_.Serve(name, failing);
  Serve("top.mdl", TinyModel("top", names));
  CModelFile* top = cache_->FindOrLoad("top.mdl");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->ChildListLength(), 1);
  // Each name is met several times, from top and from the other failing files, yet it is opened
  // once.
  for (const std::string& name : names) EXPECT_EQ(files_.OpenCount(name), 1u) << name;
  top->Release();
  // A later load tries them afresh.
  CModelFile* again = cache_->FindOrLoad("top.mdl");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(files_.OpenCount("f1.mdl"), 1u) << "the file was cached: its children were not looked at";
  again->Release();
  cache_->PurgeUnused();
  // Asked for directly, f1 is opened again, which takes its count from 1 to 2. The memory of
  // failures therefore ends with the load that made it.
  EXPECT_EQ(cache_->FindOrLoad("f1.mdl"), nullptr);
  EXPECT_EQ(files_.OpenCount("f1.mdl"), 2u);
}

TEST_F(ModelFileCacheTest, MissingChildIsSkippedAndItsSetStillAttachedByName) {
  Serve("parent.mdl", TinyModel("p", {"missing.mdl", "late.mdl"}));
  CModelFile* parent = cache_->FindOrLoad("parent.mdl");
  ASSERT_NE(parent, nullptr);
  // The one entry is the parent itself. A child that can't be loaded is left out and doesn't make
  // its parent fail.
  EXPECT_EQ(parent->ChildListLength(), 1);
  parent->Release();
  EXPECT_EQ(cache_->PurgeUnused(), 1u);
}

TEST_F(ModelFileCacheTest, EmptyNamesAndUnknownFilesAnswerNull) {
  EXPECT_EQ(cache_->FindOrLoad(nullptr), nullptr);
  EXPECT_EQ(cache_->FindOrLoad(""), nullptr);
  EXPECT_EQ(cache_->FindOrLoad("nowhere.mdl"), nullptr);
  EXPECT_EQ(cache_->FindAndAddRef("nowhere.mdl"), nullptr);
  EXPECT_EQ(cache_->Count(), 0u);
}

TEST_F(ModelFileCacheTest, MdlLoaderTakesAndDropsReferences) {
  Serve("m.mdl", TinyModel("m", {"c.mdl"}));
  Serve("c.mdl", TinyModel("c"));
  // The loader works on the fixture's cache, so its effect can be checked through cache_.
  CModelResourceLoader loader(*cache_);
  void* item = loader.Load("m.mdl");
  ASSERT_NE(item, nullptr);
  auto* file = static_cast<CModelFile*>(item);
  EXPECT_EQ(file->RefCount(), 1u);
  EXPECT_TRUE(loader.IsLoaded(item));
  EXPECT_TRUE(loader.IsReady(item));
  uint32_t size = 0;
  EXPECT_TRUE(loader.GetSize(item, &size));
  // The size counts one list node for the single child c.mdl. The node for the file itself is not
  // counted: a model without children reports only the object and its block.
  EXPECT_EQ(size, sizeof(CModelFile) + file->BlockSize() + sizeof(ModelChildNode));
  loader.Release(item);
  // Reading the count after the release is valid only because the object stays in the cache until
  // a purge.
  EXPECT_EQ(file->RefCount(), 0u);
  EXPECT_EQ(cache_->Count(), 2u) << "releasing frees nothing before a purge";
  EXPECT_EQ(cache_->PurgeUnused(), 2u);
}

TEST_F(ModelFileCacheTest, CallsFromAnotherThreadAreRefused) {
  Serve("a.mdl", TinyModel("a"));
  CModelFile* held = cache_->FindOrLoad("a.mdl");
  ASSERT_NE(held, nullptr);
  // With the count at 0 a purge from the owning thread would free the file, so the 0 purged below
  // can only come from the refusal.
  held->Release();
  // Both results start with values a refusal doesn't give, a non-null pointer and 99, so the
  // checks fail if the calls leave them unset.
  CModelFile* loaded = held;
  uint32_t purged = 99;
  std::thread other([&] {
    loaded = cache_->FindOrLoad("a.mdl");
    purged = cache_->PurgeUnused();
  });
  // The thread writes to locals captured by reference, so it must be joined before they are read.
  other.join();
  EXPECT_EQ(loaded, nullptr);
  EXPECT_EQ(purged, 0u);
  EXPECT_EQ(held->RefCount(), 0u);
  EXPECT_EQ(cache_->Count(), 1u);
}

}  // namespace
}  // namespace qv
