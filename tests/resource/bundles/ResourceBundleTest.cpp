// Resource bundles through "IResourceMgr.Default" on the single-thread harness: opens and
// closes, the patch overlay, closing while the file is read, embedded resources, refused files,
// member order, status, nested bundles and the items the interface reports.

#include <condition_variable>
#include <mutex>
#include <utility>

#include "engine/core/string/Strings.h"
#include "tests/resource/bundles/BundleTestSupport.h"

namespace qv::test {
namespace {

// Drives real bundle files through the resource manager's interface and checks what an open, a
// load and a close leave behind. A typical test writes its files, opens a bundle, moves the load
// on with Settle or with single Serve and Finalise calls, then compares status, lock counts and
// the collection's count. Opens have to be matched by closes, because the fixture's teardown fails
// if the collection still holds a bundle. A bundle that is looked at after its last close needs a
// reference of the test's own, taken before the close.
int StatusOf(IResourceMgr& resources, IResourceBundle* bundle) { return resources.GetBundleStatus(bundle); }

TEST_F(BundleTest, OpeningTwiceLoadsOnceAndOnlyTheSecondCloseUnloads) {
  // The braces follow the field order of BundleContents: members, embedded, folders (none here),
  // label.
  WriteBundle("level.bndl", {{"hero.txt"}, {{"intro.txt", "hello"}}, {}, "Level One"});
  folder.WriteFile("hero.txt", "hero");
  IResourceMgr& resources = Resources();
  IResourceBundle* first = resources.OpenBundle("level.bndl");
  // The name differs from the first only in case, yet the same pointer comes back: the second open
  // is counted on the bundle already there.
  IResourceBundle* second = resources.OpenBundle("LEVEL.bndl");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), 1) << "one load for two opens";
  Settle();
  EXPECT_EQ(StatusOf(resources, first), kBundleStatusComplete);
  // The answer is the label stored in the file, not the name the bundle was opened with.
  EXPECT_STREQ(resources.GetBundlePath(first), "Level One");

  EXPECT_EQ(resources.CloseBundle(second), kResourceResultOk);
  EXPECT_EQ(StatusOf(resources, first), kBundleStatusComplete) << "one open is left";
  ResourceHandleRef intro;
  ASSERT_TRUE(FindResourceHandleByName("intro.txt", intro));
  // The lock is the bundle's own, since the reference in intro does not count as one. It stays at
  // 1 while an open is left and drops to 0 at the last close, even though intro still refers to
  // the handle.
  EXPECT_EQ(intro->GetLockCount(), 1u);

  EXPECT_EQ(resources.CloseBundle(first), kResourceResultOk);
  EXPECT_EQ(intro->GetLockCount(), 0u) << "the last close unloads";
  intro.Reset();
  Settle();
  EXPECT_EQ(GetBundleCollection().Count(), 0u);
  EXPECT_EQ(resources.CloseBundle(nullptr), kResourceResultBadArgument);
}

// Opening level.bndl also opens Patch\level.bndl, hence the count of 2. A third file lies where a
// patch of the patch would be found, so a search that did not stop at the first patch would raise
// the count to 3 and bring in c.txt.
TEST_F(BundleTest, PatchOverlayOpensAndClosesWithItsBundleAndHasNoPatchOfItsOwn) {
  WriteBundle("level.bndl", {{}, {{"a.txt", "base"}}});
  folder.MakeFolder("Patch/Patch");
  WriteBundle("Patch/level.bndl", {{}, {{"b.txt", "patch"}}});
  WriteBundle("Patch/Patch/level.bndl", {{}, {{"c.txt", "never"}}});
  IResourceMgr& resources = Resources();
  IResourceBundle* bundle = resources.OpenBundle("level.bndl");
  ASSERT_NE(bundle, nullptr);
  CResourceBundle* patch = static_cast<CResourceBundle*>(bundle)->GetPatch();
  ASSERT_NE(patch, nullptr);
  EXPECT_STREQ(patch->GetName(), "Patch\\level.bndl");
  EXPECT_TRUE(patch->IsPatch());
  EXPECT_EQ(patch->GetPatch(), nullptr) << "a patch never looks for a patch of its own";
  EXPECT_EQ(GetBundleCollection().Count(), 2u);
  Settle();
  ResourceHandleRef handle;
  EXPECT_TRUE(FindResourceHandleByName("b.txt", handle)) << "the patch was read";
  EXPECT_FALSE(FindResourceHandleByName("c.txt", handle));
  handle.Reset();

  resources.CloseBundle(bundle);
  Settle();
  EXPECT_EQ(GetBundleCollection().Count(), 0u) << "the patch closes with its bundle";
}

