// The per-client object update choice: 10,000 replicated objects, a tenth of them changing per
// frame, one remote client with a frame's share of 256000 bits per second at 30 frames.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/net/message/Message.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/server/clients/ServerClients.h"
#include "tests/server/clients/FakeServer.h"

namespace qv {
namespace {

constexpr uint16_t kObjects = 10000;

// The fake server with flat per-object tables, so the figure is the pass's own cost.
class BenchServer final : public test::FakeServer {
 public:
  uint32_t GetReplicationFlags(CEngineObject&) override { return kMovementReplPosition | kMovementReplRotation; }
  uint32_t GetClientPendingFlags(CClientLink&, CEngineObject& object) override {
    return pendingByIndex[object.objectId];
  }
  void SetClientPendingFlags(CClientLink&, CEngineObject& object, uint32_t flags) override {
    pendingByIndex[object.objectId] = flags;
  }
  std::vector<uint32_t> pendingByIndex = std::vector<uint32_t>(kObjects, 0);
};

struct Scene {
  explicit Scene(uint32_t budgetPerPass) {
    server.capacity = kObjects;
    clients.AddClient(&connection, false);
    client = clients.FindClient(&connection);
    client->worldInfoState = kWorldInfoSent;
    connection.budgetPerPass = budgetPerPass;
    clients.AddPlayer(client, 0)->position = {0.0f, 0.0f, 0.0f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-2000.0f, 2000.0f);
    for (uint16_t i = 0; i < kObjects; ++i) {
      CEngineObject* object = server.AddObject(i, kMovementReplPosition | kMovementReplRotation);
      object->SetPosition({place(random), 0.0f, place(random)});
      client->entries[i].lastComplete = 0xFFFFFFFF;  // never forced: only changes are sent
    }
  }

  // A tenth of the objects move; the clock advances one 33 ms frame.
  void ChangeSome(std::mt19937& random) {
    server.nowMs += 33;
    std::uniform_int_distribution<int> pick(0, kObjects - 1);
    for (int i = 0; i < kObjects / 10; ++i) {
      CEngineObject* object = server.allObjects[pick(random)];
      server.pendingByIndex[object->objectId] |= kPendingPosition | kPendingRotation;
    }
    for (auto& entry : client->entries) entry.lastComplete = server.nowMs;
  }

  BenchServer server;
  CServerClients clients{server};
  test::FakeConnection connection;
  CClientLink* client = nullptr;
};

void BM_WriteObjectUpdates(benchmark::State& state) {
  const uint32_t budget = static_cast<uint32_t>(state.range(0));
  Scene scene(budget);
  std::mt19937 random(11);
  uint64_t bits = 0;
  uint64_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.ChangeSome(random);
    CMessageWriter writer;
    state.ResumeTiming();
    scene.clients.WriteObjectUpdates(*scene.client, writer, budget, scene.server.nowMs);
    bits += writer.GetBitCount();
    state.PauseTiming();
    CMessageReader reader(writer);
    MovementEntry entry;
    while (reader.GetBitsLeft() > 0 &&
           ReadMovementEntry(reader, RotationEncoding::Compressed, entry) == MovementReadStatus::Ok) {
      ++records;
    }
    state.ResumeTiming();
  }
  state.counters["bits_per_object"] =
      records == 0 ? 0.0 : static_cast<double>(bits) / static_cast<double>(records);
  state.counters["objects_per_pass"] = static_cast<double>(records) / static_cast<double>(state.iterations());
}
// A frame's share at 256000 bits per second and 30 frames, and an unlimited (local) budget.
BENCHMARK(BM_WriteObjectUpdates)->Arg(256000 / 30)->Arg(0x7FFFFFFF)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
