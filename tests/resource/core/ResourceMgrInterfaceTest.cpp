// "IResourceMgr.Default" through the interface registry.

#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

// Drives the manager through its registered interface, on the core fixture's folder, fake text
// type and single thread. A request made here waits until Serve runs the loader, and its data is
// attached only by FinalizeAll, so the tests call them in that order. The manager and the
// registries are shared between tests, so a test has to undo what it registers or sets.
// CountedObject only counts references and never deletes itself, which lets it live on the stack.
class CountedObject final : public IRefCounted {
 public:
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  int refs = 1;
};

class InterfaceTest : public ResourceCoreTest {
 protected:
  TInterfaceHolder<IResourceMgr> manager{kResourceMgrInterfaceName};
};

TEST_F(InterfaceTest, RegisteredUnderItsName) {
  ASSERT_TRUE(manager);
  EXPECT_STREQ(manager->GetClassName(), "CZTResourceMgr");
}

// One type object is registered under two extensions. For kept a loader is already present and
// stays, while fresh gets the default one.
TEST_F(InterfaceTest, RegisteringATypeKeepsALoaderThatIsAlreadyThere) {
  struct OwnLoader final : IResourceLoader {
    void* Load(const char*) override { return nullptr; }
    void Release(void*) override {}
    bool IsLoaded(void*) override { return false; }
    bool GetSize(void*, uint32_t*) override { return false; }
  } own;
  CResourceLoaderRegistry& loaders = GetResourceLoaderRegistry();
  ASSERT_TRUE(loaders.Add("kept", &own));
  auto* type = new FakeTextType;
  EXPECT_TRUE(manager->RegisterResourceType("kept", type));
  EXPECT_EQ(loaders.Find("kept"), &own);
  EXPECT_FALSE(manager->RegisterResourceType("kept", type));  // the type is refused the second time
  EXPECT_TRUE(manager->RegisterResourceType("fresh", type));
  EXPECT_EQ(loaders.Find("fresh"), GetDefaultResourceLoader());
  ResourceTypeRef found;
  ASSERT_TRUE(GetResourceTypeRegistry().FindForName("x.kept", found));
  EXPECT_EQ(found->GetFinalizeQueue(), kFinalizeQueueMain);
  found.Reset();
  EXPECT_TRUE(manager->UnregisterResourceType("kept"));
  EXPECT_FALSE(manager->UnregisterResourceType("kept"));
  EXPECT_TRUE(manager->UnregisterResourceType("fresh"));
  // own lives on the stack, so its pointer must not stay in the shared registry after the test
  // returns.
  loaders.Remove("kept");
  loaders.Remove("fresh");
  type->Release();
}

struct ReloadRow {
  const char* extension;
  // An empty or null prefix does not restrict the names; otherwise a name must start with it,
  // ignoring case.
  const char* prefix;
  bool reloads;
};

void PrintTo(const ReloadRow& row, std::ostream* out) {
  *out << "(" << row.extension << ", " << (row.prefix != nullptr ? row.prefix : "null") << ")";
}

class ReloadResources : public InterfaceTest, public testing::WithParamInterface<ReloadRow> {};

TEST_P(ReloadResources, ReloadsOnlyMatchingNamesAndNeverAnimations) {
  // Lets hero.anim load like a text, so its absence from the count comes from ReloadResources and
  // not from a missing type.
  ASSERT_TRUE(GetResourceTypeRegistry().Add("anim", text, kFinalizeQueueMain));
  for (const char* name : {"Chars\\hero.anim", "Chars\\hero.txt"}) {
    folder.WriteFile(name, "v1");
    Lock(name);
  }
  Serve();
  Finalise();
  manager->ReloadResources(GetParam().extension, GetParam().prefix);
  int32_t pending = -1;
  EXPECT_EQ(manager->GetPendingCount(&pending), 0);
  EXPECT_EQ(pending, GetParam().reloads ? 1 : 0);
  EXPECT_EQ(manager->GetPendingCount(nullptr), kResourceResultBadArgument);
  EXPECT_TRUE(GetResourceTypeRegistry().Remove("anim"));
}

const ReloadRow kReloadRows[] = {
    {"ANIM", "", false},   {"gamedb", "", false},       {"TXT", "", true},
    {"txt", "chars\\", true}, {"txt", "Chars\\x", false}, {"txt", nullptr, true},
};
INSTANTIATE_TEST_SUITE_P(Rows, ReloadResources, testing::ValuesIn(kReloadRows));

TEST_F(InterfaceTest, LoadAndUnlockHandOutAndTakeBackOneLockAndReference) {
  folder.WriteFile("a.txt", "v1");
  ResourceHandle* handle = manager->LoadResource("a.txt");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetRefCount(), 3);  // the caller's, the lock's and the queued request's
  EXPECT_TRUE(manager->IsLoadRequested("A.TXT"));
  Serve();
  manager->FinalizeAll();
  EXPECT_FALSE(manager->IsLoadRequested("a.txt"));
  auto* data = static_cast<FakeText*>(manager->AcquireData(handle));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text, "v1");
  // GetResourceData adds no use of its own, so the single ReleaseData below is enough for the
  // unload to go through.
  EXPECT_EQ(manager->GetResourceData("a.txt"), data);
  manager->ReleaseData(handle);
  // Takes the pointer by reference and sets it to null, so the same variable cannot give the lock
  // back twice.
  manager->UnlockResource(handle);
  EXPECT_EQ(handle, nullptr);
  manager->UnlockResource(handle);  // null: nothing
  manager->FinalizeAll();
  EXPECT_EQ(CountResourceHandles(), 0u);
}

