// Lock and unlock of a loaded handle from 1 to 8 threads (time per lock-and-unlock pair on each
// thread): all threads on one handle (one stripe lock), or each thread on a handle of its own. A
// base lock held throughout keeps the count above 0, so no pair queues an unload.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/core/ResourceCore.h"

namespace {

class BenchType final : public qv::CResourceType {
 public:
  void* Load(qv::IStreamIn&) override { return this; }
  void* Finalize(void* data, const char*) override { return data; }
  void Discard(void*) override {}
  void Destroy(void*) override {}
  uint32_t GetSize(void*) override { return 1; }
};

constexpr int kMaxThreads = 8;
std::vector<qv::ResourceHandle*> g_handles;

// Locked and loaded handles "bench<i>.bench" for i below count.
bool LoadHandles(int count) {
  static const bool registered = [] {
    auto* type = new BenchType;
    const bool added = qv::GetResourceTypeRegistry().Add("bench", type, qv::kFinalizeQueueMain);
    type->Release();
    return added;
  }();
  if (!registered) return false;
  static const char kBytes[] = "x";
  for (int i = 0; i < count; ++i) {
    qv::ResourceHandleRef lookup;
    if (!qv::GetResourceHandle(("bench" + std::to_string(i) + ".bench").c_str(), lookup)) return false;
    lookup->LockForLoad(qv::CreateMemoryStreamIn(kBytes, 1));
    g_handles.push_back(lookup.Get());
  }
  while (qv::GetResourceMgr().ServeNextRequest()) {
  }
  qv::GetResourceMgr().FinalizePendingResources(qv::kFinalizeQueueMain, -1.0);
  for (qv::ResourceHandle* handle : g_handles) {
    if (!handle->IsLoaded() || handle->PeekData() == nullptr) return false;
  }
  return true;
}

void UnloadHandles() {
  for (qv::ResourceHandle* handle : g_handles) handle->Unlock();
  g_handles.clear();
  qv::GetResourceMgr().FinalizePendingResources(qv::kFinalizeQueueMain, -1.0);
}

void LockUnlock(benchmark::State& state, bool ownHandle) {
  if (state.thread_index() == 0 && !LoadHandles(ownHandle ? kMaxThreads : 1)) {
    std::fputs("the handles could not be loaded\n", stderr);
    std::abort();
  }
  // The loop's start waits for every thread, so the handles exist from here on.
  for (auto _ : state) {
    qv::ResourceHandle* handle = g_handles[ownHandle ? static_cast<size_t>(state.thread_index()) : 0];
    handle->Lock();
    handle->Unlock();
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) UnloadHandles();
}

void BM_LockUnlockSharedHandle(benchmark::State& state) { LockUnlock(state, false); }
void BM_LockUnlockOwnHandle(benchmark::State& state) { LockUnlock(state, true); }

BENCHMARK(BM_LockUnlockSharedHandle)->ThreadRange(1, kMaxThreads)->UseRealTime();
BENCHMARK(BM_LockUnlockOwnHandle)->ThreadRange(1, kMaxThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