// The load of the embedded slow.txt holds the loader thread in the middle of the bundle's file, so
// the close on the main thread falls between two embedded resources. What comes after that point,
// after.txt and the member, must leave no handle behind.
TEST_F(BundleTest, ClosingWhileTheFileIsReadInstallsNothing) {
  WriteBundle("level.bndl", {{"member.txt"}, {{"slow.txt", "slow"}, {"after.txt", "after"}}});
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, go = false;
  // Runs on the loader thread. It reports that it has arrived and then waits for go; the wait
  // tests the flag itself, so a notification sent before the wait begins is not lost.
  text->onLoad = [&](const std::string& contents) {
    if (contents != "slow") return;
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go; });
  };
  IResourceMgr& resources = Resources();
  IResourceBundle* bundle = resources.OpenBundle("level.bndl");
  ASSERT_NE(bundle, nullptr);
  // Without this reference the bundle could be destroyed after the close, and the state and
  // contents checks below would read a dead object.
  bundle->AddRef();  // the test's look after the close
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The time limit turns a loader that never reaches slow.txt into a failed test instead of a
    // hang.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered; }));
  }
  // The loader stays parked until go is set below, so the close is certain to happen before the
  // rest of the file is walked.
  resources.CloseBundle(bundle);  // the loader is inside the bundle's file
  {
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
  }
  changed.notify_all();
  ASSERT_TRUE(WaitForLoader());
  GetBundleCollection().FlushReleased();
  Finalise();

  EXPECT_EQ(bundle->GetState(), IResourceBundle::kUnloaded);
  // Starting from 1 makes the later sum of 0 prove that the refused call cleared all three outputs
  // and did not just leave them alone.
  uint32_t members = 1, loaded = 1, bytes = 1;
  EXPECT_EQ(resources.GetBundleContents(bundle, &members, &loaded, &bytes), kResourceResultBadArgument);
  EXPECT_EQ(members + loaded + bytes, 0u);
  ResourceHandleRef handle;
  EXPECT_FALSE(FindResourceHandleByName("after.txt", handle)) << "the walk stopped at the close";
  EXPECT_FALSE(FindResourceHandleByName("member.txt", handle)) << "no member was started";
  // Its load had already begun at the close, so the handle may still be found, but the bundle must
  // not hold a lock on it.
  if (FindResourceHandleByName("slow.txt", handle)) {
    EXPECT_EQ(handle->GetLockCount(), 0u);
  }
  handle.Reset();
  Settle();
  bundle->Release();
  // The hook refers to local variables of this test, so it must be gone before they are.
  text->onLoad = nullptr;
}

// The handle already has data and a lock when the bundle brings other bytes for the same name. The
// loose data stays, the bundle adds its own lock (1 becomes 2), and its close takes back only that
// one.
TEST_F(BundleTest, EmbeddedResourceLockedElsewhereKeepsItsData) {
  folder.WriteFile("hero.txt", "loose");
  ResourceHandle* hero = Lock("hero.txt");
  Serve();
  Finalise();
  ASSERT_EQ(AttachedText(hero), "loose");
  WriteBundle("level.bndl", {{}, {{"hero.txt", "embedded"}}});
  IResourceMgr& resources = Resources();
  IResourceBundle* bundle = resources.OpenBundle("level.bndl");
  Settle();
  EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusComplete);
  EXPECT_EQ(AttachedText(hero), "loose");
  EXPECT_EQ(hero->GetLockCount(), 2u) << "the bundle still holds a lock";
  resources.CloseBundle(bundle);
  EXPECT_EQ(hero->GetLockCount(), 1u);
}

// Files the bundle cannot take: the bundle fails, and the status says so.
struct RefusedRow {
  // Becomes part of the test's name, so it must be unique in its table and use only letters,
  // digits and underscores.
  const char* label;
  uint32_t patchOffset;  // where to overwrite the bytes with `value` (0: no change)
  uint32_t value;
  bool write;
};

