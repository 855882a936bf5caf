// The object pass when game code changes the world's list from inside it: a world of N objects
// whose countdowns all expire this frame, and each handler makes an object (a shot, say) and
// frees the one it made the frame before. Every handler changes the list twice. The time per
// object should not grow with N: the pass goes on from where it was rather than walking the
// objects it has already visited again.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/timer/Timer.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/world/support/NullSideServices.h"

namespace {

using namespace qv;

class BenchSide : public test::NullSideServices {
 public:
  CObjectMgr* GetObjectMgr() override { return manager; }
  void RemoveObject(CEngineObject* object) override { manager->FreeObject(object); }
  CObjectMgr* manager = nullptr;
};

// Re-arms its countdown, makes a new object and frees the one it made last time.
class Shooter final : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {
    object->updateCountdown = 0.001f;
    if (shot != nullptr) manager->FreeObject(shot);
    ObjectCreateParams params;
    params.world = object->GetWorld();
    shot = manager->CreateObject(side, params, kObjectKindPlain, true);
    if (shot != nullptr) shot->AddState(kObjectStateLive);
  }
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}

  CObjectMgr* manager = nullptr;
  ISideServices* side = nullptr;
  CEngineObject* shot = nullptr;
};

void PassWithHandlersThatChangeTheList(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  BenchSide side;
  CObjectMgr manager(kSideServer, &side);
  side.manager = &manager;
  CWorld* world = manager.CreateWorld(0xBE4E, 0);
  CEngineTimer* timer = CEngineTimer::Create();
  timer->Update(16.0);
  std::vector<Shooter> shooters(count);
  for (Shooter& shooter : shooters) {
    ObjectCreateParams params;
    params.world = world;
    CEngineObject* object = manager.CreateObject(&side, params, kObjectKindPlain, true);
    object->AddState(kObjectStateLive);
    object->gameInstance = &shooter;
    object->updateCountdown = 0.001f;
    shooter.object = object;
    shooter.manager = &manager;
    shooter.side = &side;
  }
  manager.UpdateObjects(nullptr, nullptr, timer, true);  // every shooter has its first shot

  for (auto _ : state) manager.UpdateObjects(nullptr, nullptr, timer, true);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));

  while (CEngineObject* object = world->FirstObject()) manager.FreeObject(object);
  manager.FreeWorld(world);
  timer->Release();
}

BENCHMARK(PassWithHandlersThatChangeTheList)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
