// Peer-to-peer packets of 1,200 bytes (reliable) between two in-process LocalClients, against a
// direct std::deque + std::mutex hand-off of the same bytes, in one run. The sender runs on its
// own thread; the reader polls on the benchmark's thread.
// - Throughput: 1,000 packets per iteration sent as fast as the transport takes them.
// - Latency: 1,000 packets per iteration, each sent only after the one before was read, so the
//   figure is the one-way time of a packet, not of a queue; counters p50_us and p99_us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

constexpr uint32_t kPacketBytes = 1200;
constexpr int kPackets = 1000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The baseline: the same bytes handed over through a locked queue.
class DequeLink {
 public:
  bool Send(const uint8_t* data, uint32_t size) {
    std::vector<uint8_t> packet(data, data + size);
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(packet));
    return true;
  }
  bool Read(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    std::vector<uint8_t> packet;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return false;
      packet = std::move(queue_.front());
      queue_.pop_front();
    }
    *size = static_cast<uint32_t>(packet.size());
    std::memcpy(buffer, packet.data(), std::min(*size, capacity));
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<std::vector<uint8_t>> queue_;
};

// Two signed-in clients with an accepted session, the sender's user stamped by the universe.
class ClientLink {
 public:
  ClientLink() {
    sender_.Init();
    reader_.Init();
    sending_ = sender_.Networking();
    reading_ = reader_.Networking();
    reading_->AcceptP2PSessionWithUser(senderId_);
  }
  ~ClientLink() {
    reader_.Shutdown();
    sender_.Shutdown();
  }
  bool Send(const uint8_t* data, uint32_t size) {
    return sending_->SendP2PPacket(readerId_, data, size, P2PSendType::kReliable, 0);
  }
  bool Read(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    OnlineId from;
    return reading_->ReadP2PPacket(buffer, capacity, size, &from, 0);
  }

 private:
  LocalUniverse universe_;
  OnlineId senderId_ = universe_.CreateUser("sender");
  OnlineId readerId_ = universe_.CreateUser("reader");
  LocalClient sender_{universe_, senderId_};
  LocalClient reader_{universe_, readerId_};
  PlatformNetworking* sending_ = nullptr;
  PlatformNetworking* reading_ = nullptr;
};

template <typename Link>
void Throughput(benchmark::State& state) {
  Link link;
  uint8_t packet[kPacketBytes] = {};
  uint8_t buffer[kPacketBytes];
  for (auto _ : state) {
    std::thread sender([&] {
      for (int i = 0; i < kPackets;) {
        std::memcpy(packet, &i, sizeof i);
        if (link.Send(packet, kPacketBytes)) ++i;
      }
    });
    for (int got = 0; got < kPackets;) {
      uint32_t size = 0;
      if (link.Read(buffer, sizeof buffer, &size)) ++got;
    }
    sender.join();
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
  state.SetBytesProcessed(state.iterations() * kPackets * int64_t{kPacketBytes});
}

template <typename Link>
void Latency(benchmark::State& state) {
  Link link;
  std::vector<int64_t> samples;
  uint8_t buffer[kPacketBytes];
  for (auto _ : state) {
    std::atomic<int> read{0};
    std::thread sender([&] {
      uint8_t packet[kPacketBytes] = {};
      for (int i = 0; i < kPackets; ++i) {
        while (read.load(std::memory_order_acquire) < i) {
        }
        const int64_t stamp = NowNs();
        std::memcpy(packet, &stamp, sizeof stamp);
        while (!link.Send(packet, kPacketBytes)) {
        }
      }
    });
    for (int got = 0; got < kPackets;) {
      uint32_t size = 0;
      if (!link.Read(buffer, sizeof buffer, &size)) continue;
      const int64_t now = NowNs();
      int64_t stamp = 0;
      std::memcpy(&stamp, buffer, sizeof stamp);
      samples.push_back(now - stamp);
      read.store(++got, std::memory_order_release);
    }
    sender.join();
  }
  std::sort(samples.begin(), samples.end());
  auto percentile = [&](double p) {
    return samples.empty() ? 0.0 : samples[static_cast<size_t>(p * (samples.size() - 1))] / 1000.0;
  };
  state.counters["p50_us"] = percentile(0.50);
  state.counters["p99_us"] = percentile(0.99);
  state.SetItemsProcessed(state.iterations() * kPackets);
}

void BM_LocalClientThroughput(benchmark::State& state) { Throughput<ClientLink>(state); }
void BM_DequeThroughput(benchmark::State& state) { Throughput<DequeLink>(state); }
void BM_LocalClientLatency(benchmark::State& state) { Latency<ClientLink>(state); }
void BM_DequeLatency(benchmark::State& state) { Latency<DequeLink>(state); }

BENCHMARK(BM_LocalClientThroughput)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DequeThroughput)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocalClientLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DequeLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
