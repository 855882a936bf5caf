// Finalisation passes, the loader's pending count, the loader thread and shutdown.

#include <set>

#include "engine/core/thread/Thread.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

// Checks the way loaded records travel from the loader to their handles: Serve leaves them in a
// finalise queue, and a Finalise pass attaches them, oldest first, within its budget. Many tests
// begin with LoadWaiting, which stops between those two steps, and use the text loader's onLoad
// and onFinalize hooks to act in the middle of the work. The later tests cover the pending count,
// the loader thread and shutdown, where waiting work has to be failed and given back instead of
// attached.
class FinalizeTest : public ResourceCoreTest {
 protected:
  // Locks and loads each name (files hold "v1"), leaving the records in their queue.
  std::vector<ResourceHandle*> LoadWaiting(std::initializer_list<const char*> names) {
    std::vector<ResourceHandle*> handles;
    for (const char* name : names) {
      folder.WriteFile(name, "v1");
      handles.push_back(Lock(name));
    }
    Serve();
    return handles;
  }
  static int CountLoaded(const std::vector<ResourceHandle*>& handles) {
    int count = 0;
    // Compares all the flags, not one bit, so a handle that is loaded and also marked failed does
    // not count.
    for (ResourceHandle* handle : handles) count += handle->GetFlags() == ResourceHandle::kLoaded ? 1 : 0;
    return count;
  }
};

// A pass with no time to spend still attaches one entry, so the queue moves on at every pass: 1 of
// 3 after the first, 2 after the second.
TEST_F(FinalizeTest, BudgetZeroFinalisesExactlyOneEntryPerPass) {
  const auto handles = LoadWaiting({"a.txt", "b.txt", "c.txt"});
  Finalise(0.0);
  EXPECT_EQ(CountLoaded(handles), 1);
  EXPECT_EQ(handles[0]->GetFlags(), ResourceHandle::kLoaded);  // oldest first
  Finalise(0.0);
  EXPECT_EQ(CountLoaded(handles), 2);
}

TEST_F(FinalizeTest, WithdrawnEntriesAreNotCountedAsTheOneEntry) {
  const auto handles = LoadWaiting({"a.txt", "b.txt"});
  // The pass has to step over the emptied place. If it used up its one entry there, b.txt would
  // still be waiting after the pass.
  Unlock(handles[0]);  // its entry is cleared where it stands
  EXPECT_EQ(GetResourceMgr().GetFinalizeQueue(kFinalizeQueueMain)->CountEntries(), 1u);
  Finalise(0.0);
  EXPECT_EQ(handles[1]->GetFlags(), ResourceHandle::kLoaded);
}

TEST_F(FinalizeTest, NegativeBudgetAlsoFinalisesEntriesAppendedDuringThePass) {
  const auto handles = LoadWaiting({"a.txt"});
  folder.WriteFile("b.txt", "v1");
  ResourceHandle* late = Lock("b.txt");  // queued; the loader appends it while the pass runs
  text->onFinalize = [](const std::string&, const char* name) {
    // Runs while a.txt is being attached: it serves the waiting request for b.txt, which adds an
    // entry to the very queue the pass is walking.
    if (StrICompare(name, "a.txt") == 0) GetResourceMgr().ServeNextRequest();
  };
  Finalise(-1.0);
  EXPECT_EQ(handles[0]->GetFlags(), ResourceHandle::kLoaded);
  EXPECT_EQ(late->GetFlags(), ResourceHandle::kLoaded);
  EXPECT_EQ(GetResourceMgr().GetFinalizeQueue(kFinalizeQueueMain)->CountEntries(), 0u);
}

// A handler that finalises the queue again from inside its own finalisation (through
// FinalizeAll) must not disturb the outer pass: entries after it, and one appended after the
// inner call, are all attached, and none is dropped.
TEST_F(FinalizeTest, NestedPassOfTheSameQueueLeavesTheOuterPassIntact) {
  const auto handles = LoadWaiting({"a.txt", "b.txt", "c.txt"});
  folder.WriteFile("d.txt", "v1");
  ResourceHandle* late = Lock("d.txt");
  TInterfaceHolder<IResourceMgr> manager(kResourceMgrInterfaceName);
  ASSERT_TRUE(manager);
  text->onFinalize = [&](const std::string&, const char* name) {
    // Without this check, b.txt and c.txt would each start a further pass when the inner one
    // attaches them.
    if (StrICompare(name, "a.txt") != 0) return;
    manager->FinalizeAll();
    // d.txt enters the queue after the inner pass has ended, so only the outer pass is left to
    // attach it.
    GetResourceMgr().ServeNextRequest();
  };
  Finalise(-1.0);
  EXPECT_EQ(CountLoaded(handles), 3);
  EXPECT_EQ(late->GetFlags(), ResourceHandle::kLoaded);
}