class RefusedBundles : public BundleTest, public testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedBundles, FailWithStatusFour) {
  const RefusedRow& row = GetParam();
  if (row.write) {
    // The rows that write a file start from the same good bundle, so the four overwritten bytes
    // are the only reason for the refusal.
    std::vector<uint8_t> bytes = BuildBundle({{"a.txt"}, {{"b.txt", "b"}}});
    if (row.patchOffset != 0) {
      // Stores the value lowest byte first: 0xFFFF at offset 8 puts FF FF 00 00 into bytes 8 to
      // 11.
      for (int i = 0; i < 4; ++i) bytes[row.patchOffset + i] = static_cast<uint8_t>(row.value >> (8 * i));
    }
    folder.WriteFile("level.bndl", std::string(bytes.begin(), bytes.end()));
  }
  IResourceMgr& resources = Resources();
  IResourceBundle* bundle = resources.OpenBundle("level.bndl");
  Settle();
  EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusFailed);
  // The file names one member and one embedded resource, but a failed bundle reports neither of
  // them.
  EXPECT_EQ(resources.GetBundleItemCount(bundle), 0u);
  resources.CloseBundle(bundle);
}

const RefusedRow kRefused[] = {
    {"VersionThree", 4, 3, true},
    {"LabelOutsideTheNameBlock", 8, 0xFFFF, true},
    {"MissingFile", 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, RefusedBundles, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedRow>& info) { return std::string(info.param.label); });

TEST_F(BundleTest, MembersStartInArchiveDataOrderWithLooseFilesLast) {
  tools::ArchiveWriter writer;
  writer.SetStore(true);
  // The writer lays data out by name; the bundle lists them in another order.
  for (const char* name : {"data\\a.txt", "data\\m.txt", "data\\z.txt"}) ASSERT_TRUE(writer.AddMember(name, name));
  ASSERT_TRUE(writer.Write(folder.Native("content.Arch04"))) << writer.Error();
  InvalidatePathCache();
  // The archive has to be mounted before the bundle is read, because the members are sorted by
  // where their data lies in it.
  FileMount* archive = GetFileMgr().Mount(folder.Engine("content.Arch04").c_str());
  ASSERT_NE(archive, nullptr);
  folder.WriteFile("loose.txt", "loose");
  // Listed as loose, z, a, m. The three archive members are expected as a, m, z, and loose.txt,
  // which lies in no archive, moves from first to last.
  WriteBundle("level.bndl", {{"loose.txt", "data\\z.txt", "data\\a.txt", "data\\m.txt"}});

  IResourceMgr& resources = Resources();
  IResourceBundle* bundle = resources.OpenBundle("level.bndl");
  // Serving alone, with no finalise pass, is enough here: the order is settled while the file is
  // read, before the bundle completes.
  Serve();
  const std::vector<std::string> expected = {"data\\a.txt", "data\\m.txt", "data\\z.txt", "loose.txt"};
  EXPECT_EQ(static_cast<CResourceBundle*>(bundle)->GetMemberNames(), expected);
  Settle();
  resources.CloseBundle(bundle);
  Settle();
  // Comes after the close and the settling, so nothing from the bundle is still using the archive.
  GetFileMgr().Unmount(archive);
}

// Settle would run straight through to the end, so the stages are stepped by hand. The first Serve
// reads the bundle, the first Finalise completes it and lets hero.txt start, and the second pair
// loads and attaches hero.txt.
TEST_F(BundleTest, StatusFollowsTheLoad) {
  WriteBundle("level.bndl", {{"hero.txt"}});
  folder.WriteFile("hero.txt", "hero");
  IResourceMgr& resources = Resources();
  EXPECT_EQ(StatusOf(resources, nullptr), kBundleStatusUnloaded);
  IResourceBundle* bundle = resources.OpenBundle("level.bndl");
  EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusLoading) << "queued";
  Serve();
  EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusLoading) << "read, completion pending";
  GetBundleCollection().FlushReleased();
  Finalise();
  EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusLoaded) << "the member is still loading";
  Serve();
  Finalise();
  EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusComplete);
  // A reference is not an open: it keeps the object alive for the last check, and the status still
  // turns to unloaded at the close.
  bundle->AddRef();
  resources.CloseBundle(bundle);
  EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusUnloaded);
  bundle->Release();
}

