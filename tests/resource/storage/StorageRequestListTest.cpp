// The request list and its worker with operations of the test's own: order, hand-over, queued
// results, auto-free, freeing a running request, and the worker's lifetime.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <vector>

#include "engine/core/memory/EngineMemory.h"
#include "engine/resource/storage/StorageRequestMgr.h"
#include "tests/resource/storage/StorageTestSupport.h"

namespace qv::test {
namespace {

// Each operation logs its request and waits for the test to open the gate once.
struct GatedOperations {
  static int32_t Run(StorageRequest& request, void* user) {
    auto& self = *static_cast<GatedOperations*>(user);
    {
      std::lock_guard<std::mutex> hold(self.lock);
      self.ran.push_back(request.id);
    }
    self.entered.Set();
    self.gate.Wait(CEvent::kInfinite);
    // A read's buffer, so that a dropped result shows up as a leak when it is not freed.
    request.data = static_cast<uint8_t*>(MemAlloc(8));
    request.length = 8;
    return kStorageSucceeded;
  }
  GatedOperations() {
    gate.InitAutoReset();
    entered.InitAutoReset();
  }
  StorageOperations Table() { return {&Run, &Run, &Run, &Run, this}; }
  std::vector<uint32_t> Ran() {
    std::lock_guard<std::mutex> hold(lock);
    return ran;
  }

  std::mutex lock;
  std::vector<uint32_t> ran;
  CEvent gate;
  CEvent entered;
};

class StorageRequestListTest : public testing::Test {
 protected:
  StorageRequestListTest() { mgr.SetOperations(ops.Table()); }
  ~StorageRequestListTest() override {
    ops.gate.Set();
    mgr.Shutdown();
  }
  int32_t ResultOf(uint32_t id) {
    StorageRequestResult out;
    mgr.GetResult(id, out);
    return out.result;
  }
  // Opens the gate for the running request and updates until its result is back.
  void FinishRunning(uint32_t id) {
    ops.gate.Set();
    StorageRequestResult out;
    RunUntilDone(mgr, id, out);
  }

  GatedOperations ops;
  StorageRequestListMgr mgr;
  StorageDescriptor d = Descriptor("Profile", "a");
};

TEST_F(StorageRequestListTest, RequestsRunOneAtATimeOnePerIdleUpdate) {
  const uint32_t first = mgr.SubmitRead("a", d, 0);
  const uint32_t second = mgr.SubmitDelete("b", d);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(ResultOf(first), kStoragePending);
  EXPECT_EQ(ResultOf(second), kStoragePending);
  EXPECT_EQ(ResultOf(99), kStorageFailed);

  EXPECT_TRUE(mgr.Update());
  ops.entered.Wait(CEvent::kInfinite);
  EXPECT_TRUE(mgr.Update());  // busy: the second one waits
  EXPECT_EQ(ops.Ran(), std::vector<uint32_t>{first});
  EXPECT_EQ(ResultOf(first), kStoragePending);

  FinishRunning(first);
  EXPECT_EQ(ResultOf(first), kStorageSucceeded);
  // The Update that took the first result started the second, which is still held at the gate.
  ops.entered.Wait(CEvent::kInfinite);
  EXPECT_EQ(ops.Ran(), (std::vector<uint32_t>{first, second}));
  EXPECT_EQ(ResultOf(second), kStoragePending);
  FinishRunning(second);
  EXPECT_EQ(ResultOf(second), kStorageSucceeded);

  StorageRequestResult out;
  mgr.GetResult(first, out);
  EXPECT_EQ(out.operation, StorageOperation::Read);
  EXPECT_EQ(out.length, 8u);
  EXPECT_NE(out.data, nullptr);
  mgr.GetResult(second, out);
  EXPECT_EQ(out.data, nullptr);  // a delete hands no data back
  mgr.FreeRequest(first);
  mgr.FreeRequest(second);
  mgr.FreeRequest(first);  // unknown now: ignored
  EXPECT_FALSE(mgr.IsBusy());
}

TEST_F(StorageRequestListTest, AutoFreeAndFreeingARunningRequestDropTheirResults) {
  const struct {
    const char* what;
    bool freeWhileRunning;
  } cases[] = {{"auto-free", false}, {"freed while it runs", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t id = mgr.SubmitRead("a", d, 0);
    mgr.Update();
    ops.entered.Wait(CEvent::kInfinite);
    if (c.freeWhileRunning) {
      mgr.FreeRequest(id);
      EXPECT_EQ(ResultOf(id), kStorageFailed);  // unknown from now on
    } else {
      mgr.SetAutoFree(id);
    }
    EXPECT_TRUE(mgr.IsBusy());
    ops.gate.Set();
    RunUntilIdle(mgr);
    EXPECT_FALSE(mgr.IsBusy());  // nothing left; the read buffer was freed (the leak check)
    EXPECT_EQ(ResultOf(id), kStorageFailed);
  }
}

TEST_F(StorageRequestListTest, ShutdownFreesQueuedRequestsAndLaterSubmissionsRunAgain) {
  mgr.SubmitWrite("abc", 3, "a", d);
  mgr.SubmitWrite("def", 3, "b", d);
  mgr.Shutdown();
  EXPECT_FALSE(mgr.IsBusy());
  EXPECT_FALSE(mgr.IsWorkerRunning());
  const uint32_t id = mgr.SubmitRead("c", d, 0);
  EXPECT_TRUE(mgr.IsWorkerRunning());
  mgr.Update();
  FinishRunning(id);
  EXPECT_EQ(ResultOf(id), kStorageSucceeded);
}

std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// Runs first in its own process (CTest starts one per test): only static initialisation has
// happened so far.
TEST(StorageWorkerLifetime, NoThreadDuringStaticInitialisationAndALazyNamedWorker) {
  EXPECT_EQ(ThreadNames().size(), 1u);
  Win32_StorageRequestMgr& mgr = GetStorageRequestMgr();
  EXPECT_STREQ(mgr.GetClassName(), "Win32_StorageRequestMgr");
  TInterfaceHolder<IFileStorageRequestMgr> registered(kFileStorageRequestMgrInterfaceName);
  EXPECT_EQ(registered.GetInterface(), &mgr);
  EXPECT_FALSE(mgr.IsWorkerRunning());

  ASSERT_TRUE(mgr.StartWorker());
  // The new thread names itself once it runs. A sanitizer may add a helper thread of its own once
  // the first thread starts, so only the worker's name is looked for.
  auto named = [] {
    const auto names = ThreadNames();
    return std::count(names.begin(), names.end(), "StorageRequest") == 1;
  };
  for (int i = 0; i < 5000 && !named(); ++i) SleepMs(1);
  EXPECT_TRUE(named());
  mgr.Shutdown();
  EXPECT_FALSE(named());
}

TEST(StorageWorkerLifetime, ExitWithARequestInFlightEndsCleanly) {
  TempTestFolder folder;
  EXPECT_EXIT(
      {
        SetUserDirectoryOverride(folder.Engine("user").c_str());
        IFileStorageRequestMgr& mgr = GetStorageRequestMgr();
        std::vector<uint8_t> data(1 << 20, 7);
        mgr.SubmitWrite(data.data(), static_cast<uint32_t>(data.size()), "n", Descriptor("Profile", "big"));
        mgr.Update();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::test
