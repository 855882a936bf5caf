/*
 * Checks how the object manager creates, names, updates and removes objects, and how it releases
 * worlds and binds them to resources. A created object enters its world's list at the active end;
 * a queued deletion marks it, and the flush later passes it to the side, whose fake records the
 * call and normally frees the object through the manager. A world that still holds objects
 * outlasts its release and goes once it is empty. The update pass walks each list from the active
 * end, counts down timers and calls handlers, which may change the list under it. Several tests
 * end with cleanup in a fixed order: instance, object, world, then resource or manager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/string/NameHash.h"
#include "engine/core/timer/Timer.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/side/ObjectListener.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/world/manager/WorldFakes.h"

namespace qv::test {
namespace {

class ObjectMgrTest : public ::testing::Test, public ManagerFixtureBase {};

// A timer whose frame lasts `ms`, released by the owner.
struct FrameTimer {
  // Create hands over a reference that the destructor gives back, so this struct must not be
  // copied: two copies would release one timer twice.
  explicit FrameTimer(double ms) : timer(CEngineTimer::Create()) { timer->Update(ms); }
  ~FrameTimer() { timer->Release(); }
  void Step(double ms) { timer->Update(ms); }
  CEngineTimer* timer;
};

TEST_F(ObjectMgrTest, CreateObjectBuildsEachKindAtTheActiveEndAndNamesIt) {
  CWorld* world = MakeWorld();
  CEngineObject* plain = Make(world, "Crate");
  CEngineObject* model = Make(world, nullptr, true, kObjectKindModelInstance);
  // The third argument says whether the object is local; false makes it replicated, which decides
  // the name table it is entered in.
  CEngineObject* replicated = Make(world, "Remote", false, kObjectKindWorldModel);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(replicated, nullptr);

  EXPECT_EQ(plain->GetKind(), kObjectKindPlain);
  EXPECT_EQ(model->GetKind(), kObjectKindModelInstance);
  EXPECT_EQ(replicated->GetKind(), kObjectKindWorldModel);
  // Newest first from the active end.
  EXPECT_EQ(world->FirstObject(), replicated);
  EXPECT_EQ(world->NextObject(replicated), model);
  EXPECT_EQ(world->NextObject(model), plain);
  EXPECT_EQ(plain->GetWorld(), world);
  EXPECT_EQ(plain->GetOwner(), &side);

  // A copied name is owned; a local object goes to table 0, a replicated one to table 1.
  EXPECT_TRUE(plain->HasState(kObjectStateOwnsName));
  EXPECT_FALSE(plain->HasState(kObjectStateReplicated));
  EXPECT_EQ(plain->nameHash, ComputeNameHash("Crate", 0));
  // The object is found under a different case, while the stored name keeps its spelling.
  EXPECT_EQ(world->FindObjectByName("crate", kNameTableOwn), plain);
  EXPECT_TRUE(replicated->HasState(kObjectStateReplicated));
  // The two name tables are separate, so a replicated object does not turn up among the world's
  // own names.
  EXPECT_EQ(world->FindObjectByName("Remote", kNameTableOwn), nullptr);
  EXPECT_EQ(world->FindObjectByName("Remote", kNameTableReplicated), replicated);
  // An unnamed object is in no table.
  EXPECT_EQ(model->name, nullptr);
  EXPECT_FALSE(model->ListNode<NameTableTag>::IsLinked());
}

// A side whose quadtree is real, for the objects that ask for it at creation.
class TreeSide : public FakeSide {
 public:
  // The tree is built in the constructor because objects ask for it while they are being created.
  TreeSide() { tree.Build(50000.0f, 6); }
  CQuadTree* GetQuadTree() override { return &tree; }
  CQuadTree tree;
};

TEST_F(ObjectMgrTest, ObjectCreatedWithTreeFlagsIsFoundByAnAreaQuery) {
  TreeSide treeSide;
  // This side is made by the test, so its manager pointer is set by hand, as in the exhausted pool
  // test.
  treeSide.manager = &manager;
  CWorld* world = MakeWorld();
  struct Case {
    uint32_t flags;
    bool inTree;
  } cases[] = {{0x10, true}, {0x20, true}, {0x10 | 0x40, false}, {0x1, false}};
  for (const Case& c : cases) {
    ObjectCreateParams params;
    params.world = world;
    params.engineFlags = c.flags;
    // The point lies in the middle of the box queried below, which extends 10 to each side of it.
    params.position = Vec3{1000.0f, 0.0f, 2000.0f};
    CEngineObject* object = manager.CreateObject(&treeSide, params, kObjectKindPlain, true);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->IsInTree(), c.inTree) << std::hex << c.flags;
    int found = 0;
    // The callback is a plain function without captures, so the counter travels through the user
    // pointer.
    treeSide.tree.QueryBox(
        Vec3{990.0f, -10.0f, 1990.0f}, Vec3{1010.0f, 10.0f, 2010.0f},
        [](CEngineObject*, void* count) { ++*static_cast<int*>(count); }, &found);
    EXPECT_EQ(found, c.inTree ? 1 : 0) << std::hex << c.flags;
    // Each case uses the same position, so an object left in the tree would be counted in the next
    // one. The call is made for objects that never entered the tree as well.
    treeSide.tree.Remove(object);
    manager.FreeObject(object);
  }
}

TEST_F(ObjectMgrTest, CreateObjectKeepsItsOwnCopyOfAGivenName) {
  CWorld* world = MakeWorld();
  // The creator's string (another side's object name, say) goes away before the object does.
  auto given = std::make_unique<std::string>("Given");
  ObjectCreateParams params;
  params.world = world;
  // Both name sources are filled: the objectName pointer takes precedence over the name field that
  // holds "Ignored".
  params.objectName = given->c_str();
  StrCopyName(params, "Ignored");
  CEngineObject* object = manager.CreateObject(&side, params, kObjectKindPlain, true);
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object->name, given->c_str());
  EXPECT_TRUE(object->HasState(kObjectStateOwnsName));
  // The creator's string is destroyed before the name is looked up and read, so a stored pointer
  // to it would now dangle.
  given.reset();
  EXPECT_EQ(world->FindObjectByName("GIVEN", kNameTableOwn), object);
  EXPECT_STREQ(object->name, "Given");

  // A 32-character name field without a terminator is copied whole and terminated.
  ObjectCreateParams full;
  full.world = world;
  // With objectName unset the name comes from this field. It has no terminator, so the copy must
  // stop at the field's size and add one.
  std::memset(full.name, 'x', sizeof(full.name));
  CEngineObject* long_named = manager.CreateObject(&side, full, kObjectKindPlain, true);
  ASSERT_NE(long_named, nullptr);
  EXPECT_EQ(std::strlen(long_named->name), kCreateNameSize);

  // Short names and long ones live in different places; both are the object's own and go with it.
  for (const size_t length : {size_t{1}, size_t{62}, size_t{63}, size_t{200}}) {
    // Lengths 62 and 63 take 63 and 64 bytes with the terminator; the neighbours are tried because
    // the choice of storage depends on length.
    SCOPED_TRACE(length);
    auto text = std::make_unique<std::string>(length, 'n');
    ObjectCreateParams named;
    named.world = world;
    named.objectName = text->c_str();
    CEngineObject* object = manager.CreateObject(&side, named, kObjectKindPlain, true);
    ASSERT_NE(object, nullptr);
    // The expected text is copied first, since the original is destroyed on the next line to
    // expose a name that was merely borrowed.
    const std::string expected = *text;
    text.reset();
    EXPECT_EQ(object->name, expected);
    EXPECT_EQ(world->FindObjectByName(expected.c_str(), kNameTableOwn), object);
    manager.FreeObject(object);  // under ASan a name given back to the wrong place is caught here
  }
}

TEST_F(ObjectMgrTest, CreateObjectRefusesUnknownKindsAndMissingWorlds) {
  CWorld* world = MakeWorld();
  ObjectCreateParams params;
  params.world = world;
  // The kinds in use are plain, model instance and world model; 3 is none of them.
  EXPECT_EQ(manager.CreateObject(&side, params, 3, true), nullptr);
  params.world = nullptr;
  EXPECT_EQ(manager.CreateObject(&side, params, kObjectKindPlain, true), nullptr);
  // Neither refusal may leave a half made object behind in the world.
  EXPECT_TRUE(world->IsObjectListEmpty());
}

// Objects of one kind come from a pool with room for two here, so the third request fails. The
// failure must come before any linking, because the list and the name table are expected to look
// as they did after the second.
TEST(ObjectMgrPoolTest, ExhaustedPoolAnswersNullAndChangesNothing) {
  DryPoolMemory memory(2);
  FakeSide side;
  std::unique_ptr<CObjectMgr> manager;
  {
    // The override is needed just while the manager is constructed, which is when its pools take
    // hold of the memory they will draw on.
    ScopedEngineMemoryOverride override(&memory);
    manager = std::make_unique<CObjectMgr>(kSideClient, &side);
  }
  side.manager = manager.get();
  CWorld* world = manager->CreateWorld(1, 0);
  ObjectCreateParams params;
  params.world = world;
  ManagerFixtureBase::StrCopyName(params, "Named");
  CEngineObject* a = manager->CreateObject(&side, params, kObjectKindPlain, true);
  CEngineObject* b = manager->CreateObject(&side, params, kObjectKindPlain, true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(manager->CreateObject(&side, params, kObjectKindPlain, true), nullptr);
  EXPECT_EQ(world->FirstObject(), b);
  // Two steps from the newest object reach the end, so the failed request linked nothing.
  EXPECT_EQ(world->NextObject(world->NextObject(b)), nullptr);
  // Both objects bear the same name and the lookup gives the newer one.
  EXPECT_EQ(world->FindObjectByName("named", kNameTableOwn), b);
  // The other kinds have pools of their own.
  EXPECT_NE(manager->CreateObject(&side, params, kObjectKindModelInstance, true), nullptr);

  while (CEngineObject* object = world->FirstObject()) manager->FreeObject(object);
  // The objects have been freed above, so the world is empty when it goes, and the manager with
  // its pools goes last.
  delete world;
  manager.reset();
}

TEST_F(ObjectMgrTest, DeletingTwiceQueuesOnceAndRemovesOnce) {
  CWorld* world = MakeWorld();
  CEngineObject* object = Make(world, "Twice");
  manager.QueueObjectDelete(object);
  manager.QueueObjectDelete(object);
  // A null request is ignored and does not add to the count of pending deletions.
  manager.QueueObjectDelete(nullptr);
  EXPECT_EQ(manager.GetPendingDeleteCount(), 1u);
  // Queued: not live, but still in its world and findable until the flush.
  EXPECT_TRUE(object->HasState(kObjectStateQueued));
  EXPECT_FALSE(object->HasState(kObjectStateLive));
  EXPECT_EQ(world->FindObjectByName("twice", kNameTableOwn), object);

  // The flush hands the object to the side, which frees it; that takes it out of both the list and
  // the name table.
  manager.FlushDeletes();
  EXPECT_EQ(side.removed.size(), 1u);
  EXPECT_TRUE(world->IsObjectListEmpty());
  EXPECT_EQ(world->FindObjectByName("twice", kNameTableOwn), nullptr);
  EXPECT_EQ(manager.GetPendingDeleteCount(), 0u);
}

TEST_F(ObjectMgrTest, RemovalHandlerThatDeletesTheSameObjectAgainIsHarmless) {
  CWorld* world = MakeWorld();
  CEngineObject* object = Make(world);
  int handlerCalls = 0;
  // The handler runs in the middle of the removal, when the object has left the queue but still
  // exists. The being removed state is what allows the repeated request to be recognised and
  // dropped; a new node would outlive the object.
  side.onRemove = [&](CEngineObject* removing) {
    ++handlerCalls;
    EXPECT_TRUE(removing->HasState(kObjectStateBeingRemoved));
    // Game code asking to delete the object it is being told about.
    manager.QueueObjectDelete(removing);
  };
  manager.QueueObjectDelete(object);
  manager.FlushDeletes();  // under ASan a node left for the freed object would be a use after free
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(manager.GetPendingDeleteCount(), 0u);
  EXPECT_TRUE(world->IsObjectListEmpty());
}

TEST_F(ObjectMgrTest, FlushRemovesOldestFirstInsideTheSideScopeIncludingLateRequests) {
  CWorld* world = MakeWorld();
  CEngineObject* a = Make(world);
  CEngineObject* b = Make(world);
  CEngineObject* late = Make(world);
  // The extra request arrives while the flush is running. It joins the end of the queue, so late
  // follows b and is still removed in this flush.
  side.onRemove = [&](CEngineObject* removing) {
    if (removing == a) manager.QueueObjectDelete(late);
  };
  // The server side is selected although the manager belongs to the client. The flush has to
  // switch to the client for the handlers and restore the server afterwards.
  SelectServerSide();
  manager.QueueObjectDelete(a);
  manager.QueueObjectDelete(b);
  manager.FlushDeletes();
  EXPECT_EQ(side.removed, (std::vector<CEngineObject*>{a, b, late}));
  EXPECT_EQ(side.sideDuringRemoval, (std::vector<int32_t>{kSideClient, kSideClient, kSideClient}));
  EXPECT_EQ(GetCurrentSide(), kSideServer);
  EXPECT_TRUE(world->IsObjectListEmpty());
}

TEST_F(ObjectMgrTest, FreeingAQueuedObjectDropsItsPendingDeletion) {
  CWorld* world = MakeWorld();
  CEngineObject* object = Make(world);
  CEngineObject* other = Make(world);
  manager.QueueObjectDelete(object);
  manager.QueueObjectDelete(other);
  // Freeing directly has to take out the pending node too, or the flush would hand the side an
  // object that no longer exists.
  manager.FreeObject(object);
  EXPECT_EQ(manager.GetPendingDeleteCount(), 1u);
  manager.FlushDeletes();
  EXPECT_EQ(side.removed, (std::vector<CEngineObject*>{other}));
}

TEST_F(ObjectMgrTest, DeletionNodesFallBackToTheHeapWhenThePoolIsDry) {
  DryPoolMemory memory(1);
  {
    ScopedEngineMemoryOverride override(&memory);
    // The deletion nodes live in pools shared between managers, so these are rebuilt while the
    // small memory is in force. It has room for one node, which leaves two of the three requests
    // to the heap.
    RecreateSharedObjectPools();
  }
  CWorld* world = MakeWorld();
  CEngineObject* objects[3] = {Make(world), Make(world), Make(world)};
  for (CEngineObject* object : objects) manager.QueueObjectDelete(object);
  EXPECT_EQ(manager.GetPendingDeleteCount(), 3u);
  for (CEngineObject* object : objects) EXPECT_TRUE(object->HasState(kObjectStateQueued));
  // All nodes are returned by the flush, both pooled and heap ones, before the pools are rebuilt
  // below.
  manager.FlushDeletes();
  EXPECT_EQ(side.removed.size(), 3u);
  // The pools must leave the local memory object before it is destroyed at the end of this test.
  RecreateSharedObjectPools();
}

TEST_F(ObjectMgrTest, ReleasingAWorldTwiceQueuesItOnce) {
  CWorld* world = MakeWorld();
  CWorld* kept = MakeWorld(0x99);
  Make(world);
  manager.ReleaseWorld(world);
  manager.ReleaseWorld(world);
  EXPECT_TRUE(manager.IsReleaseQueued(*world));
  EXPECT_FALSE(manager.IsReleaseQueued(*kept));
  // The local object does not hold the world back: Update removes it and destroys the world in the
  // same call.
  manager.Update();
  EXPECT_EQ(manager.FirstWorld(), kept);
  EXPECT_EQ(manager.NextWorld(*kept), nullptr);
  // A single unbind shows that the second release did not queue the world again.
  EXPECT_EQ(side.unbound, (std::vector<CWorld*>{world}));
}

TEST_F(ObjectMgrTest, WorldWithReplicatedObjectsSurvivesUntilTheyAreGone) {
  CWorld* world = MakeWorld();
  Make(world);
  CEngineObject* replicated = Make(world, "Remote", false);
  manager.ReleaseWorld(world);
  manager.Update();
  ASSERT_EQ(manager.FirstWorld(), world);
  // The local object went with the first update; the replicated one is not the manager's to delete
  // and stays.
  EXPECT_EQ(world->FirstObject(), replicated);
  EXPECT_EQ(world->NextObject(replicated), nullptr);
  // A second update with the replicated object still present must neither destroy the world nor
  // forget the release.
  manager.Update();
  EXPECT_EQ(manager.FirstWorld(), world);

  // The replication removes its object; the next update destroys the world.
  manager.FreeObject(replicated);
  manager.Update();
  EXPECT_TRUE(manager.IsWorldListEmpty());
}

// FreeWorld: an empty world goes at once; the objects of its own of one that holds objects go
// through the side at once (those already queued with the queue), and the world is queued like a
// release and goes with its last object; one freed while the update pass walks the worlds goes at
// the next Update.
TEST_F(ObjectMgrTest, FreeWorldDestroysAnEmptyWorldAtOnceAndQueuesTheRest) {
  CWorld* empty = MakeWorld(1);
  manager.FreeWorld(empty);
  EXPECT_TRUE(manager.IsWorldListEmpty());
  EXPECT_EQ(side.unbound, (std::vector<CWorld*>{empty}));

  CWorld* holding = MakeWorld(2);
  CEngineObject* own = Make(holding, "Own");
  CEngineObject* replicated = Make(holding, "Remote", false);
  CEngineObject* queued = Make(holding, "Queued");
  // Queued before the world is freed, so FreeWorld leaves this object to the queue instead of
  // passing it to the side a second time.
  manager.QueueObjectDelete(queued);
  manager.FreeWorld(holding);
  EXPECT_EQ(side.removed, (std::vector<CEngineObject*>{own}));
  EXPECT_EQ(side.sideDuringRemoval, (std::vector<int32_t>{kSideClient}));
  EXPECT_TRUE(manager.IsReleaseQueued(*holding));
  manager.FlushDeletes();
  EXPECT_EQ(side.removed, (std::vector<CEngineObject*>{own, queued}));
  // The replicated object is now the last one left, and it alone keeps the world alive.
  EXPECT_TRUE(manager.IsReleaseQueued(*holding));
  manager.FreeObject(replicated);
  // No Update was needed: freeing the last object of a queued world destroys the world on the
  // spot.
  EXPECT_TRUE(manager.IsWorldListEmpty());

  // Game code in the pass frees an empty world: the walk over the worlds must not lose its place.
  // The dropped world comes after the walked one in the world list (new worlds go to the front).
  CWorld* dropped = MakeWorld(4);
  CWorld* walked = MakeWorld(3);
  FakeInstance instance;
  CEngineObject* object = Make(walked);
  object->gameInstance = &instance;
  object->updateCountdown = 0.1f;
  // The handler runs inside the pass, so even this empty world is queued instead of destroyed at
  // once.
  instance.onCountdown = [&] { manager.FreeWorld(dropped); };
  FrameTimer frame(200);
  manager.UpdateObjects(nullptr, nullptr, frame.timer, false);
  EXPECT_EQ(instance.countdownCalls, 1);
  EXPECT_TRUE(manager.IsReleaseQueued(*dropped));
  manager.Update();
  EXPECT_EQ(manager.FirstWorld(), walked);
  EXPECT_EQ(manager.NextWorld(*walked), nullptr);
  manager.FreeObject(object);
}

TEST_F(ObjectMgrTest, DeleteWorldObjectsEndsWhenTheSideKeepsItsObjects) {
  CWorld* world = MakeWorld();
  CEngineObject* object = Make(world);
  // With this switched off the side records the removal but leaves the object in its world. A loop
  // that ran until the world was empty would then never end, so each object is offered once.
  side.freeOnRemove = false;
  manager.DeleteWorldObjects(world);
  EXPECT_EQ(side.removed, (std::vector<CEngineObject*>{object}));
  EXPECT_EQ(world->FirstObject(), object);
  manager.FreeObject(object);
}

TEST_F(ObjectMgrTest, CountdownCallsTheHandlerOnceWhenItReachesZero) {
  struct Case {
    float countdown;
    std::vector<double> framesMs;
    std::vector<int> callsAfterEachFrame;
  };
  const Case cases[] = {
      {0.5f, {300, 300, 300}, {0, 1, 1}},  // crosses below 0 once, not re-armed
      {0.5f, {500, 500}, {1, 1}},          // lands exactly on 0
      {0.0f, {500, 500}, {0, 0}},          // never armed
      {1.0f, {0, 0}, {0, 0}},              // a zero frame does not count down
  };
  CWorld* world = MakeWorld();
  for (const Case& c : cases) {
    CEngineObject* object = Make(world);
    FakeInstance instance;
    object->gameInstance = &instance;
    object->updateCountdown = c.countdown;
    // The timer starts with an empty frame and gets its real length from Step just before each
    // pass.
    FrameTimer frame(0);
    for (size_t i = 0; i < c.framesMs.size(); ++i) {
      frame.Step(c.framesMs[i]);
      manager.UpdateObjects(nullptr, nullptr, frame.timer, false);
      EXPECT_EQ(instance.countdownCalls, c.callsAfterEachFrame[i])
          << "countdown " << c.countdown << " frame " << i;
    }
    // The instance is local to this round, so the object pointing at it is freed before the round
    // ends.
    manager.FreeObject(object);
  }
}

// Inactive objects belong at the inactive end, so the pass may stop at the first one it meets.
// Object 3 is live and armed yet gets no call, because it stands behind object 2.
TEST_F(ObjectMgrTest, InactiveObjectStopsTheUpdatePassForThoseBehindIt) {
  CWorld* world = MakeWorld();
  FakeInstance instances[4];
  CEngineObject* objects[4];
  // New objects go to the front, so creating them from 3 down to 0 leaves them in index order.
  for (int i = 3; i >= 0; --i) {
    objects[i] = Make(world);
    objects[i]->gameInstance = &instances[i];
    objects[i]->updateCountdown = 0.1f;
  }
  // List from the active end: 0, 1, 2, 3. Object 1 is not live (queued), object 2 inactive.
  objects[1]->ClearState(kObjectStateLive);
  // The state is set without moving the object in the list, which is what leaves an active object
  // behind an inactive one.
  objects[2]->AddState(kObjectStateInactive);
  FrameTimer frame(200);
  manager.UpdateObjects(nullptr, nullptr, frame.timer, false);
  EXPECT_EQ(instances[0].countdownCalls, 1);
  EXPECT_EQ(instances[1].countdownCalls, 0);
  EXPECT_EQ(instances[2].countdownCalls, 0);
  EXPECT_EQ(instances[3].countdownCalls, 0);
}

TEST_F(ObjectMgrTest, ObjectTimerOverridesTheDefaultTimer) {
  CWorld* world = MakeWorld();
  CEngineObject* object = Make(world);
  FakeInstance instance;
  object->gameInstance = &instance;
  object->updateCountdown = 1.0f;
  // Two seconds on the object's own timer overrun its countdown of 1, whereas the default frame of
  // 10 ms would leave 0.99 and no call.
  FrameTimer own(2000);
  object->timer.Assign(own.timer);
  FrameTimer frame(10);
  manager.UpdateObjects(nullptr, nullptr, frame.timer, false);
  EXPECT_EQ(instance.countdownCalls, 1);
  // The object outlives this scope's timers, so it lets go of the one assigned to it.
  object->timer.Assign(nullptr);
}

TEST_F(ObjectMgrTest, ServerPassAppliesVelocityToLiveMovingObjectsOnly) {
  CWorld* world = MakeWorld();
  CEngineObject* moving = Make(world);
  CEngineObject* still = Make(world);
  moving->AddState(kObjectStateMoving);
  std::vector<CEngineObject*> applied;
  // The hook is a plain function pointer, so the vector that collects the objects is passed as its
  // user argument.
  manager.SetServerVelocityHook(
      [](void* user, CEngineObject* object) {
        static_cast<std::vector<CEngineObject*>*>(user)->push_back(object);
      },
      &applied);
  FrameTimer frame(16);
  manager.UpdateObjects(nullptr, nullptr, frame.timer, false);
  // The same moving object is left alone when the last argument is false; the velocity step
  // belongs to the server pass.
  EXPECT_TRUE(applied.empty());
  manager.UpdateObjects(nullptr, nullptr, frame.timer, true);
  EXPECT_EQ(applied, (std::vector<CEngineObject*>{moving}));
  (void)still;
}

// A manager whose pools give every object a heap block of its own: an object freed by game code
// is freed memory to the address sanitizer, and its storage is not handed out again at once.
class UpdatePassTest : public ::testing::Test {
 protected:
  // The override has to be active while the fixture, and with it the manager's pools, is
  // constructed.
  UpdatePassTest() {
    ScopedEngineMemoryOverride override(&memory_);
    fixture_ = std::make_unique<ManagerFixtureBase>();
  }

  // Declared before the fixture so that it is destroyed after it: the pools still return their
  // blocks to this memory while the manager goes.
  DryPoolMemory memory_{1024};
  std::unique_ptr<ManagerFixtureBase> fixture_;
};

// Each object due when the pass begins gets exactly one call unless it is freed before its turn.
// For instance, when B frees both neighbours, A has had its call and C has not, which gives 1, 1,
// 0.
TEST_F(UpdatePassTest, HandlersThatFreeMoveOrMakeObjectsNeitherReachFreedOnesNorRepeatAny) {
  CObjectMgr& manager = fixture_->manager;
  struct Objects {
    CEngineObject* a;
    CEngineObject* b;
    CEngineObject* c;
    CEngineObject* made;
  };
  struct Case {
    const char* what;
    int actor;  // 0: A's handler acts, 1: B's
    std::function<void(CObjectMgr&, Objects&)> act;
    int calls[3];  // handler calls of A, B and C in the pass
  };
  // Declared outside the cases because their handlers capture it by reference; every case gets a
  // fresh one before its pass.
  std::unique_ptr<FakeInstance> madeInstance;
  const Case cases[] = {
      {"A frees the next object", 0, [](CObjectMgr& m, Objects& o) { m.FreeObject(o.b); }, {1, 0, 1}},
      {"A frees itself", 0, [](CObjectMgr& m, Objects& o) { m.FreeObject(o.a); }, {1, 1, 1}},
      {"B frees the next object and the one before",
       1,
       [](CObjectMgr& m, Objects& o) {
         m.FreeObject(o.c);
         m.FreeObject(o.a);
       },
       {1, 1, 0}},
      {"A frees the next object and makes a new one",
       0,
       [&](CObjectMgr& m, Objects& o) {
         m.FreeObject(o.b);
         ObjectCreateParams params;
         params.world = o.a->GetWorld();
         o.made = m.CreateObject(&fixture_->side, params, kObjectKindPlain, true);
         // The new object is made live, given an instance and armed, so nothing but its late
         // arrival can explain why this pass does not call it.
         o.made->AddState(kObjectStateLive);
         o.made->gameInstance = madeInstance.get();
         o.made->updateCountdown = 0.1f;
       },
       {1, 0, 1}},
      {"B moves A to the inactive end and back",
       1,
       [](CObjectMgr&, Objects& o) {
         // A has had its turn and ends up at the active end again, behind the walk, so it must not
         // be called a second time.
         o.a->GetWorld()->MoveInList(o.a, false);
         o.a->GetWorld()->MoveInList(o.a, true);
       },
       {1, 1, 1}},
      // The visited object leaves its place behind: the objects that were behind it are still due.
      {"A makes itself inactive",
       0,
       [](CObjectMgr&, Objects& o) {
         o.a->AddState(kObjectStateInactive);
         o.a->GetWorld()->MoveInList(o.a, false);
       },
       {1, 1, 1}},
      {"A moves itself to the inactive end",
       0,
       [](CObjectMgr&, Objects& o) { o.a->GetWorld()->MoveInList(o.a, false); },
       {1, 1, 1}},
      {"A leaves the world and comes back",
       0,
       [](CObjectMgr&, Objects& o) {
         CWorld* world = o.a->GetWorld();
         // This unlinks the very object the pass is standing on, so its links cannot be used to
         // find the next one. Adding it again puts it at the active end.
         world->RemoveObject(o.a);
         world->AddObject(o.a);
       },
       {1, 1, 1}},
      {"B makes a new object and frees C",
       1,
       [&](CObjectMgr& m, Objects& o) {
         ObjectCreateParams params;
         params.world = o.b->GetWorld();
         o.made = m.CreateObject(&fixture_->side, params, kObjectKindPlain, true);
         o.made->AddState(kObjectStateLive);
         o.made->gameInstance = madeInstance.get();
         o.made->updateCountdown = 0.1f;
         // C was next in line when B's handler began, so a next pointer fetched before the call
         // would now lead to freed memory.
         m.FreeObject(o.c);
       },
       {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    madeInstance = std::make_unique<FakeInstance>();
    CWorld* world = fixture_->MakeWorld();
    FakeInstance instances[3];
    Objects objects{};
    // The handlers go through these slots to reach the objects, which are created only in the loop
    // below.
    CEngineObject** slots[3] = {&objects.a, &objects.b, &objects.c};
    for (int i = 2; i >= 0; --i) {  // from the active end: A, B, C
      *slots[i] = fixture_->Make(world);
      (*slots[i])->gameInstance = &instances[i];
      (*slots[i])->updateCountdown = 0.1f;
      // Every handler re-arms its countdown: a second visit in the pass would call it again.
      instances[i].onCountdown = [&, i] {
        (*slots[i])->updateCountdown = 0.1f;
        // Acting on the first call alone means a wrong second visit shows up in the count instead
        // of freeing something twice. The countdown is set again before this line because the
        // action may free the object itself.
        if (i == c.actor && instances[i].countdownCalls == 1) c.act(manager, objects);
      };
    }
    FrameTimer frame(200);
    manager.UpdateObjects(nullptr, nullptr, frame.timer, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(instances[i].countdownCalls, c.calls[i]) << "object " << i;
    EXPECT_EQ(madeInstance->countdownCalls, 0) << "an object made during the pass waits for the next";

    // Where a handler made an object, the next pass has to reach it: 0.1 seconds against a frame
    // of 200 ms gives one call.
    if (objects.made != nullptr) {
      manager.UpdateObjects(nullptr, nullptr, frame.timer, false);
      EXPECT_EQ(madeInstance->countdownCalls, 1);
    }
    while (CEngineObject* object = world->FirstObject()) manager.FreeObject(object);
    // The world is empty by now, so releasing it and updating once destroys it before the next
    // case makes its own.
    manager.ReleaseWorld(world);
    manager.Update();
  }
}

TEST_F(ObjectMgrTest, UpdateHooksFrameThePass) {
  // One string collects both calls, so the comparison proves their order as well as that each came
  // once.
  struct Hooks : IObjectUpdateHooks {
    void BeginUpdate() override { calls += "b"; }
    void EndUpdate() override { calls += "e"; }
    std::string calls;
  } hooks;
  MakeWorld();
  manager.UpdateObjects(&hooks, nullptr, nullptr, false);
  EXPECT_EQ(hooks.calls, "be");
}

class PlacedInstance : public FakeInstance {};
// Constructs into storage supplied by the class, whose instanceSize is set to match this type in
// the test below.
void ConstructPlaced(IGameInstance* instance) { new (instance) PlacedInstance(); }
void DestructPlaced(IGameInstance* instance) { static_cast<PlacedInstance*>(instance)->~PlacedInstance(); }

TEST_F(ObjectMgrTest, WorldKindSelectsTheObjectListSpawnedOnPublish) {
  ObjResTypesRegistered types;
  GameObjectClassDescriptor crate;
  crate.name = "Crate";
  crate.construct = &ConstructPlaced;
  crate.destruct = &DestructPlaced;
  crate.instanceSize = sizeof(PlacedInstance);
  classes.Build(&crate, 1);
  // One object in each of the two lists a world kind can select, and one in a list none selects.
  tools::ObjListWriter list;
  list.AddGroup(kWorldObjectListMain);
  list.AddEntry({"Crate", "Main", 0, 0xFFFFFFFFu, Vec3{}, Quaternion{}});
  list.AddGroup(kWorldObjectListGroup);
  list.AddEntry({"Crate", "Group", 0, 0xFFFFFFFFu, Vec3{}, Quaternion{}});
  list.AddGroup(7);
  list.AddEntry({"Crate", "Other", 0, 0xFFFFFFFFu, Vec3{}, Quaternion{}});
  const std::vector<uint8_t> bytes = MakeObjRes(MakeObjectDb(0), list.Build());
  const char* kName = "Worlds\\Arena.objres";
  // Kinds 0 and 4 select no list, 1 the main list, and 2 and 3 share the group list. The object in
  // list 7 must not appear for any of them.
  const struct {
    int32_t kind;
    uint32_t listId;
    const char* spawned;
  } cases[] = {{0, 0, nullptr},
               {1, kWorldObjectListMain, "Main"},
               {2, kWorldObjectListGroup, "Group"},
               {3, kWorldObjectListGroup, "Group"},
               {4, 0, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(ObjectListIdForWorldKind(c.kind), c.listId);
    // The world is made before the resource exists, so binding and spawning are triggered by the
    // publication.
    CWorld* world = MakeWorld(ComputeNameHash(kName, 0), c.kind);
    side.bound.clear();
    // The server is selected so that the check at the end can show the client manager's work put
    // the current side back.
    SelectServerSide();
    // Constructing the resource publishes it, which binds the waiting world and spawns its list
    // before the next line runs.
    TestObjRes resource(kName, bytes);
    EXPECT_EQ(side.bound, (std::vector<CWorld*>{world})) << "kind " << c.kind;
    EXPECT_EQ(world->GetResource(), resource.Get());
    // The one use is the world's binding; deleting the world below brings the count back to 0.
    EXPECT_EQ(resource.Get()->GetUseCount(), 1);
    CEngineObject* object = world->FirstObject();
    if (c.spawned == nullptr) {
      EXPECT_EQ(object, nullptr) << "kind " << c.kind;
    } else {
      ASSERT_NE(object, nullptr) << "kind " << c.kind;
      EXPECT_STREQ(object->name, c.spawned);
      EXPECT_EQ(world->NextObject(object), nullptr);
      // Told it exists, with the spawn's flag 0.
      EXPECT_EQ(static_cast<PlacedInstance*>(object->gameInstance)->addedValues, (std::vector<uint32_t>{0}));
      // The instance is destroyed through its class while the object still holds both pointers.
      object->objectClass->DestroyInstance(object->gameInstance);
      manager.FreeObject(object);
    }
    EXPECT_EQ(GetCurrentSide(), kSideServer);
    // The world is deleted inside the round because the resource it is bound to is destroyed at
    // the end of it.
    delete world;
    EXPECT_EQ(resource.Get()->GetUseCount(), 0);
  }
}

// The reverse of the usual order: the resource is published first, so creating the world has to
// look it up instead of waiting for a publication.
TEST_F(ObjectMgrTest, WorldCreatedAfterItsResourceIsBoundAtOnce) {
  ObjResTypesRegistered types;
  TestObjRes resource("Worlds\\Late.objres", MakeObjRes({}, {}));
  CWorld* world = MakeWorld(resource.Hash(), 1);
  EXPECT_EQ(world->GetResource(), resource.Get());
  EXPECT_STREQ(world->GetResourceName(), "Worlds\\Late.objres");
  // Deleted by hand, since the local resource is destroyed before the fixture gets to clean up its
  // worlds.
  delete world;
}

TEST_F(ObjectMgrTest, ResourceGoingAwayDeletesLocalObjectsThenUnbinds) {
  ObjResTypesRegistered types;
  TestObjRes published("Worlds\\Gone.objres", MakeObjRes({}, {}));
  CObjRes& resource = *published.Get();
  CWorld* world = MakeWorld(resource.GetNameHash(), 0);
  CWorld* keeps = MakeWorld(resource.GetNameHash(), 0);
  Make(world);
  CEngineObject* replicated = Make(keeps, nullptr, false);
  // Releasing only marks the resource; the worlds bound to it react in the next update pass.
  GetObjectMgrRegistry().Release(&resource);
  manager.UpdateObjects(nullptr, nullptr, nullptr, false);
  EXPECT_TRUE(world->IsObjectListEmpty());
  EXPECT_FALSE(world->IsBound());
  EXPECT_EQ(world->GetUnbindCount(), 1);
  // A world still holding replicated objects stays bound until they are gone.
  EXPECT_TRUE(keeps->IsBound());
  manager.FreeObject(replicated);
  // With the replicated object gone this pass can unbind the second world, which was the last user
  // of the resource.
  manager.UpdateObjects(nullptr, nullptr, nullptr, false);
  EXPECT_FALSE(keeps->IsBound());
  EXPECT_EQ(resource.GetUseCount(), 0);
  // Unbound worlds stay held.
  EXPECT_EQ(manager.FirstWorld(), keeps);
}

TEST_F(ObjectMgrTest, ResetWorldObjectListsForgetsObjectsWithoutTouchingThem) {
  CWorld* world = MakeWorld();
  CEngineObject* a = Make(world);
  CEngineObject* b = Make(world);
  manager.ResetWorldObjectLists();
  EXPECT_TRUE(world->IsObjectListEmpty());
  // The object's own pointer to the world is left as it was; just the world's side of the link is
  // cleared.
  EXPECT_EQ(a->GetWorld(), world);
  // Freeing has to cope with an object whose world no longer lists it.
  manager.FreeObject(a);
  manager.FreeObject(b);
}

TEST_F(ObjectMgrTest, SaveIndicesAndClientMasksReachEveryObject) {
  CWorld* first = MakeWorld(1);
  CWorld* second = MakeWorld(2);
  CEngineObject* a = Make(first);
  CEngineObject* b = Make(second);
  a->saveIndex = 3;
  b->saveIndex = 4;
  manager.ClearSaveIndices();
  // 0xFFFF marks an object without a save index. One object in each of two worlds shows that the
  // clearing visits all worlds.
  EXPECT_EQ(a->saveIndex, 0xFFFF);
  EXPECT_EQ(b->saveIndex, 0xFFFF);

  FakeInstance instance;
  ObjectListener listener;
  a->AddLink(&listener);
  listener.SetTarget(a);
  // The argument names the bits to keep: 0x6 masked with 0x4 leaves 0x4.
  listener.eventWords[0] = 0x6;
  instance.listener = &listener;
  a->gameInstance = &instance;
  // This instance has no listener, so the masking must pass over it.
  FakeInstance bare;
  b->gameInstance = &bare;
  manager.MaskClientBits(0x4);
  EXPECT_EQ(listener.GetMask(), 0x4u);
  EXPECT_EQ(listener.eventWords[0], 0x4u);
  // The listener is a local linked into the object, so it is taken out before it goes out of
  // scope.
  listener.Detach();
}

TEST(AnimationTrackerPoolTest, TrackersAreFreshAndNullIsIgnored) {
  AnimationTracker* tracker = NewAnimationTracker();
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->Time(), 0u);
  EXPECT_EQ(tracker->Rate(), 1.0f);
  EXPECT_EQ(tracker->TrackerId(), AnimationTracker::kBaseTrackerId);
  // Rate and id are changed so that values left over from this use would show when a tracker is
  // handed out again.
  tracker->SetRate(3.0f);
  tracker->SetTrackerId(7);
  const size_t out = AnimationTrackersOut();
  DeleteAnimationTracker(tracker);
  DeleteAnimationTracker(nullptr);
  // Two deletions lower the count by one, since the null did not count.
  EXPECT_EQ(AnimationTrackersOut(), out - 1);
  AnimationTracker* again = NewAnimationTracker();
  ASSERT_NE(again, nullptr);
  // Even if the same storage is reused, the tracker has to start with its default rate and id.
  EXPECT_EQ(again->Rate(), 1.0f);
  EXPECT_EQ(again->TrackerId(), AnimationTracker::kBaseTrackerId);
  DeleteAnimationTracker(again);
}

}  // namespace
}  // namespace qv::test
