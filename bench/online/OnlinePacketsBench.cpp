// 1,200-byte packets between two users: one-way latency (p99, microseconds) and throughput.
//   - in process: two LocalClients of one universe, against a plain std::deque hand-off;
//   - through the daemon: two RemoteClients of a DaemonServer on its own thread, against a raw UDP
//     socket pair on 127.0.0.1.
// Latency runs send one packet and wait for it; throughput runs send a burst of 64 then read them.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/online/local/daemon/client/RemoteClient.h"
#include "engine/online/local/daemon/server/DaemonServer.h"
#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

constexpr uint32_t kPacketBytes = 1200;
constexpr int kBurst = 64;
using Clock = std::chrono::steady_clock;

// Per-iteration times in microseconds; reports their p99.
struct Samples {
  std::vector<double> micros;
  void Add(Clock::duration d) { micros.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  // Sorts the samples in place and sets the median as well as the p99. With 200 samples these are
  // the sorted values at indexes 100 and 198. Without samples it sets no counters, which also
  // keeps the index arithmetic off an empty vector.
  void Report(benchmark::State& state) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["p50_us"] = micros[micros.size() / 2];
  }
};

// Two users that have accepted each other's sessions, on some platform.
struct Pair {
  // Not owned: the setup struct that holds this Pair also holds the two clients.
  OnlinePlatform* a = nullptr;
  OnlinePlatform* b = nullptr;
  OnlineId aId, bId;
  std::vector<uint8_t> packet = std::vector<uint8_t>(kPacketBytes, 0x5A);
  std::vector<uint8_t> buffer = std::vector<uint8_t>(4096);

  bool Read(OnlinePlatform* to) {
    uint32_t size = 0;
    OnlineId sender;
    return to->Networking()->ReadP2PPacket(buffer.data(), static_cast<uint32_t>(buffer.size()), &size, &sender, 0);
  }
  // Polls without sleeping and has no time-out, so it returns only once a packet has been read.
  // Callbacks run only after a read that found nothing.
  void ReadBlocking(OnlinePlatform* to) {
    while (!Read(to)) to->RunCallbacks();
  }
  // Opens the sessions both ways (a first packet each way, accepted).
  void Open() {
    // Done during setup, so opening the sessions is in no sample. Both packets are read here as
    // well, so that the first timed read does not pick up a leftover.
    a->Networking()->SendP2PPacket(bId, packet.data(), kPacketBytes, P2PSendType::kReliable, 0);
    b->Networking()->AcceptP2PSessionWithUser(aId);
    ReadBlocking(b);
    b->Networking()->SendP2PPacket(aId, packet.data(), kPacketBytes, P2PSendType::kReliable, 0);
    a->Networking()->AcceptP2PSessionWithUser(bId);
    ReadBlocking(a);
  }
  // A sample runs from just before the send until the read succeeds, including callbacks run while
  // polling. The next packet is sent only after that, so packets do not queue behind each other.
  void Latency(benchmark::State& state, P2PSendType type) {
    Samples samples;
    for (auto _ : state) {
      const auto start = Clock::now();
      a->Networking()->SendP2PPacket(bId, packet.data(), kPacketBytes, type, 0);
      ReadBlocking(b);
      samples.Add(Clock::now() - start);
    }
    samples.Report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketBytes);
  }
  void Throughput(benchmark::State& state) {
    for (auto _ : state) {
      // The whole burst goes out before the first read, so the transport has to hold up to 64 x
      // 1,200 = 76,800 bytes of payload.
      for (int i = 0; i < kBurst; ++i)
        a->Networking()->SendP2PPacket(bId, packet.data(), kPacketBytes, P2PSendType::kReliable, 0);
      for (int i = 0; i < kBurst; ++i) ReadBlocking(b);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBurst * kPacketBytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBurst);
  }
};

// The floor for the in-process figures: one thread and no lock. Since the packet is const,
// push_back allocates and copies 1,200 bytes, while taking it out is only a move. The vector is
// freed at the end of the loop body, after the sample was taken.
void BM_DequeHandoff(benchmark::State& state) {
  std::deque<std::vector<uint8_t>> queue;
  const std::vector<uint8_t> packet(kPacketBytes, 0x5A);
  Samples samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    queue.push_back(packet);
    std::vector<uint8_t> got = std::move(queue.front());
    queue.pop_front();
    benchmark::DoNotOptimize(got.data());
    samples.Add(Clock::now() - start);
  }
  samples.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketBytes);
}
BENCHMARK(BM_DequeHandoff);

// The universe is declared first and so destroyed last, after the clients that were built on it.
struct InProcess {
  LocalUniverse universe;
  std::unique_ptr<LocalClient> a, b;
  Pair pair;
  InProcess() {
    const OnlineId aId = universe.CreateUser("a");
    const OnlineId bId = universe.CreateUser("b");
    a = std::make_unique<LocalClient>(universe, aId);
    b = std::make_unique<LocalClient>(universe, bId);
    a->Init();
    b->Init();
    // The two vectors are not listed, so they take their default initializers: the filled packet
    // and the 4,096-byte read buffer.
    pair = Pair{a.get(), b.get(), aId, bId};
    pair.Open();
  }
};