// Bundles that name themselves, directly or through others: no recursion, no deadlock, every
// bundle complete and every open given back.
struct CycleRow {
  const char* label;
  // The members are themselves bundles of the same row, and the first entry is the one the test
  // opens.
  std::vector<std::pair<const char*, std::vector<std::string>>> bundles;  // name, members
  size_t opened;  // bundles open once the first is complete
};

class NestedBundleCycles : public BundleTest, public testing::WithParamInterface<CycleRow> {};

// Only the first bundle is opened by the test; the others are opened by the bundles that name
// them. If a link back to the start counted as an open, the loop would hold itself and the count
// would not return to 0 after the close.
TEST_P(NestedBundleCycles, NeitherRecurseNorDeadlock) {
  const CycleRow& row = GetParam();
  for (const auto& [name, members] : row.bundles) WriteBundle(name, {members});
  IResourceMgr& resources = Resources();
  IResourceBundle* bundle = resources.OpenBundle(row.bundles.front().first);
  Settle();
  EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusComplete);
  EXPECT_EQ(GetBundleCollection().Count(), row.opened);
  resources.CloseBundle(bundle);
  Settle();
  EXPECT_EQ(GetBundleCollection().Count(), 0u) << "a cycle kept a bundle open";
}

// The first row names itself in capitals, so the loop has to be recognised without regard to case.
// In the last row f.bndl points back to both d.bndl and e.bndl, and still only three bundles are
// open.
const CycleRow kCycles[] = {
    {"Itself", {{"a.bndl", {"A.BNDL"}}}, 1},
    {"ThroughAnother", {{"b.bndl", {"c.bndl"}}, {"c.bndl", {"b.bndl"}}}, 2},
    {"ThroughTwoOthers", {{"d.bndl", {"e.bndl"}}, {"e.bndl", {"f.bndl"}}, {"f.bndl", {"d.bndl", "e.bndl"}}}, 3},
};

INSTANTIATE_TEST_SUITE_P(Rows, NestedBundleCycles, testing::ValuesIn(kCycles),
                         [](const testing::TestParamInfo<CycleRow>& info) { return std::string(info.param.label); });

// The bundles of a cycle opened from outside it (as a server's additions open them), in orders
// where the link that closes the cycle is made last by a bundle that has not yet heard of the
// bundle it names: that link is still refused, so counting the contents ends and closing every
// open unloads every bundle.
struct OpenOrderRow {
  const char* label;
  std::vector<const char*> opens;  // in order; "" settles the loading so far
};

class CycleOpenedFromOutside : public BundleTest, public testing::WithParamInterface<OpenOrderRow> {};

TEST_P(CycleOpenedFromOutside, IsStillRefused) {
  WriteBundle("d.bndl", {{"e.bndl"}});
  WriteBundle("e.bndl", {{"f.bndl"}});
  WriteBundle("f.bndl", {{"d.bndl"}});
  IResourceMgr& resources = Resources();
  std::vector<IResourceBundle*> opened;
  for (const char* name : GetParam().opens) {
    if (*name == '\0') {
      Settle();
    } else {
      opened.push_back(resources.OpenBundle(name));
    }
  }
  Settle();
  for (IResourceBundle* bundle : opened) {
    EXPECT_EQ(StatusOf(resources, bundle), kBundleStatusComplete) << bundle->GetName();
    uint32_t members = 0, loaded = 0, bytes = 0;
    EXPECT_EQ(resources.GetBundleContents(bundle, &members, &loaded, &bytes), kResourceResultOk);
  }
  // These bundles are also opened by one another, so the count reaches 0 only if the nested opens
  // are given back along with the ones made here.
  for (IResourceBundle* bundle : opened) resources.CloseBundle(bundle);
  Settle();
  EXPECT_EQ(GetBundleCollection().Count(), 0u) << "a cycle kept a bundle open";
}

