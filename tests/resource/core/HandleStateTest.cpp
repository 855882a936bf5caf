// The handle's state machine, driven step by step on one thread: each row runs a script of
// operations on one resource and checks where the handle ends up.

#include <sstream>

#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

// Splits each row's comma-separated script into steps, applies them to one handle and compares
// flags, counts and data once at the end. A lock only queues a request; serve runs the loader
// until the queue is empty, and fin then attaches what was loaded or unloads what is neither
// locked nor in use, so the order of steps decides the outcome. The plain tests after the table
// check the type registry, handle lookups, surplus unlocks and the loader interface on the same
// fixture.
constexpr uint16_t R = ResourceHandle::kLoadRequested;
constexpr uint16_t U = ResourceHandle::kUnloadQueued;
constexpr uint16_t L = ResourceHandle::kLoaded;
constexpr uint16_t F = ResourceHandle::kFailed;

struct StateRow {
  const char* label;
  const char* name;
  const char* contents;  // null: no file
  // lock, LOCK (the name in upper case), unlock, serve (loader step), fin (finalisation pass),
  // use / unuse (AcquireData / ReleaseData), reload, edit (the file now holds "v2").
  const char* script;
  // Compared for equality, so a row must list each bit that is set. kLoaded does not promise data:
  // a failed load ends as L | F with nothing attached.
  uint16_t flags;
  uint32_t locks;
  int32_t pending;
  // Calls of the fake type's Load, failed ones included. It stays 0 when the type or the file is
  // not found, because Load is not reached.
  int loads;
  const char* attached;  // the data's text, "" for none
  int live;              // text objects still alive
};

