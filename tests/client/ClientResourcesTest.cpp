// The client's resource service over the real resource core.
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engineanim/AnixResourceType.h"
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/client/ClientResources.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/server/ServerResourceTypes.h"
#include "engine/server/ServerVars.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/anim/AnimationWriter.h"
#include "tools/anix/AnixWriter.h"
#include "tools/worldgeo/WorldPhysicsWriter.h"

namespace qv::test {
namespace {

// Pairs a CClientResources with the resource set-up of the base. The tests take a file through its
// stages by hand with the base's Lock, Serve and Finalise, so the states between asking for a file
// and having it loaded can be checked.
class ClientResources : public ResourceCoreTest {
 protected:
  // The finalise budget is reached through a free function and not held by the fixture, so a value
  // set in one test would carry over into the next. It goes back to 3 before the base tears down
  // its own part.
  void TearDown() override {
    MaxFinalizeTimeVar().Set(3.0f);
    ResourceCoreTest::TearDown();
  }
  CClientResources resources;
};

TEST_F(ClientResources, LoadersAndTheLoaderThreadComeWithRegistration) {
  resources.RegisterLoaders();
  CResourceLoaderRegistry& loaders = GetResourceLoaderRegistry();
  // The extension is streamed into the message because the same check runs three times, and a
  // failure would not say which one it was.
  for (const char* extension : {"anim", "objres", "anix"}) {
    EXPECT_EQ(loaders.Find(extension), GetDefaultResourceLoader()) << extension;
  }
  EXPECT_TRUE(GetResourceMgr().IsLoaderRunning());
  // Takes the "objres" entry away but leaves "anim" registered, as the two checks below show.
  resources.RemoveLoaders();
  EXPECT_EQ(loaders.Find("objres"), nullptr);
  EXPECT_EQ(loaders.Find("anim"), GetDefaultResourceLoader());
  resources.Shutdown();
  EXPECT_FALSE(GetResourceMgr().IsLoaderRunning());
  // The registry is not part of the fixture and still holds these two, so they are taken out by
  // hand; a later test would otherwise find them already registered.
  loaders.Remove("anim");
  loaders.Remove("anix");
}

TEST_F(ClientResources, FrameFinalisesWithinTheConsoleBudget) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    folder.WriteFile(name, "v1");
    Lock(name);
  }
  Serve();
  // A budget of 0 does not stop the work: the call still finalises one entry, so one of the three
  // served files becomes loaded and two stay pending. With -1 the next call takes both of those.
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
  // The file is neither written nor served here, so there is no data to give. Asking for it still
  // leaves an automatic lock behind, which is the 1 counted next.
  EXPECT_EQ(handle->AcquireData(), nullptr);
  EXPECT_EQ(GetResourceMgr().CountAutoLocked(), 1u);
  // Requests are turned off before the purge, so new ones do not bring back the automatic locks
  // the purge gives up. Afterwards the handle's flags are 0 again.
  resources.StopAcceptingRequests();
  EXPECT_FALSE(GetResourceMgr().IsAcceptingRequests());
  resources.PurgeUnused();
  EXPECT_EQ(GetResourceMgr().CountAutoLocked(), 0u);
  EXPECT_EQ(handle->GetFlags(), 0);
}