TEST_F(InterfaceTest, LoadFromStreamReplacesTheDataOnceTheNewDataIsThere) {
  folder.WriteFile("a.txt", "v1");
  ResourceHandle* handle = manager->LoadResource("a.txt");
  Serve();
  manager->FinalizeAll();
  static const char kBytes[] = "from stream";
  // The size leaves out the terminating zero of the literal. The call takes a second lock on the
  // same handle, hence the two unlocks at the end.
  ResourceHandle* again = manager->LoadResourceFromStream("a.txt", CreateMemoryStreamIn(kBytes, sizeof(kBytes) - 1));
  EXPECT_EQ(again, handle);
  Serve();
  manager->FinalizeAll();
  EXPECT_EQ(AttachedText(handle), "from stream");
  EXPECT_EQ(manager->LoadResourceFromStream("b.txt", nullptr), nullptr);
  manager->UnlockResource(again);
  manager->UnlockResource(handle);
}

TEST_F(InterfaceTest, GetResourceDataOfAnUnknownNameMakesAHandleAndAnswersNull) {
  EXPECT_EQ(manager->SetAcceptRequests(true), 0);
  EXPECT_EQ(manager->GetResourceData("new.txt"), nullptr);
  EXPECT_TRUE(manager->IsLoadRequested("new.txt"));  // the handle exists, locked for the caller
  int32_t pending = 0;
  manager->GetPendingCount(&pending);
  EXPECT_EQ(pending, 1);
  // Gives back the lock taken for the caller; that withdraws the queued request, and with both
  // gone the handle disappears without a finalisation pass.
  EXPECT_EQ(manager->UnlockQueued(), 0);
  EXPECT_FALSE(manager->IsLoadRequested("new.txt"));
  EXPECT_EQ(CountResourceHandles(), 0u);
  manager->SetAcceptRequests(false);
  EXPECT_EQ(manager->GetResourceData("other.txt"), nullptr);  // not accepting: nothing is kept
  EXPECT_EQ(CountResourceHandles(), 0u);
}

// The count of pinned goes from 1 to 2 when it is set, stays at 2 while clearing with another
// object is refused, and returns to 1 when other replaces it.
TEST_F(InterfaceTest, PinnedObjectIsKeptUntilClearedWithItself) {
  CountedObject pinned, other;
  EXPECT_EQ(manager->SetPinnedObject(nullptr), kResourceResultBadArgument);
  EXPECT_EQ(manager->SetPinnedObject(&pinned), 0);
  EXPECT_EQ(pinned.refs, 2);
  EXPECT_EQ(manager->ClearPinnedObject(&other), kResourceResultWrongObject);
  EXPECT_EQ(manager->ClearPinnedObject(nullptr), kResourceResultBadArgument);
  EXPECT_EQ(pinned.refs, 2);
  EXPECT_EQ(manager->SetPinnedObject(&other), 0);  // replaces
  EXPECT_EQ(pinned.refs, 1);
  EXPECT_EQ(manager->ClearPinnedObject(&other), 0);
  EXPECT_EQ(other.refs, 1);
}

TEST_F(InterfaceTest, ResolveNameCopiesTruncatedOrAsksTheRedirect) {
  // Six bytes hold five characters and the terminator, so models\hero.mdl is cut to model.
  char buffer[6];
  EXPECT_EQ(manager->ResolveName("models\\hero.mdl", buffer, sizeof(buffer)), 0);
  EXPECT_STREQ(buffer, "model");
  manager->SetNameRedirect([](const char*, char* destination, size_t size) {
    StrCopy(destination, "other", size);
    return 7;
  });
  EXPECT_EQ(manager->ResolveName("models\\hero.mdl", buffer, sizeof(buffer)), 7);
  EXPECT_STREQ(buffer, "other");
  // Put back because the manager is shared with the tests that follow.
  manager->SetNameRedirect(nullptr);
}

TEST_F(InterfaceTest, BundleOperationsAnswerAsForNoBundle) {
  EXPECT_EQ(manager->OpenBundle("level.bndl"), nullptr);
  EXPECT_EQ(manager->CloseBundle(nullptr), kResourceResultBadArgument);
  EXPECT_EQ(manager->GetBundleStatus(nullptr), 0);
  // Starting from 9 shows that the outputs are set to 0 even though the call is refused.
  uint32_t members = 9, loaded = 9, bytes = 9;
  EXPECT_EQ(manager->GetBundleContents(nullptr, &members, &loaded, &bytes), kResourceResultBadArgument);
  EXPECT_EQ(members + loaded + bytes, 0u);
  EXPECT_STREQ(manager->GetBundleName(nullptr), "");
  EXPECT_STREQ(manager->GetBundlePath(nullptr), "");
  EXPECT_EQ(manager->GetBundleItemCount(nullptr), 0u);
  EXPECT_STREQ(manager->GetBundleItemName(nullptr, 0xFFFFFFFFu), "");
  EXPECT_EQ(manager->GetBundleItemSize(nullptr, 0xFFFFFFFFu), 0u);
}

}  // namespace
}  // namespace qv::test