// Some rows are best read in pairs. In lock,unlock,serve the request is gone before the loader
// runs, so loads is 0; in lock,serve,unlock the loader has already run, so loads is 1 and the
// waiting object is destroyed, leaving live at 0. After a failed load, a second lock on top of the
// first leaves loads at 1, whereas dropping the last lock clears the flags and the next lock asks
// again, giving 2.
const StateRow kRows[] = {
    {"LockTwiceLoadsOnceWhateverTheCase", "a.txt", "v1", "lock,LOCK,serve,fin", L, 2, 0, 1, "v1", 1},
    {"OneUnlockOfTwoKeepsTheData", "a.txt", "v1", "lock,lock,serve,fin,unlock", L, 1, 0, 1, "v1", 1},
    {"LastUnlockQueuesTheUnload", "a.txt", "v1", "lock,lock,serve,fin,unlock,unlock", L | U, 0, 0, 1, "v1", 1},
    {"UnloadPassDestroysTheData", "a.txt", "v1", "lock,serve,fin,unlock,fin", 0, 0, 0, 1, "", 0},
    {"RelockBeforeThePassCancelsTheUnload", "a.txt", "v1", "lock,serve,fin,unlock,lock,fin", L, 1, 0, 1, "v1", 1},
    {"DataInUseStaysOnTheUnloadList", "a.txt", "v1", "lock,serve,fin,use,unlock,fin,fin", L | U, 0, 0, 1, "v1", 1},
    {"UnloadFollowsTheEndOfTheUse", "a.txt", "v1", "lock,serve,fin,use,unlock,fin,unuse,fin", 0, 0, 0, 1, "", 0},
    {"UnlockWhileQueuedWithdrawsTheRequest", "a.txt", "v1", "lock,unlock,serve,fin", 0, 0, 0, 0, "", 0},
    {"UnlockWhileTheRecordWaitsDiscardsIt", "a.txt", "v1", "lock,serve,unlock,fin", 0, 0, 0, 1, "", 0},
    {"FailedLoadIsNotRetriedWhileLocked", "a.txt", "bad", "lock,serve,fin,lock,serve,use", L | F, 2, 0, 1, "", 0},
    {"FailedThenRelockRetries", "a.txt", "bad", "lock,serve,unlock,lock,serve", L | F, 1, 0, 2, "", 0},
    {"FullUnlockOfAFailedHandleClearsIt", "a.txt", "bad", "lock,serve,unlock", 0, 0, 0, 1, "", 0},
    {"NameWithoutExtensionFails", "noext", "v1", "lock,serve", L | F, 1, 0, 0, "", 0},
    {"MissingFileFails", "missing.txt", nullptr, "lock,serve", L | F, 1, 0, 0, "", 0},
    {"FailedFinalisationFails", "a.txt", "unfinishable", "lock,serve,fin", L | F, 1, 0, 1, "", 0},
    {"ReloadTakesTheNewData", "a.txt", "v1", "lock,serve,fin,edit,reload,serve,fin", L, 1, 0, 2, "v2", 1},
    {"ReloadPendingShowsBothFlags", "a.txt", "v1", "lock,serve,fin,reload", L | U | R, 1, 1, 1, "v1", 1},
    {"ReloadOfAnUnlockedHandleOnlyUnloads", "a.txt", "v1", "lock,serve,fin,unlock,lock,unlock,reload,fin", 0, 0, 0, 1,
     "", 0},
    // The new data is refused while the old is in use; the handle keeps the old data and is left
    // with nothing pending, so it neither loses it later nor waits for a load that never comes.
    {"ReloadWhileInUseKeepsThePreviousData", "a.txt", "v1", "lock,serve,fin,use,edit,reload,serve,fin,unuse,fin", L,
     1, 0, 2, "v1", 1},
    {"ReloadWhileInUseThenUnlockUnloads", "a.txt", "v1",
     "lock,serve,fin,use,edit,reload,serve,fin,unuse,unlock,fin", 0, 0, 0, 2, "", 0},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StateRow; without it a failure would print the row as raw bytes.
void PrintTo(const StateRow& row, std::ostream* out) { *out << row.label << " (" << row.script << ")"; }

class HandleState : public ResourceCoreTest, public testing::WithParamInterface<StateRow> {};

TEST_P(HandleState, ScriptEndsInState) {
  const StateRow& row = GetParam();
  if (row.contents != nullptr) folder.WriteFile(row.name, row.contents);
  std::string upper = row.name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  ResourceHandleRef observer;  // keeps the handle (not its data) alive across full unlocks
  ASSERT_TRUE(GetResourceHandle(row.name, observer));
  ResourceHandle* handle = observer.Get();
  // Counts successful AcquireData calls only, because a null answer takes no use that would have
  // to be given back.
  int uses = 0;

  std::stringstream script(row.script);
  for (std::string op; std::getline(script, op, ',');) {
    SCOPED_TRACE(op);
    if (op == "lock") {
      EXPECT_EQ(Lock(row.name), handle);
    } else if (op == "LOCK") {
      EXPECT_EQ(Lock(upper.c_str()), handle);
    } else if (op == "unlock") {
      // Goes through the fixture, which strikes the lock off its list first, so that TearDown does
      // not give it back a second time.
      Unlock(handle);
    } else if (op == "serve") {
      Serve();
    } else if (op == "fin") {
      Finalise();
    } else if (op == "use") {
      if (handle->AcquireData() != nullptr) ++uses;
    } else if (op == "unuse") {
      handle->ReleaseData();
      --uses;
    } else if (op == "reload") {
      // Called on the handle itself, so a script can also reload without a lock; then no load is
      // queued and the next pass just unloads.
      handle->Reload();
    } else if (op == "edit") {
      folder.WriteFile(row.name, "v2");
    } else {
      FAIL() << "unknown step " << op;
    }
  }

  EXPECT_EQ(handle->GetFlags(), row.flags);
  EXPECT_EQ(handle->GetLockCount(), row.locks);
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), row.pending);
  EXPECT_EQ(text->loads.load(), row.loads);
  EXPECT_EQ(AttachedText(handle), row.attached);
  EXPECT_EQ(handle->GetDataSize(), std::string(row.attached).size());
  EXPECT_EQ(text->live.load(), row.live);
  while (uses-- > 0) handle->ReleaseData();
}

// GoogleTest needs these names to be unique and free of spaces and punctuation, which binds the
// label of a new row.
INSTANTIATE_TEST_SUITE_P(Rows, HandleState, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<StateRow>& info) { return std::string(info.param.label); });

TEST_F(ResourceCoreTest, DuplicateTypeRegistrationIsRefusedAndTheFirstStays) {
  auto* second = new FakeTextType;
  // Set to a queue other than the one passed to Add, so that a refused Add which still wrote to
  // the type would show below.
  second->SetFinalizeQueue(kFinalizeQueueRender);
  EXPECT_FALSE(GetResourceTypeRegistry().Add("TXT", second, kFinalizeQueueMain));
  EXPECT_EQ(second->GetRefCount(), 1);                        // the registry took nothing
  EXPECT_EQ(second->GetFinalizeQueue(), kFinalizeQueueRender);  // and changed nothing
  ResourceTypeRef found;
  ASSERT_TRUE(GetResourceTypeRegistry().FindForName("dir.v2\\a.txt", found));
  EXPECT_EQ(found.Get(), text);
  second->Release();
}