TEST_F(FinalizeTest, RecordOfAHandleLetGoDuringItsFinalisationIsDestroyedNotAttached) {
  const auto handles = LoadWaiting({"a.txt"});
  ResourceHandleRef observer;
  // The hook below gives up the only lock. This reference keeps the handle for the checks
  // afterwards, but it is not a lock and so does not keep the data.
  observer.Assign(handles[0]);
  text->onFinalize = [&](const std::string&, const char*) { Unlock(handles[0]); };
  Finalise(-1.0);
  EXPECT_EQ(observer->GetFlags(), 0);
  EXPECT_EQ(observer->PeekData(), nullptr);
  EXPECT_EQ(text->live.load(), 0);
}

TEST_F(FinalizeTest, DataWhoseHandlerRefusesItsReleaseIsDeferredUntilAllowed) {
  const auto handles = LoadWaiting({"a.txt"});
  Finalise();
  text->refuseRelease = true;
  Unlock(handles[0]);
  CFinalizeQueue* queue = GetResourceMgr().GetFinalizeQueue(kFinalizeQueueMain);
  Finalise();
  Finalise();
  // Two passes were refused, yet there is one deferred entry: the data is kept for another try and
  // not entered again each time.
  EXPECT_EQ(queue->CountDeferred(), 1u);
  EXPECT_EQ(text->live.load(), 1);
  text->refuseRelease = false;
  Finalise();
  EXPECT_EQ(queue->CountDeferred(), 0u);
  EXPECT_EQ(text->live.load(), 0);
}

TEST_F(FinalizeTest, RenderKindsWaitOnTheirOwnQueue) {
  const auto handles = LoadWaiting({"a.rtx"});
  // The main queue's pass must leave the render record alone, even with no limit on its budget.
  Finalise(-1.0, kFinalizeQueueMain);
  EXPECT_EQ(handles[0]->GetFlags(), ResourceHandle::kLoadRequested);
  Finalise(-1.0, kFinalizeQueueRender);
  EXPECT_EQ(handles[0]->GetFlags(), ResourceHandle::kLoaded);
  Unlock(handles[0]);
  // The unload waits on the render queue as well, so render data is both attached and released by
  // that queue's passes.
  EXPECT_EQ(GetResourceMgr().GetFinalizeQueue(kFinalizeQueueRender)->CountUnloads(), 1u);
}

// The count is 1 while the request is queued, still 1 inside the handler and 0 after it. If it
// dropped when the request left the queue, a caller waiting for 0 would go on before the load had
// ended.
TEST_F(FinalizeTest, PendingCountCoversTheRequestBeingServed) {
  folder.WriteFile("a.txt", "v1");
  int32_t duringLoad = -1;
  text->onLoad = [&](const std::string&) { duringLoad = GetResourceMgr().GetPendingCount(); };
  Lock("a.txt");
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), 1);
  Serve();
  EXPECT_EQ(duringLoad, 1);
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), 0);
}

// More requests than the queue's first reserve, queued before the loader starts, and a second
// start: one thread serves every one of them.
TEST_F(FinalizeTest, StartingTheLoaderTwiceRunsOneThreadThatServesEarlierRequests) {
  std::mutex threadsLock;
  std::set<std::string> threads;
  text->onLoad = [&](const std::string&) {
    // The hook runs on the loader thread, while the test reads the set from its own.
    std::lock_guard<std::mutex> guard(threadsLock);
    threads.insert(GetCurrentThreadName());
  };
  std::vector<ResourceHandle*> handles;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    folder.WriteFile(name, "v1");
    handles.push_back(Lock(name.c_str()));
  }
  CResourceMgr& manager = GetResourceMgr();
  ASSERT_TRUE(manager.StartLoader());
  ASSERT_TRUE(manager.StartLoader());
  ASSERT_TRUE(WaitForLoader());
  Finalise();
  EXPECT_EQ(CountLoaded(handles), 300);
  std::lock_guard<std::mutex> guard(threadsLock);
  EXPECT_EQ(threads, std::set<std::string>{CResourceMgr::kLoaderThreadName});
}

