// One server replication pass: 10,000 objects, 16 remote clients, 10 % of the objects moving per
// frame. Reports the time of the pass (marking the changes and writing all 16 batches) and the
// bits each changed object costs a client.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"

namespace qv {
namespace {

uint32_t gNow = 0;
uint32_t BenchClock() { return gNow; }

struct Scene {
  static constexpr uint32_t kClients = 16;

  explicit Scene(uint32_t objectCount) {
    world = std::make_unique<CWorld>(0x1234, nullptr, 0);
    world->AttachReplication(&server);
    objects.reserve(objectCount);
    for (uint32_t i = 0; i < objectCount; ++i) {
      auto object = std::make_unique<CEngineObject>(kObjectKindPlain);
      object->SetWorld(world.get());
      object->objectId = static_cast<uint16_t>(i);
      object->SetPosition({float(i % 100), 0.0f, float(i / 100)});
      object->stateHandle = static_cast<int32_t>(server.AllocHandle(kReplHandleObject, object.get()));
      objects.push_back(std::move(object));
    }
    for (uint32_t c = 0; c < kClients; ++c) server.AddClient(false);
    // Every client gets every object first.
    for (uint32_t c = 0; c < kClients; ++c) {
      while (server.ClientNeedsUpdate(c)) {
        CMessageWriter writer;
        server.WriteClientUpdate(c, writer, 0xFFFFFFFFu);
      }
    }
  }

  // Moves every tenth object (a different tenth each frame) and writes all batches.
  uint64_t Frame(uint32_t budgetBits) {
    ++gNow;
    for (size_t i = frame % 10; i < objects.size(); i += 10) {
      CEngineObject& object = *objects[i];
      const Vec3& p = object.GetPosition();
      object.SetPosition({p.x + 0.5f, p.y, p.z});
      server.MarkDirty(static_cast<uint32_t>(object.stateHandle), 0x2);
    }
    ++frame;
    uint64_t bits = 0;
    for (uint32_t c = 0; c < kClients; ++c) {
      CMessageWriter writer;
      server.WriteClientUpdate(c, writer, budgetBits);
      bits += writer.GetBitCount();
    }
    return bits;
  }

  CObjectReplServer server{nullptr, &BenchClock};
  std::unique_ptr<CWorld> world;
  std::vector<std::unique_ptr<CEngineObject>> objects;
  size_t frame = 0;
};

void BM_ReplicationPass(benchmark::State& state) {
  Scene scene(static_cast<uint32_t>(state.range(0)));
  const auto budget = static_cast<uint32_t>(state.range(1));
  uint64_t bits = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    bits += scene.Frame(budget);
    ++frames;
  }
  const double perClientFrame = double(bits) / double(frames) / double(Scene::kClients);
  state.counters["bits_per_client_frame"] = perClientFrame;
  // Only meaningful when every change fits the budget (each changed object is then sent once).
  if (budget >= 0x7FFFFFFF)
    state.counters["bits_per_changed_object"] = perClientFrame / (double(scene.objects.size()) / 10.0);
}

// Unlimited budget (every change sent each frame), then a 128 kbit/s client's half share at 30 Hz.
BENCHMARK(BM_ReplicationPass)->Args({10000, 0x7FFFFFFF})->Args({10000, 2133})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