TEST_F(ResourceCoreTest, TypeLookupUsesTheLastComponentsExtension) {
  ResourceTypeRef found;
  EXPECT_FALSE(GetResourceTypeRegistry().FindForName("dir.txt\\noext", found));
  EXPECT_FALSE(GetResourceTypeRegistry().FindForName(nullptr, found));
  EXPECT_TRUE(GetResourceTypeRegistry().FindForName("DIR\\A.TxT", found));
}

// The count of 1 after creation is the reference in created alone, so the table itself adds none;
// byName and byKey bring it to 3.
TEST_F(ResourceCoreTest, LookupsNeverCreateAndAllShareOneHandle) {
  ResourceHandleRef missing;
  EXPECT_FALSE(FindResourceHandleByName("a.txt", missing));
  ResourceHandleRef created, byName, byKey;
  ASSERT_TRUE(GetResourceHandle("Sub\\A.txt", created));
  EXPECT_EQ(created->GetRefCount(), 1);
  ASSERT_TRUE(FindResourceHandleByName("sub\\a.TXT", byName));
  ASSERT_TRUE(FindResourceHandleByKey(created->GetNameHash(), byKey));
  EXPECT_EQ(byName.Get(), created.Get());
  EXPECT_EQ(byKey.Get(), created.Get());
  EXPECT_EQ(created->GetRefCount(), 3);
  EXPECT_EQ(CountResourceHandles(), 1u);
  ResourceHandleRef none;
  EXPECT_FALSE(GetResourceHandle(nullptr, none));
}

// With no lock and no use to give back, both calls must be ignored: a surplus Unlock that dropped
// a reference would take the one the test holds.
TEST_F(ResourceCoreTest, UnlockWithoutALockChangesNothing) {
  ResourceHandleRef handle;
  ASSERT_TRUE(GetResourceHandle("a.txt", handle));
  handle->Unlock();
  handle->ReleaseData();
  EXPECT_EQ(handle->GetRefCount(), 1);
  EXPECT_EQ(handle->GetFlags(), 0);
}

// The item stands for a lock that is not on the fixture's list, so the test has to call Release
// itself or TearDown would find a handle left over.
TEST_F(ResourceCoreTest, DefaultLoaderLocksAndGivesBackItsItem) {
  folder.WriteFile("a.txt", "v1");
  IResourceLoader* loader = GetDefaultResourceLoader();
  void* item = loader->Load("a.txt");
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(loader->IsReady(item));
  Serve();
  Finalise();
  EXPECT_TRUE(loader->IsLoaded(item));
  uint32_t size = 0;
  EXPECT_TRUE(loader->GetSize(item, &size));
  EXPECT_EQ(size, 2u);
  loader->Release(item);
  Finalise();  // the unload pass lets the handle go
}

// Works on a registry of its own, leaving the shared one untouched. Extensions match without
// regard to case, and a dot in a folder name does not count, so nothing is found for
// dir.anim\noext.
TEST_F(ResourceCoreTest, LoaderRegistryKeepsTheFirstAndFindsMembersByExtension) {
  CResourceLoaderRegistry registry;
  IResourceLoader* generic = GetDefaultResourceLoader();
  EXPECT_TRUE(registry.Add("anim", generic));
  EXPECT_FALSE(registry.Add("ANIM", generic));
  EXPECT_FALSE(registry.Add("mdl", nullptr));
  EXPECT_EQ(registry.Find(LoaderExtensionOf("chars\\hero.Anim")), generic);
  EXPECT_STREQ(LoaderExtensionOf("dir.anim\\noext"), "");
  EXPECT_STREQ(LoaderExtensionOf("noext"), "");
  EXPECT_EQ(registry.Find(LoaderExtensionOf("dir.anim\\noext")), nullptr);
  EXPECT_TRUE(registry.Remove("anim"));
  EXPECT_FALSE(registry.Remove("anim"));
  EXPECT_EQ(registry.Find("anim"), nullptr);
}

}  // namespace
}  // namespace qv::test