// Sets up one handle for each place where work can wait at shutdown: a record in either finalise
// queue, a request not yet served, a request made by an automatic lock, and an unload.
TEST_F(FinalizeTest, ShutdownFailsEveryWaitingHandleAndEmptiesTheQueues) {
  folder.WriteFile("loaded.txt", "v1");
  ResourceHandle* loaded = Lock("loaded.txt");
  Serve();
  Finalise();
  const auto waiting = LoadWaiting({"entry.txt", "entry.rtx"});  // records in both queues
  folder.WriteFile("queued.txt", "v1");
  ResourceHandle* queued = Lock("queued.txt");
  CResourceMgr& manager = GetResourceMgr();
  manager.SetAcceptRequests(true);
  ResourceHandleRef automatic;
  ASSERT_TRUE(GetResourceHandle("auto.txt", automatic));
  // Nobody has locked this handle, so asking for its data makes the manager lock it and queue the
  // load; the data is not there yet, hence null.
  EXPECT_EQ(automatic->AcquireData(), nullptr);  // locked and queued on the caller's behalf
  EXPECT_EQ(manager.CountAutoLocked(), 1u);
  Unlock(loaded);  // its unload waits for a pass

  manager.Shutdown();

  // A load that is given up sets both bits, so the handle reads as finished as well as failed.
  constexpr uint16_t kLoadedFailed = ResourceHandle::kLoaded | ResourceHandle::kFailed;
  EXPECT_EQ(waiting[0]->GetFlags(), kLoadedFailed);
  EXPECT_EQ(waiting[1]->GetFlags(), kLoadedFailed);
  EXPECT_EQ(queued->GetFlags(), kLoadedFailed);
  EXPECT_EQ(automatic->GetFlags(), 0);  // failed, then its automatic lock was given back
  EXPECT_EQ(manager.GetPendingCount(), 0);
  EXPECT_EQ(manager.CountAutoLocked(), 0u);
  for (int queue = 0; queue < kFinalizeQueueCount; ++queue) {
    EXPECT_EQ(manager.GetFinalizeQueue(queue)->CountEntries(), 0u);
    EXPECT_EQ(manager.GetFinalizeQueue(queue)->CountUnloads(), 0u);
  }
  // The records that were loaded but never attached have to be destroyed too, along with the data
  // waiting for its unload.
  EXPECT_EQ(text->live.load(), 0);
  EXPECT_FALSE(manager.ServeNextRequest());
}

TEST_F(FinalizeTest, ShutdownStopsARunningLoaderAndItCanStartAgain) {
  CResourceMgr& manager = GetResourceMgr();
  ASSERT_TRUE(manager.StartLoader());
  manager.Shutdown();
  EXPECT_FALSE(manager.IsLoaderRunning());
  // 0 is the code of a loader that was told to stop; the test with the failing event gets 1.
  EXPECT_EQ(manager.GetLoaderExitCode(), 0);
  ASSERT_TRUE(manager.StartLoader());
  folder.WriteFile("a.txt", "v1");
  ResourceHandle* handle = Lock("a.txt");
  ASSERT_TRUE(WaitForLoader());
  Finalise();
  EXPECT_EQ(handle->GetFlags(), ResourceHandle::kLoaded);
}

// Fails every wait at once, which gives the loader thread an error that a working event would not
// produce on demand.
class FailingEvent final : public CEvent {
 public:
  int Wait(uint32_t) override { return kFailed; }
};

TEST(ResourceLoaderThread, FailedWaitForWorkIsReportedAndEndsTheThread) {
  // Has to exist before the thread starts, because the warning is printed as soon as the first
  // wait fails.
  CConsoleOutputCapture capture;
  {
    // A manager of the test's own, because the event is handed over in the constructor; the shared
    // one keeps its working event.
    CResourceMgr manager(std::make_unique<FailingEvent>());
    ASSERT_TRUE(manager.StartLoader());
    manager.Shutdown();  // joins the thread, which has already given up
    EXPECT_EQ(manager.GetLoaderExitCode(), 1);
  }
  // The lines are read only after the manager is gone and its thread joined, so the warning is
  // already among them if it was printed.
  bool reported = false;
  for (const auto& line : capture.Lines()) {
    reported |= line.colour == kConsoleColourWarning && line.text.find("loader thread could not wait") != std::string::npos;
  }
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace qv::test
