// The shared half of the transport comparison: workloads, the payload stamp, the seeded loss rule,
// and the two-thread driver that pushes one workload through any pair of connected endpoints.
//
// A pair is two endpoints on 127.0.0.1, each serviced by its own thread the way a client and a
// server would be: the sender thread queues messages and services its endpoint, the receiver thread
// services its endpoint and hands every delivered message back to the harness. Each endpoint drops
// received datagrams by the same seeded rule (LossGate), before its transport sees them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qv::bench {

enum class WorkloadKind { kReliable, kUnreliableTicks };

struct Workload {
  std::string name;
  WorkloadKind kind = WorkloadKind::kReliable;
  uint64_t messages = 0;      // reliable: messages in all
  uint32_t messageBytes = 0;  // every message has this size
  uint32_t ticks = 0;         // unreliable: ticks at tickHz
  uint32_t perTick = 0;       // unreliable: messages per tick
  uint32_t tickHz = 60;

  uint64_t TotalMessages() const {
    return kind == WorkloadKind::kReliable ? messages : static_cast<uint64_t>(ticks) * perTick;
  }
};

struct RunConfig {
  double lossPercent = 0.0;                // per received datagram, at both ends
  uint64_t seed = 1;                       // loss decisions
  uint32_t rateBitsPerSecond = 100000000;  // configured on both transports
  double capSeconds = 30.0;                // a run still going after this is stopped and reported partial
  uint64_t outstandingBytes = 256 * 1024;  // reliable: queued but not yet delivered, at most
  double drainSeconds = 1.0;               // unreliable: wait this long after the last tick
  // The receiver sends one small unreliable message back at this rate (0: the link is one-way),
  // as a game client does with its input.
  uint32_t reverseHz = 0;
};

// Bytes that left each endpoint's socket (UDP payload) and how many datagrams carried them.
struct WireCounts {
  uint64_t bytes = 0;
  uint64_t datagrams = 0;
};

struct RunResult {
  std::string transport;
  bool completed = false;  // reliable: every message delivered; unreliable: the run finished
  std::string failure;     // set when the transport broke the run (disconnect, misorder...)
  uint64_t sent = 0;
  uint64_t delivered = 0;
  uint64_t deliveredBytes = 0;
  double seconds = 0.0;  // start to last delivery (or to the cap)
  double p50Ms = 0.0;    // one-way: queued by the sender to handed to the receiver
  double p99Ms = 0.0;
  double maxMs = 0.0;
  WireCounts wire;          // both directions
  double cpuSeconds = 0.0;  // both endpoint threads, user + system
  int64_t resends = -1;     // reliable resends, both ends; -1 when the transport does not say
  // Datagrams the kernel dropped because a receive buffer was full (all UDP sockets of the
  // machine, read from /proc/net/snmp around the run; -1 when unreadable).
  int64_t receiveBufferDrops = -1;
};

// Decides, for each datagram an endpoint receives, whether the network lost it.
class LossGate {
 public:
  LossGate(double percent, uint64_t seed) : rng_(seed), threshold_(ToThreshold(percent)) {}
  bool Drop() { return threshold_ != 0 && (rng_() >> 32) < threshold_; }
  void Enable(bool on) { enabled_ = on; }
  bool DropIfEnabled() { return enabled_ && Drop(); }

 private:
  static uint64_t ToThreshold(double percent) {
    if (percent <= 0.0) return 0;
    return static_cast<uint64_t>(percent / 100.0 * 4294967296.0);
  }
  std::mt19937_64 rng_;
  uint64_t threshold_;
  bool enabled_ = false;
};

// Every message starts with the time it was queued (steady clock, ns) and its index; the rest is
// a pattern of the index so that a corrupt delivery shows.
inline constexpr uint32_t kStampBytes = 12;
void WriteStamp(uint8_t* message, uint32_t size, uint64_t index);
// False when the message is too short or its pattern does not match its index.
bool ReadStamp(const uint8_t* message, uint32_t size, uint64_t* sentNs, uint64_t* index);
uint64_t SteadyNs();
double ThreadCpuSeconds();

// One pair of connected endpoints. Open and the wire counts run on the main thread with no
// service thread running; the Sender* calls run on the sender thread only, the Receiver* calls
// on the receiver thread only.
class ITransportPair {
 public:
  virtual ~ITransportPair() = default;
  virtual const char* Name() const = 0;
  // Creates both endpoints and connects them; loss is not applied yet.
  virtual bool Open(const RunConfig& config, std::string* error) = 0;
  // Turns the loss rule on at both endpoints.
  virtual void EnableLoss() = 0;
  virtual void SenderQueue(const uint8_t* message, uint32_t size, bool reliable) = 0;
  // Sends what is queued, takes in acknowledgements; waits up to waitMs for a datagram first.
  virtual void SenderService(uint32_t waitMs) = 0;
  // The receiver's own traffic back to the sender (RunConfig::reverseHz).
  virtual void ReceiverQueue(const uint8_t* message, uint32_t size, bool reliable) = 0;
  using Deliver = std::function<void(const uint8_t* message, uint32_t size)>;
  virtual void ReceiverService(uint32_t waitMs, const Deliver& deliver) = 0;
  // Set by either thread when the transport gave up (time-out, disconnect).
  virtual bool Broken(std::string* why) = 0;
  virtual WireCounts Wire() = 0;
  virtual int64_t Resends() { return -1; }
};

RunResult RunWorkload(ITransportPair& pair, const Workload& workload, const RunConfig& config);

}  // namespace qv::bench
