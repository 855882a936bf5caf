// The client's resource service over the real resource core.
#include "engine/client/ClientResources.h"
#include "engine/server/ServerVars.h"
#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

class ClientResources : public ResourceCoreTest {
 protected:
  void TearDown() override {
    MaxFinalizeTimeVar().Set(3.0f);
    ResourceCoreTest::TearDown();
  }
  CClientResources resources;
};

TEST_F(ClientResources, LoadersAndTheLoaderThreadComeWithRegistration) {
  resources.RegisterLoaders();
  CResourceLoaderRegistry& loaders = GetResourceLoaderRegistry();
  for (const char* extension : {"anim", "objres", "anix"}) {
    EXPECT_EQ(loaders.Find(extension), GetDefaultResourceLoader()) << extension;
  }
  EXPECT_TRUE(GetResourceMgr().IsLoaderRunning());
  resources.RemoveLoaders();
  EXPECT_EQ(loaders.Find("objres"), nullptr);
  EXPECT_EQ(loaders.Find("anim"), GetDefaultResourceLoader());
  resources.Shutdown();
  EXPECT_FALSE(GetResourceMgr().IsLoaderRunning());
  loaders.Remove("anim");
  loaders.Remove("anix");
}

TEST_F(ClientResources, FrameFinalisesWithinTheConsoleBudget) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    folder.WriteFile(name, "v1");
    Lock(name);
  }
  Serve();
  MaxFinalizeTimeVar().Set(0.0f);  // one entry per frame
  resources.FinalizePending();
  int loaded = 0;
  for (ResourceHandle* handle : locks) loaded += handle->IsLoaded() ? 1 : 0;
  EXPECT_EQ(loaded, 1);
  MaxFinalizeTimeVar().Set(-1.0f);  // no limit
  resources.FinalizePending();
  for (ResourceHandle* handle : locks) EXPECT_TRUE(handle->IsLoaded());
}

TEST_F(ClientResources, TerminationStepsGiveBackAutomaticLocks) {
  GetResourceMgr().SetAcceptRequests(true);
  ResourceHandleRef handle;
  ASSERT_TRUE(GetResourceHandle("a.txt", handle));
  EXPECT_EQ(handle->AcquireData(), nullptr);
  EXPECT_EQ(GetResourceMgr().CountAutoLocked(), 1u);
  resources.StopAcceptingRequests();
  EXPECT_FALSE(GetResourceMgr().IsAcceptingRequests());
  resources.PurgeUnused();
  EXPECT_EQ(GetResourceMgr().CountAutoLocked(), 0u);
  EXPECT_EQ(handle->GetFlags(), 0);
}

}  // namespace
}  // namespace qv::test