void BM_InProcessLatency(benchmark::State& state) {
  InProcess setup;
  setup.pair.Latency(state, P2PSendType::kReliable);
}
BENCHMARK(BM_InProcessLatency);

void BM_InProcessThroughput(benchmark::State& state) {
  InProcess setup;
  setup.pair.Throughput(state);
}
BENCHMARK(BM_InProcessThroughput);

// The server's thread captures this, so an object of this type has to stay where it was built.
struct ThroughDaemon {
  LocalUniverse universe;
  std::unique_ptr<DaemonServer> server;
  std::thread thread;
  std::unique_ptr<RemoteClient> a, b;
  Pair pair;
  ThroughDaemon() {
    DaemonToken token;
    std::string error;
    MakeDaemonToken(token, error);
    server = std::make_unique<DaemonServer>(universe, token, LocalClientFactory());
    // The order matters from here on: the server listens, then its thread runs, and only then do
    // the clients call Init.
    server->Listen(0, error);
    thread = std::thread([this] { server->Run(); });
    RemoteClientConfig config;
    // Taken from the server after Listen, not from the local token; it is the one field set on the
    // configuration both clients share.
    config.token = server->Token();
    a = std::make_unique<RemoteClient>(config);
    b = std::make_unique<RemoteClient>(config);
    a->Init();
    b->Init();
    // No users are created here as InProcess does; the ids are read from the clients once Init has
    // run.
    pair = Pair{a.get(), b.get(), a->User()->GetUserId(), b->User()->GetUserId()};
    pair.Open();
  }
  ~ThroughDaemon() {
    // The clients go while the server is still running. Stop then has to come before join, which
    // waits for Run to return, and the join itself is required because destroying a joinable
    // std::thread terminates the program.
    a.reset();
    b.reset();
    server->Stop();
    thread.join();
  }
};

void BM_DaemonLatency(benchmark::State& state) {
  ThroughDaemon setup;
  setup.pair.Latency(state, P2PSendType::kReliable);
}
// By default the library bases its rates and iteration counts on the main thread's CPU time, which
// would leave out the work done on the server's thread.
BENCHMARK(BM_DaemonLatency)->UseRealTime();

void BM_DaemonThroughput(benchmark::State& state) {
  ThroughDaemon setup;
  setup.pair.Throughput(state);
}
BENCHMARK(BM_DaemonThroughput)->UseRealTime();

// The raw baseline for the daemon: a sends, b receives, and only b is bound explicitly.
struct UdpPair {
  int a = -1, b = -1;
  sockaddr_in bAddress{};
  UdpPair() {
    a = socket(AF_INET, SOCK_DGRAM, 0);
    b = socket(AF_INET, SOCK_DGRAM, 0);
    bAddress.sin_family = AF_INET;
    bAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(b, reinterpret_cast<sockaddr*>(&bAddress), sizeof(bAddress));
    socklen_t length = sizeof(bAddress);
    // The bind asked for port 0, so the port the kernel chose has to be read back before Send can
    // use bAddress.
    getsockname(b, reinterpret_cast<sockaddr*>(&bAddress), &length);
    // 4 MiB requested, far above the 76,800 payload bytes of one burst; the kernel may grant less.
    const int bytes = 4 << 20;
    setsockopt(b, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
  }
  ~UdpPair() {
    close(a);
    close(b);
  }
  void Send(const uint8_t* data) {
    sendto(a, data, kPacketBytes, 0, reinterpret_cast<sockaddr*>(&bAddress), sizeof(bAddress));
  }
  // Blocks until a datagram arrives and takes exactly one; 4,096 is the room the caller's buffer
  // must have.
  void Receive(uint8_t* buffer) { recv(b, buffer, 4096, 0); }
};

// Both calls run on the benchmark's thread, so a sample covers one send and one receive through
// loopback with no second thread to wake.
void BM_UdpLatency(benchmark::State& state) {
  UdpPair udp;
  std::vector<uint8_t> packet(kPacketBytes, 0x5A), buffer(4096);
  Samples samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    udp.Send(packet.data());
    udp.Receive(buffer.data());
    samples.Add(Clock::now() - start);
  }
  samples.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketBytes);
}
BENCHMARK(BM_UdpLatency)->UseRealTime();

void BM_UdpThroughput(benchmark::State& state) {
  UdpPair udp;
  std::vector<uint8_t> packet(kPacketBytes, 0x5A), buffer(4096);
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) udp.Send(packet.data());
    // Expects the full burst to be waiting in b's receive buffer; a lost datagram would leave the
    // last recv blocked.
    for (int i = 0; i < kBurst; ++i) udp.Receive(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBurst * kPacketBytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBurst);
}
BENCHMARK(BM_UdpThroughput)->UseRealTime();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