// The loop is d to e to f to d. TwoTogether opens e and d before either file is read, and f comes
// in only through e. OneByOne settles after f, which already brings in d and e, so its later opens
// meet bundles that are loaded.
const OpenOrderRow kOpenOrders[] = {
    {"TwoTogether", {"e.bndl", "d.bndl"}},
    {"ThreeTogether", {"e.bndl", "d.bndl", "f.bndl"}},
    {"OneByOne", {"f.bndl", "", "e.bndl", "", "d.bndl"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, CycleOpenedFromOutside, testing::ValuesIn(kOpenOrders),
                         [](const testing::TestParamInfo<OpenOrderRow>& info) { return std::string(info.param.label); });

// A listener that closes the parent while the parent starts its members (here when the nested
// member asks for its load): the members after it are neither started from the freed names nor
// kept, and everything started goes back.
TEST_F(BundleTest, ClosingTheParentWhileItStartsItsMembersKeepsNothing) {
  WriteBundle("parent.bndl", {{"child.bndl", "hero.txt", "other.txt"}});
  WriteBundle("child.bndl", {{"other.txt"}});
  folder.WriteFile("hero.txt", "hero");
  folder.WriteFile("other.txt", "other");
  IResourceMgr& resources = Resources();
  struct Closer final : IBundleListener {
    void OnLoadRequested(IResourceBundle* b) override {
      if (parent != nullptr && StrICompare(b->GetName(), "child.bndl") == 0) {
        // The pointer is cleared before the close runs, so a callback raised from inside the close
        // cannot close the parent a second time.
        resources->CloseBundle(std::exchange(parent, nullptr));
      }
    }
    void OnClosed(IResourceBundle*) override {}
    void OnFileRead(IResourceBundle*) override {}
    void OnReady(IResourceBundle*) override {}
    IResourceMgr* resources = nullptr;
    IResourceBundle* parent = nullptr;
  } closer;
  closer.resources = &resources;
  GetResourceBundleMgr().AddListener(&closer);
  IResourceBundle* parent = resources.OpenBundle("parent.bndl");
  // Keeps the parent's object for the status check after the listener has closed it.
  parent->AddRef();
  // Setting this after the open is early enough: the child asks for its load only when Settle has
  // read and completed the parent.
  closer.parent = parent;
  Settle();
  EXPECT_EQ(closer.parent, nullptr) << "the listener ran";
  EXPECT_EQ(StatusOf(resources, parent), kBundleStatusUnloaded);
  for (const char* name : {"hero.txt", "other.txt"}) {
    ResourceHandleRef lookup;
    // A handle that is still found is fine as long as nothing locks it. Both parent and child name
    // other.txt, so a lock kept by either would show here.
    EXPECT_FALSE(FindResourceHandleByName(name, lookup) && lookup->GetLockCount() > 0) << name << " is still locked";
  }
  // The listener is a local variable, so the manager must let go of it before the test returns.
  GetResourceBundleMgr().RemoveListener(&closer);
  parent->Release();
  Settle();
}

TEST_F(BundleTest, ItemsCountMembersThenEmbeddedAndAnswerEmptyPastTheEnd) {
  WriteBundle("level.bndl", {{"hero.txt", "nothing.xyz"}, {{"intro.txt", "hello!"}}});
  folder.WriteFile("hero.txt", "hero");
  IResourceMgr& resources = Resources();
  IResourceBundle* bundle = resources.OpenBundle("level.bndl");
  Settle();
  // No loader is registered for "xyz", so nothing.xyz takes no index: hero.txt is item 0, and the
  // embedded intro.txt follows as item 1.
  ASSERT_EQ(resources.GetBundleItemCount(bundle), 2u) << "a member without a loader is not an item";
  EXPECT_STREQ(resources.GetBundleItemName(bundle, 0), "hero.txt");
  EXPECT_EQ(resources.GetBundleItemSize(bundle, 0), 4u);
  EXPECT_STREQ(resources.GetBundleItemName(bundle, 1), "intro.txt");
  EXPECT_EQ(resources.GetBundleItemSize(bundle, 1), 6u);
  // 2 is the first index past the end, and 0xFFFFFFFF would wrap to 0 in a check that added one
  // before comparing.
  for (uint32_t index : {2u, 3u, 0xFFFFFFFFu}) {
    EXPECT_STREQ(resources.GetBundleItemName(bundle, index), "");
    EXPECT_EQ(resources.GetBundleItemSize(bundle, index), 0u);
  }
  uint32_t members = 0, loaded = 0, bytes = 0;
  EXPECT_EQ(resources.GetBundleContents(bundle, &members, &loaded, &bytes), kResourceResultOk);
  EXPECT_EQ(members, 2u);
  EXPECT_EQ(loaded, 2u);
  // 4 bytes of "hero" and 6 bytes of "hello!".
  EXPECT_EQ(bytes, 10u);
  EXPECT_STREQ(resources.GetBundleItemName(nullptr, 0), "");
  resources.CloseBundle(bundle);
}

}  // namespace
}  // namespace qv::test
