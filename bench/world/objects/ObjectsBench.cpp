// Object churn of one side per frame: a world of 1,000 named objects, each frame 10 % deleted
// (deferred, then flushed) and as many created, every object moved, then the object pass. Pooled
// objects and deletion nodes against the same frame with objects from the heap (new/delete,
// deleted at once). After a warm-up the pooled frame should make no heap allocation; the
// counter "heap_allocs_per_frame" shows it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/world/objects/AllocationCounter.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/timer/Timer.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/world/support/NullSideServices.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace {

using namespace qv;

constexpr int kObjects = 1000;
// 100 objects a frame, so the cursor comes round to the same slot every 10 frames, and the 50
// warm-up frames replace every slot five times.
constexpr int kChurn = kObjects / 10;
constexpr int kWarmupFrames = 50;

class BenchSide : public test::NullSideServices {
 public:
  void NotifyObjectChanged(CEngineObject*, uint32_t) override { ++changes; }
  CObjectMgr* GetObjectMgr() override { return manager; }
  void RemoveObject(CEngineObject* object) override { manager->FreeObject(object); }

  // Filled in after construction: the manager's constructor takes the side's address, so the side
  // has to exist first. RemoveObject uses the pointer without a null check.
  CObjectMgr* manager = nullptr;
  uint64_t changes = 0;
};

// Names for the objects (each object keeps its own copy), so the name tables are exercised.
const char* NameOf(int slot) {
  // Built once, on the first call, which happens while the slots are filled and so before any
  // allocations are counted. The table is never resized afterwards, so the pointers handed out
  // stay valid.
  static std::vector<std::vector<char>> names = [] {
    std::vector<std::vector<char>> all(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      all[i].resize(24);
      std::snprintf(all[i].data(), all[i].size(), "Object%04d", i);
    }
    return all;
  }();
  return names[slot].data();
}

ObjectCreateParams ParamsFor(CWorld* world, int slot) {
  ObjectCreateParams params;
  params.world = world;
  params.objectName = NameOf(slot);
  params.position = Vec3{static_cast<float>(slot), 0.0f, 0.0f};
  params.updateCountdown = 0.0f;
  return params;
}

// The next object is looked up only after the current one has moved, so the walk relies on a move
// leaving the object in the world's list. A churned object starts again at y 0 and is moved ten
// times before its slot is replaced, reaching about 0.1.
void MoveAll(CWorld* world, float step) {
  for (CEngineObject* object = world->FirstObject(); object != nullptr; object = world->NextObject(object)) {
    Vec3 position = object->GetPosition();
    position.y += step;
    object->SetPosition(position);
  }
}

void PooledFrames(benchmark::State& state) {
  BenchSide side;
  CObjectMgr manager(kSideServer, &side);
  side.manager = &manager;
  CWorld* world = manager.CreateWorld(0xBE4C, 0);
  CEngineTimer* timer = CEngineTimer::Create();
  std::vector<CEngineObject*> slots(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    // A slot keeps its kind for good (slot 7 has kind 1), so each frame gives back and takes the
    // same number of every kind and the pools can settle.
    slots[i] = manager.CreateObject(&side, ParamsFor(world, i), static_cast<uint8_t>(i % 3), true);
    slots[i]->AddState(kObjectStateLive);
  }
  int cursor = 0;
  auto frame = [&] {
    timer->Update(16.0);
    // Only queues: the slots keep the old pointers until the loop after the flush overwrites them,
    // and nothing may use them in between.
    for (int i = 0; i < kChurn; ++i) manager.QueueObjectDelete(slots[(cursor + i) % kObjects]);
    manager.Update();  // flushes the deletions
    for (int i = 0; i < kChurn; ++i) {
      const int slot = (cursor + i) % kObjects;
      slots[slot] = manager.CreateObject(&side, ParamsFor(world, slot), static_cast<uint8_t>(slot % 3), true);
      slots[slot]->AddState(kObjectStateLive);
    }
    cursor = (cursor + kChurn) % kObjects;
    MoveAll(world, 0.01f);
    manager.UpdateObjects(nullptr, nullptr, timer, true);
  };
  for (int i = 0; i < kWarmupFrames; ++i) frame();

  // The counter covers the whole process, so anything the benchmark library allocates between the
  // two readings is included.
  const uint64_t before = bench::HeapAllocationCount();
  for (auto _ : state) frame();
  const uint64_t allocations = bench::HeapAllocationCount() - before;
  state.counters["heap_allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  // The total keeps a rare allocation visible: 3 over 100,000 frames is only 0.00003 per frame.
  state.counters["heap_allocs_total"] = benchmark::Counter(static_cast<double>(allocations));
  // Items are the live objects passed over, 1,000 per frame, not the 100 replaced.
  state.SetItemsProcessed(state.iterations() * kObjects);

  manager.ReleaseWorld(world);
  manager.Update();
  timer->Release();
}

// The same frame (same kinds) with heap objects deleted at once: what pooling and deferral replace.
void HeapFrames(benchmark::State& state) {
  BenchSide side;
  CObjectMgr manager(kSideServer, &side);  // only for the world list
  side.manager = &manager;
  CWorld* world = manager.CreateWorld(0xBE4D, 0);
  CEngineTimer* timer = CEngineTimer::Create();
  std::vector<CEngineObject*> slots(kObjects);
  auto make = [&](int slot) {
    CEngineObject* object;
    switch (slot % 3) {
      case 1:
        object = new CModelInstance();
        break;
      case 2:
        object = new CWorldModel();
        break;
      default:
        object = new CEngineObject(kObjectKindPlain);
        break;
    }
    const ObjectCreateParams params = ParamsFor(world, slot);
    object->Init(&side, params);
    world->AddObject(object);
    object->name = params.objectName;
    object->nameHash = ComputeNameHash(params.objectName, 0);
    world->AddToNameTable(object, kNameTableOwn);
    object->AddState(kObjectStateLive);
    return object;
  };
  // Unlinks first, since the world would otherwise keep a pointer to freed memory.
  auto destroy = [&](CEngineObject* object) {
    world->RemoveObject(object);
    delete object;
  };
  for (int i = 0; i < kObjects; ++i) slots[i] = make(i);
  int cursor = 0;
  auto frame = [&] {
    timer->Update(16.0);
    for (int i = 0; i < kChurn; ++i) {
      const int slot = (cursor + i) % kObjects;
      // Each slot is destroyed and rebuilt before the next, so the heap may hand the block
      // straight back; the pooled frame deletes all 100 before creating any.
      destroy(slots[slot]);
      slots[slot] = make(slot);
    }
    cursor = (cursor + kChurn) % kObjects;
    MoveAll(world, 0.01f);
    manager.UpdateObjects(nullptr, nullptr, timer, true);
  };
  for (int i = 0; i < kWarmupFrames; ++i) frame();

  const uint64_t before = bench::HeapAllocationCount();
  for (auto _ : state) frame();
  const uint64_t allocations = bench::HeapAllocationCount() - before;
  state.counters["heap_allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  state.counters["heap_allocs_total"] = benchmark::Counter(static_cast<double>(allocations));
  state.SetItemsProcessed(state.iterations() * kObjects);

  // These objects came from new in this function, so they are deleted here, while the world that
  // destroy unlinks them from still exists.
  for (CEngineObject* object : slots) destroy(object);
  manager.ReleaseWorld(world);
  manager.Update();
  timer->Release();
}

BENCHMARK(PooledFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(HeapFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
