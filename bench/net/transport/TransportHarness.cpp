/*
 * Runs one workload through a transport pair on a sender and a receiver thread and turns the
 * outcome into figures. The sender stamps each message with its queueing time and index; the
 * receiver checks the stamp and derives the latency from it. The delivered count flows back to the
 * sender, where it limits how much reliable data is outstanding, and a shared stop flag lets
 * either thread end both loops. The pair must open before loss is enabled and the threads start,
 * and the plain shared variables are read only after both joins.
 */
#include "bench/net/transport/TransportHarness.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace qv::bench {
namespace {

// The result wraps at 256: index 2 at offset 12 gives 262 + 84 + 1 = 347, stored as 91. Only the
// low bits of the index matter, so the writer's 64-bit index and the reader's 32-bit one give the
// same byte.
uint8_t PatternByte(uint64_t index, uint32_t offset) {
  return static_cast<uint8_t>(index * 131u + offset * 7u + 1u);
}

// Partially reorders the caller's vector instead of sorting it. Five values at 0.5 give k = 2, the
// third smallest.
double Percentile(std::vector<float>& values, double fraction) {
  if (values.empty()) return 0.0;
  const size_t k =
      std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

// The RcvbufErrors counter of the Udp line of /proc/net/snmp, or -1.
int64_t ReadReceiveBufferErrors() {
  FILE* file = std::fopen("/proc/net/snmp", "r");
  if (!file) return -1;
  char names[1024];
  char values[1024];
  int64_t result = -1;
  while (std::fgets(names, sizeof names, file)) {
    // The file has two Udp: lines, names first and numbers second, so the two are walked in step
    // and matched by position. The colon keeps UdpLite lines out.
    if (std::strncmp(names, "Udp:", 4) != 0) continue;
    if (!std::fgets(values, sizeof values, file)) break;
    char* nameSave = nullptr;
    char* valueSave = nullptr;
    char* name = strtok_r(names, " \n", &nameSave);
    char* value = strtok_r(values, " \n", &valueSave);
    while (name && value) {
      if (std::strcmp(name, "RcvbufErrors") == 0) result = std::strtoll(value, nullptr, 10);
      name = strtok_r(nullptr, " \n", &nameSave);
      value = strtok_r(nullptr, " \n", &valueSave);
    }
    break;
  }
  std::fclose(file);
  return result;
}

}  // namespace

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Counts the calling thread alone, so a thread has to take both its start and end readings itself.
double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Layout: time in bytes 0 to 7, low 32 bits of the index in 8 to 11, pattern from kStampBytes on.
// The size must be at least kStampBytes, which RunWorkload ensures.
void WriteStamp(uint8_t* message, uint32_t size, uint64_t index) {
  const uint64_t now = SteadyNs();
  const uint32_t index32 = static_cast<uint32_t>(index);
  std::memcpy(message, &now, 8);
  std::memcpy(message + 8, &index32, 4);
  for (uint32_t i = kStampBytes; i < size; ++i) message[i] = PatternByte(index, i);
}

bool ReadStamp(const uint8_t* message, uint32_t size, uint64_t* sentNs, uint64_t* index) {
  if (size < kStampBytes) return false;
  uint32_t index32 = 0;
  std::memcpy(sentNs, message, 8);
  std::memcpy(&index32, message + 8, 4);
  *index = index32;
  for (uint32_t i = kStampBytes; i < size; ++i) {
    if (message[i] != PatternByte(index32, i)) return false;
  }
  return true;
}

RunResult RunWorkload(ITransportPair& pair, const Workload& workload, const RunConfig& config) {
  RunResult result;
  result.transport = pair.Name();
  std::string error;
  if (!pair.Open(config, &error)) {
    result.failure = "open failed: " + error;
    return result;
  }
  pair.EnableLoss();
  const int64_t receiveBufferErrors0 = ReadReceiveBufferErrors();

  const bool reliable = workload.kind == WorkloadKind::kReliable;
  const uint64_t total = workload.TotalMessages();
  const uint32_t size = std::max(workload.messageBytes, kStampBytes);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> sentCount{0};
  std::atomic<uint64_t> lastDeliveryNs{0};
  std::mutex failureLock;
  std::string failure;
  // Both threads may call this, hence the lock. The first reason is kept, and later ones caused by
  // the shutdown do not replace it.
  auto fail = [&](const std::string& why) {
    std::lock_guard<std::mutex> hold(failureLock);
    if (failure.empty()) failure = why;
    stop = true;
  };

  std::vector<float> latencyMs;
  latencyMs.reserve(static_cast<size_t>(std::min<uint64_t>(total, 4000000)));
  uint64_t deliveredBytes = 0;
  double senderCpu = 0.0;
  double receiverCpu = 0.0;
  const uint64_t startNs = SteadyNs();
  const uint64_t capNs = static_cast<uint64_t>(config.capSeconds * 1e9);
  bool capHit = false;

  std::thread receiver([&] {
    const double cpu0 = ThreadCpuSeconds();
    uint64_t expected = 0;
    const ITransportPair::Deliver deliver = [&](const uint8_t* message, uint32_t bytes) {
      uint64_t sentNs = 0;
      uint64_t index = 0;
      // Taken before the pattern check, so verifying a large message does not add to its own
      // latency.
      const uint64_t now = SteadyNs();
      if (bytes != size || !ReadStamp(message, bytes, &sentNs, &index)) {
        fail("a delivered message was corrupt");
        return;
      }
      if (reliable) {
        // The stamp carries 32 bits, so the expected index is masked to match after it passes
        // 4294967295.
        if (index != (expected & 0xffffffffu)) {
          fail("reliable message " + std::to_string(index) + " delivered where " + std::to_string(expected) +
               " was due");
          return;
        }
        ++expected;
      }
      latencyMs.push_back(static_cast<float>(static_cast<double>(now - sentNs) * 1e-6));
      deliveredBytes += bytes;
      lastDeliveryNs.store(now, std::memory_order_relaxed);
      const uint64_t count = delivered.fetch_add(1, std::memory_order_acq_rel) + 1;
      if (reliable && count == total) stop = true;
    };
    const uint64_t reverseNs = config.reverseHz ? 1000000000ull / config.reverseHz : 0;
    uint64_t reverseDue = startNs;
    uint8_t reverse[16] = {};
    while (!stop.load(std::memory_order_acquire)) {
      if (reverseNs && SteadyNs() >= reverseDue) {
        pair.ReceiverQueue(reverse, sizeof reverse, false);
        // Advancing from the due time rather than from now keeps the average rate; after a delay
        // the missed sends go out one per loop pass.
        reverseDue += reverseNs;
      }
      pair.ReceiverService(1, deliver);
    }
    receiverCpu = ThreadCpuSeconds() - cpu0;
  });

  std::thread sender([&] {
    const double cpu0 = ThreadCpuSeconds();
    std::vector<uint8_t> message(size);
    uint64_t next = 0;
    const uint64_t tickNs = 1000000000ull / std::max(1u, workload.tickHz);
    uint32_t tick = 0;
    while (!stop.load(std::memory_order_acquire)) {
      const uint64_t now = SteadyNs();
      if (now - startNs > capNs) {
        capHit = true;
        break;
      }
      uint32_t waitMs = 1;
      if (reliable) {
        // Checked before each message is queued: at 16 KB with a 256 KB limit, 16 messages may be
        // undelivered, and the next waits for a delivery.
        while (next < total &&
               (next - delivered.load(std::memory_order_acquire)) * size < config.outstandingBytes) {
          WriteStamp(message.data(), size, next);
          pair.SenderQueue(message.data(), size, true);
          ++next;
        }
        sentCount.store(next, std::memory_order_relaxed);
      } else {
        // Tick 0 is due at once. At 60 Hz a tick is 16666666 ns, and a late pass sends all the
        // ticks that have come due, so none are dropped.
        while (tick < workload.ticks && now - startNs >= tick * tickNs) {
          for (uint32_t i = 0; i < workload.perTick; ++i) {
            WriteStamp(message.data(), size, next++);
            pair.SenderQueue(message.data(), size, false);
          }
          ++tick;
        }
        sentCount.store(next, std::memory_order_relaxed);
        // A tick may start up to 1 ms late; its messages are stamped when queued, so that
        // costs no measured latency.
        if (tick >= workload.ticks) {
          const uint64_t endNs =
              startNs + workload.ticks * tickNs + static_cast<uint64_t>(config.drainSeconds * 1e9);
          // Under loss the counts may never match, so the drain time after the last tick bounds
          // the wait.
          if (delivered.load(std::memory_order_acquire) == next || SteadyNs() >= endNs) break;
        }
      }
      pair.SenderService(waitMs);
      std::string why;
      if (pair.Broken(&why)) {
        fail(why);
        break;
      }
    }
    // Needed on the normal exits too, as the receiver loop ends only on this flag.
    stop = true;
    senderCpu = ThreadCpuSeconds() - cpu0;
  });

  sender.join();
  receiver.join();

  result.sent = sentCount.load();
  result.delivered = delivered.load();
  result.deliveredBytes = deliveredBytes;
  result.failure = failure;
  // An unreliable run counts as completed even with messages lost, as long as it neither failed
  // nor hit the cap.
  result.completed = failure.empty() && (reliable ? result.delivered == total : !capHit);
  const uint64_t endNs = result.completed && reliable ? lastDeliveryNs.load() : SteadyNs();
  result.seconds = static_cast<double>(endNs - startNs) * 1e-9;
  // Ends the measured time at the last delivery, leaving out the drain wait. With nothing
  // delivered, the time up to the joins stands.
  if (!reliable && result.completed && lastDeliveryNs.load() > startNs) {
    result.seconds = static_cast<double>(lastDeliveryNs.load() - startNs) * 1e-9;
  }
  result.p50Ms = Percentile(latencyMs, 0.50);
  result.p99Ms = Percentile(latencyMs, 0.99);
  result.maxMs = latencyMs.empty() ? 0.0 : *std::max_element(latencyMs.begin(), latencyMs.end());
  result.wire = pair.Wire();
  result.cpuSeconds = senderCpu + receiverCpu;
  result.resends = pair.Resends();
  const int64_t receiveBufferErrors1 = ReadReceiveBufferErrors();
  // If either reading failed, the drop count keeps its default instead of a false difference.
  if (receiveBufferErrors0 >= 0 && receiveBufferErrors1 >= 0) {
    result.receiveBufferDrops = receiveBufferErrors1 - receiveBufferErrors0;
  }
  return result;
}

}  // namespace qv::bench
