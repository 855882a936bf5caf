/*
 * Checks the ring of links an engine object keeps, and where a link points once it is broken,
 * detached or refused. Flushing the object tells its links they were broken and calls their
 * handlers, while destroying it only detaches them. The later tests drive AttachToObject through
 * two fake attachers that share global counters and one global answer, so their fixture resets
 * those and both registrations around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/timer/Timer.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/world/object/ObjectTestFakes.h"

namespace qv {
namespace {

// Link state is copied while the callback runs, because the link may be deleted before the test
// looks at the record.
struct HandlerCall {
  CObjectLink* link;
  CEngineObject* formerTarget;
  CEngineObject* targetDuringCall;
  bool linkedDuringCall;
};

class RecordingHandler final : public IObjectLinkHandler {
 public:
  void OnLinkBroken(CObjectLink* link, CEngineObject* formerTarget) override {
    calls.push_back({link, formerTarget, link->GetTarget(), link->IsLinked()});
    if (deleteLink) delete link;
  }
  std::vector<HandlerCall> calls;
  bool deleteLink = false;
};

class WatchingLink final : public CObjectLink {
 public:
  explicit WatchingLink(IObjectLinkHandler* handler = nullptr) : handler_(handler) {}
  void OnBroken() override { ++broken; }
  IObjectLinkHandler* GetHandler() override { return handler_; }
  int broken = 0;

 private:
  IObjectLinkHandler* handler_;
};

void Watch(CEngineObject& object, CObjectLink& link) {
  object.AddLink(&link);
  link.SetTarget(&object);
}

TEST(ObjectLinkTest, FlushOnAnEmptyRingDoesNothing) {
  CEngineObject object;
  object.FlushListeners();
  EXPECT_FALSE(object.HasLinks());
}

TEST(ObjectLinkTest, FlushBreaksEveryLinkNewestFirstAndCallsEachHandlerOnce) {
  CEngineObject object;
  RecordingHandler handler;
  WatchingLink first(&handler), second(&handler), third(&handler);
  WatchingLink silent;  // no handler: only told it was broken
  Watch(object, first);
  // Ring order is first, silent, second, third, so the flush goes third, second, silent, first.
  // The link without a handler sits in the middle to show that it does not stop the walk.
  Watch(object, silent);
  Watch(object, second);
  Watch(object, third);

  object.FlushListeners();

  EXPECT_FALSE(object.HasLinks());
  ASSERT_EQ(handler.calls.size(), 3u);
  EXPECT_EQ(handler.calls[0].link, &third);
  EXPECT_EQ(handler.calls[1].link, &second);
  EXPECT_EQ(handler.calls[2].link, &first);
  for (const HandlerCall& call : handler.calls) {
    EXPECT_EQ(call.formerTarget, &object);
    // By the time the handler runs, the link is already out of the ring with its target cleared,
    // so formerTarget is how the handler learns which object it was.
    EXPECT_EQ(call.targetDuringCall, nullptr);
    EXPECT_FALSE(call.linkedDuringCall);
  }
  for (WatchingLink* link : {&first, &second, &third, &silent}) {
    EXPECT_EQ(link->broken, 1);
    EXPECT_EQ(link->GetTarget(), nullptr);
  }
}

TEST(ObjectLinkTest, AHandlerMayDeleteItsLink) {
  CEngineObject object;
  RecordingHandler handler;
  handler.deleteLink = true;
  // Heap links, since the handler deletes them. The flush must not touch a link after its handler
  // returns, nor reach the next one through it.
  for (int i = 0; i < 3; ++i) Watch(object, *new WatchingLink(&handler));
  object.FlushListeners();
  EXPECT_EQ(handler.calls.size(), 3u);
  EXPECT_FALSE(object.HasLinks());
}

TEST(ObjectLinkTest, DestroyingAnObjectDetachesLinksStillInItsRing) {
  test::RecordingSide side;
  test::RecordingRenderObject render;
  CEngineTimer* timer = CEngineTimer::Create();
  ASSERT_NE(timer, nullptr);
  IntrusiveList<CEngineObject, WorldListTag> worldList;
  IntrusiveList<CEngineObject, NameTableTag> nameBucket;
  RecordingHandler handler;
  WatchingLink a(&handler), b(&handler);

  auto* object = new CEngineObject();
  object->Init(&side, ObjectCreateParams{});
  object->objectId = 3;
  object->SetPosition({1, 0, 1});
  object->SetFlags(kEngineFlagInTree1);
  object->renderObject = &render;
  object->timer.Assign(timer);
  worldList.PushBack(*object);
  nameBucket.PushBack(*object);
  Watch(*object, a);
  Watch(*object, b);
  ASSERT_NE(AddObjectAttachment(object, 4, 0, RigidTransform()), nullptr);
  // One reference from Create, held by the test, and one taken by the object's timer member.
  // Deleting the object drops the second, and the Release at the end gives back the first.
  ASSERT_EQ(timer->GetRefCount(), 2u);

  delete object;

  EXPECT_EQ(a.GetTarget(), nullptr);
  EXPECT_EQ(b.GetTarget(), nullptr);
  EXPECT_FALSE(a.IsLinked());
  EXPECT_FALSE(b.IsLinked());
  EXPECT_TRUE(handler.calls.empty()) << "the destructor detaches; it does not call handlers";
  EXPECT_EQ(render.releases, 1);
  EXPECT_EQ(timer->GetRefCount(), 1u);
  EXPECT_TRUE(worldList.IsEmpty());
  EXPECT_TRUE(nameBucket.IsEmpty());
  EXPECT_EQ(side.tree.GetOccupiedCount(0), 0);
  // The links are whole after the object is gone (ASan watches these).
  a.Detach();
  b.AttachToObject(nullptr);
  timer->Release();
}

TEST(ObjectLinkTest, DetachAndDestroyingALinkLeaveTheRing) {
  CEngineObject object;
  WatchingLink kept;
  Watch(object, kept);
  {
    // The scope ends while the object is alive, so the destructor must unhook the link or the ring
    // would keep a dangling pointer.
    WatchingLink shortLived;
    Watch(object, shortLived);
  }
  kept.Detach();
  EXPECT_EQ(kept.GetTarget(), nullptr);
  EXPECT_FALSE(object.HasLinks());
}

// The engine client's and server's AddObjectListener, as far as these tests need them.
int g_clientCalls = 0;
int g_serverCalls = 0;
// Zero accepts the link; with another value the fakes refuse it and leave the ring alone.
int32_t g_answer = 0;

int32_t ClientAttach(CEngineObject* object, CObjectLink* link) {
  ++g_clientCalls;
  if (g_answer == 0) object->AddLink(link);
  return g_answer;
}

int32_t ServerAttach(CEngineObject* object, CObjectLink* link) {
  ++g_serverCalls;
  if (g_answer == 0) object->AddLink(link);
  return g_answer;
}

class AttachToObjectTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    SetObjectLinkAttacher(kSideClient, nullptr);
    SetObjectLinkAttacher(kSideServer, nullptr);
    g_clientCalls = g_serverCalls = 0;
    g_answer = 0;
  }
};

TEST_F(AttachToObjectTest, WithNoSideRegisteredNothingChanges) {
  CEngineObject object, previous;
  WatchingLink link;
  // An old target shows the difference from a refusal: without an attacher it is kept, not
  // cleared.
  link.SetTarget(&previous);
  link.AttachToObject(&object);
  EXPECT_EQ(link.GetTarget(), &previous);
  EXPECT_FALSE(object.HasLinks());
}

TEST_F(AttachToObjectTest, TheServerIsPreferredOverTheClient) {
  CEngineObject object;
  WatchingLink link;
  SetObjectLinkAttacher(kSideClient, ClientAttach);
  link.AttachToObject(&object);
  EXPECT_EQ(g_clientCalls, 1);
  EXPECT_EQ(link.GetTarget(), &object);

  // Both sides are registered now: only the server count rises, and the client count stays at 1
  // from the first attach.
  SetObjectLinkAttacher(kSideServer, ServerAttach);
  link.AttachToObject(&object);
  EXPECT_EQ(g_serverCalls, 1);
  EXPECT_EQ(g_clientCalls, 1);
  EXPECT_EQ(link.GetTarget(), &object);
  EXPECT_TRUE(object.HasLinks());
}

TEST_F(AttachToObjectTest, ARefusalOrANullObjectLeavesNoTarget) {
  CEngineObject object;
  WatchingLink link;
  SetObjectLinkAttacher(kSideServer, ServerAttach);
  // Set by hand so that a null target afterwards proves AttachToObject cleared it.
  link.SetTarget(&object);
  g_answer = 73;
  link.AttachToObject(&object);
  EXPECT_EQ(link.GetTarget(), nullptr);

  link.SetTarget(&object);
  link.AttachToObject(nullptr);
  EXPECT_EQ(link.GetTarget(), nullptr);
  // Still 1, from the refusal: the null object never reached the attacher.
  EXPECT_EQ(g_serverCalls, 1);
}

}  // namespace
}  // namespace qv
