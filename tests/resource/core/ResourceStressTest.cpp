// Main, loader and render threads locking, unlocking, reloading and acquiring the same handles,
// with lookup threads that keep taking and dropping the last reference of a handle. Run under
// ThreadSanitizer as well as AddressSanitizer: a handle freed twice shows as a double free of its
// name, a record dropped from a finalisation queue as a leaked handle or text object.

#include <atomic>
#include <random>
#include <thread>

#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

constexpr int kNames = 8;
constexpr int kSteps = 4000;
constexpr int kLookups = 40000;

std::string NameOf(const char* stem, int index, const char* extension) {
  return std::string(stem) + std::to_string(index) + "." + extension;
}

// Locks, unlocks, reloads and uses handles of both kinds (so every use races the other thread's
// unload pass); finalises its own queue between steps.
void Churn(int queue, uint32_t seed, std::atomic<int>& badReads) {
  std::mt19937 random(seed);
  std::vector<ResourceHandle*> held;
  for (int step = 0; step < kSteps; ++step) {
    // The main thread also gives back the locks taken automatically for uses.
    if (queue == kFinalizeQueueMain && step % 97 == 0) GetResourceMgr().UnlockQueued();
    const std::string name = NameOf("s", static_cast<int>(random() % kNames), random() % 2 != 0 ? "txt" : "rtx");
    switch (random() % 6) {
      case 0:
      case 1: {
        ResourceHandleRef lookup;
        if (GetResourceHandle(name.c_str(), lookup)) {
          lookup->LockAndQueue();
          held.push_back(lookup.Get());
        }
        break;
      }
      case 2:
        if (!held.empty()) {
          const size_t index = random() % held.size();
          held[index]->Unlock();
          held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
        }
        break;
      case 3:
        if (!held.empty()) held[random() % held.size()]->Reload();
        break;
      case 4: {
        ResourceHandleRef lookup;
        if (!GetResourceHandle(name.c_str(), lookup)) break;
        if (const auto* data = static_cast<const FakeText*>(lookup->AcquireData())) {
          if (data->magic != FakeText::kMagic || data->text != "v1") ++badReads;
          lookup->ReleaseData();
        }
        break;
      }
      default:
        GetResourceMgr().FinalizePendingResources(queue, (step & 1) != 0 ? 0.0 : -1.0);
        break;
    }
  }
  for (ResourceHandle* handle : held) handle->Unlock();
}

// Takes and drops the only reference of a handle over and over, racing the other lookups.
void LookUpAndDrop(const char* name) {
  for (int i = 0; i < kLookups; ++i) {
    ResourceHandleRef handle;
    if (i % 3 == 0) {
      FindResourceHandleByName(name, handle);
    } else {
      GetResourceHandle(name, handle);
    }
  }
}

TEST_F(ResourceCoreTest, MainLoaderAndRenderThreadsShareHandles) {
  for (int i = 0; i < kNames; ++i) {
    folder.WriteFile(NameOf("s", i, "txt"), "v1");
    folder.WriteFile(NameOf("s", i, "rtx"), "v1");
  }
  GetResourceMgr().SetAcceptRequests(true);  // uses of unlocked handles lock them automatically
  ASSERT_TRUE(GetResourceMgr().StartLoader());

  std::atomic<int> badReads{0};
  std::thread renderThread([&] {
    SetThreadDebugName("render");
    Churn(kFinalizeQueueRender, 2, badReads);
  });
  std::thread lookups[] = {std::thread(LookUpAndDrop, "race.txt"), std::thread(LookUpAndDrop, "race.txt"),
                           std::thread(LookUpAndDrop, "RACE.TXT")};
  Churn(kFinalizeQueueMain, 1, badReads);
  renderThread.join();
  for (std::thread& thread : lookups) thread.join();

  EXPECT_EQ(badReads.load(), 0);
  GetResourceMgr().UnlockQueued();
  ASSERT_TRUE(WaitForLoader());
  Finalise(-1.0, kFinalizeQueueMain);
  Finalise(-1.0, kFinalizeQueueRender);
  // TearDown shuts down and checks that no handle and no text object is left.
}

}  // namespace
}  // namespace qv::test