// Animation files are resources from start-up on: the type is registered, the animation engine has
// the loader its sets reach their data through, and a file asked for twice loads once into one set.
TEST_F(ClientResources, AnimationFilesLoadFromStartUpIntoOneSetHowEverOftenAskedFor) {
  resources.RegisterResourceTypes();
  EXPECT_TRUE(IsResourceTypeRegistered(kAnimResourceTypeName));
  IAnimationEngine* engine = GetAnimationEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_FALSE(engine->HasNoLoader());

  std::string why;
  const tools::AnimationFileBytes file = tools::WriteAnimationFile(tools::SampleAnimationFile(), &why);
  ASSERT_FALSE(file.file.empty()) << why;
  // The string is built from an iterator pair because the file is binary: built from a character
  // pointer it would end at the first zero byte.
  folder.WriteFile("figure.anim", std::string(file.file.begin(), file.file.end()));
  GetResourceMgr().SetAcceptRequests(true);
  ResourceHandle* first = Lock("figure.anim");
  // Gives the same handle but counts as a lock of its own, hence the two Unlock calls at the end.
  ResourceHandle* second = Lock("figure.anim");
  EXPECT_EQ(first, second) << "one handle for one name";
  // Taken before the load because the check is for growth by one. A second set made for the second
  // request would show as two.
  const uint32_t sets = engine->GetSetCount();
  Serve();
  Finalise();
  ASSERT_TRUE(first->IsLoaded());
  EXPECT_EQ(engine->GetSetCount(), sets + 1);
  const AnimationSet* set = engine->GetAnimationSet(ComputeNameHash("figure.anim"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->VisibleAnimations().Count(), file.facts.animationCount);
  Unlock(second);
  Unlock(first);
  resources.UnregisterResourceTypes();
  EXPECT_FALSE(IsResourceTypeRegistered(kAnimResourceTypeName));
}

// Property-track data is a resource from start-up on: a finished "anix" file is the data of its
// data set in the engine animation interface, and its listeners hear of it.
TEST_F(ClientResources, PropertyTrackFilesReachTheEngineAnimationInterface) {
  resources.RegisterResourceTypes();
  EXPECT_TRUE(IsResourceTypeRegistered(kAnixResourceTypeName));
  IEngineAnimation* animation = GetEngineAnimation();
  ASSERT_NE(animation, nullptr);
  struct Listener final : IAnimationDataListener {
    void OnDataArrived(uint32_t) override { ++arrived; }
    void OnDataGoingAway(uint32_t) override {}
    int arrived = 0;
  } listener;
  const tools::AnixFileDesc desc = tools::SampleAnixFile();
  // The listener joins while the data set is still absent, so the load that follows reaches it as
  // exactly one arrival.
  EXPECT_EQ(animation->AddDataListener(desc.dataSetId, &listener), 0);
  EXPECT_EQ(animation->IsDataMissing(desc.dataSetId), 1);
  std::string why;
  const std::vector<uint8_t> bytes = tools::WriteAnixFile(desc, &why);
  ASSERT_FALSE(bytes.empty()) << why;
  folder.WriteFile("sample.anix", std::string(bytes.begin(), bytes.end()));
  GetResourceMgr().SetAcceptRequests(true);
  ResourceHandle* handle = Lock("sample.anix");
  Serve();
  Finalise();
  ASSERT_TRUE(handle->IsLoaded());
  EXPECT_EQ(handle->GetDataSize(), bytes.size());
  EXPECT_EQ(animation->IsDataMissing(desc.dataSetId), 0);
  EXPECT_EQ(listener.arrived, 1);
  // The listener lives on this function's stack, so it has to leave the interface's list before
  // the function returns. It leaves before the unlock too, so it takes no part in the unload.
  EXPECT_EQ(animation->RemoveDataListener(desc.dataSetId, &listener), 0);
  Unlock(handle);
  resources.UnregisterResourceTypes();
  EXPECT_FALSE(IsResourceTypeRegistered(kAnixResourceTypeName));
}

// World collision data loaded under the client's types numbers its element names in the
// renderer's table, so a world model and the render instance of the same name and value share
// one index.
TEST_F(ClientResources, WorldCollisionNamesTakeTheirRenderIndicesFromTheRendererTable) {
  resources.RegisterResourceTypes();
  const uint32_t lantern = ComputeNameHash("crt_lantern", 0);
  // The name with value 500 takes index 0, so the file's element, which has the same name but
  // value 7, must get index 1. A world that numbered names in a table of its own would start at 0
  // and fail the check below.
  ASSERT_EQ(GetNamedInstanceTable().Register(lantern, 500), 0) << "numbered by the render side first";

  tools::WorldPhysicsDesc desc;
  tools::WorldModelDesc model;
  model.name = "crt_lantern";
  model.polygons = tools::BoxPolygons({0, 0, 0}, {1, 1, 1});
  model.shape = tools::BoxShape({0.5f, 0.5f, 0.5f});
  model.editElement = [](tools::ElementRecord& record) {
    record.name = "crt_lantern";
    record.nameValue = 7;
  };
  desc.models.push_back(model);
  const std::vector<uint8_t> bytes = tools::WriteWorldPhysicsObjRes(desc);
  folder.WriteFile("lanterns.objres", std::string(bytes.begin(), bytes.end()));
  GetResourceMgr().SetAcceptRequests(true);
  ResourceHandle* handle = Lock("lanterns.objres");
  Serve();
  Finalise();
  ASSERT_TRUE(handle->IsLoaded());
  resources.UpdateObjectResources();  // publishes the object resource, finalising its parts
  const CWorldPhysicsData* data = FindWorldPhysicsData(ComputeNameHash("lanterns.objres", 0));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetElement(0)->renderIndex, 1);
  // Registering the same pair again gives back its existing index instead of adding an entry,
  // which shows that the element and the renderer share it.
  EXPECT_EQ(GetNamedInstanceTable().Register(lantern, 7), 1);
  Unlock(handle);
  Finalise();  // the unload
  resources.FreeUnusedObjectResources();
  resources.UnregisterResourceTypes();
}

}  // namespace
}  // namespace qv::test
