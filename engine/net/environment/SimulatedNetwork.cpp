/*
 * Carries datagrams between in-memory sockets through per-socket queues ordered by due time on the
 * virtual clock. SendTo finds the receiver, has the impairment model decide on the copies and
 * their delays, and queues them; ReceiveFrom and Wait compare the front of their own queue with
 * the current time. The network object and its sockets share one Core, whose single mutex guards
 * queues, settings, counters and the list of bound sockets. Changes that can end a wait go through
 * WakeAll, after which waiters check their conditions again.
 */
#include "engine/net/environment/SimulatedNetwork.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace qv {

namespace {

// The port fills the low 16 bits and the address the bits above, so different endpoints never
// share a key.
uint64_t EndpointKey(const Ipv4Endpoint& e) { return (uint64_t{e.address} << 16) | e.port; }

using LinkKey = std::pair<uint64_t, uint64_t>;

LinkKey MakeLink(const Ipv4Endpoint& from, const Ipv4Endpoint& to) {
  return {EndpointKey(from), EndpointKey(to)};
}

// Address 0 stands for every address, so it conflicts with any endpoint on the same port.
bool Overlaps(const Ipv4Endpoint& a, const Ipv4Endpoint& b) {
  return a.port == b.port && (a.address == b.address || a.address == 0 || b.address == 0);
}

struct InFlight {
  Ipv4Endpoint from;
  LinkKey link;
  std::vector<uint8_t> bytes;
};

// (due time on the unwrapped clock, send order)
using DueKey = std::pair<uint64_t, uint64_t>;

// Lives inside its socket, while Core::bound holds a raw pointer to it for as long as it is open.
// Its fields are touched only under the Core mutex.
struct SocketState {
  bool open = false;
  bool woken = false;
  Ipv4Endpoint local;
  std::map<DueKey, InFlight> queue;
};

}  // namespace

struct CSimulatedNetwork::Core {
  explicit Core(CVirtualClock& c, uint64_t seed) : clock(c), model(seed) {
    lastClock = clock.NowMs();
    // Runs with the clock's observer lock held and then takes the network mutex. Code holding the
    // network mutex must therefore not advance the clock or add or remove observers, or the two
    // locks could deadlock; reading NowMs takes no lock.
    observer = clock.AddObserver([this] {
      std::lock_guard<std::mutex> lock(mutex);
      WakeAll();
    });
  }
  // RemoveObserver waits for a running callback, so the lambda cannot touch a destroyed Core.
  ~Core() { clock.RemoveObserver(observer); }

  // The virtual time on a 64-bit axis that never wraps, so due times order simply.
  uint64_t Now() {
    const uint32_t current = clock.NowMs();
    // The signed difference survives the 32-bit wrap: from 4294967290 to 5 the step is 11. A
    // backward jump gives a negative step and adds nothing. The clock may move less than 2^31 ms
    // between two calls for the step to read as forward. Callers hold the mutex, since this
    // updates both time fields.
    const int32_t step = static_cast<int32_t>(current - lastClock);
    if (step > 0) now64 += static_cast<uint64_t>(step);
    lastClock = current;
    return now64;
  }

  const ImpairmentSettings& SettingsFor(const LinkKey& link) const {
    auto it = linkSettings.find(link);
    return it == linkSettings.end() ? defaults : it->second;
  }

  // IsFree keeps a wildcard and a specific address from sharing a port, so at most one bound
  // socket can match. Null means nobody listens there.
  SocketState* FindReceiver(const Ipv4Endpoint& to) {
    SocketState* wildcard = nullptr;
    for (SocketState* s : bound) {
      if (s->local.port != to.port) continue;
      if (s->local.address == to.address) return s;
      if (s->local.address == 0) wildcard = s;
    }
    return wildcard;
  }

  bool IsFree(const Ipv4Endpoint& e) const {
    for (const SocketState* s : bound)
      if (Overlaps(s->local, e)) return false;
    return true;
  }

  // Takes a copy out of the queue and books its fate in both the link and the total counters, with
  // the field pointer naming the outcome. The erase comes last because the link key and size are
  // read from the entry; references into it are invalid afterwards.
  void Drop(SocketState& s, std::map<DueKey, InFlight>::iterator it, uint64_t NetLinkCounters::*field) {
    NetLinkCounters& link = counters[it->second.link];
    const size_t size = it->second.bytes.size();
    link.RemoveQueued(size);
    total.RemoveQueued(size);
    ++(link.*field);
    ++(total.*field);
    s.queue.erase(it);
  }

  // Call with the mutex held, after the change is made. The new epoch tells each waiter that its
  // place in the count has already been cleared.
  void WakeAll() {
    blockedWaiters = 0;
    ++wakeEpoch;
    changed.notify_all();
  }

  bool HasDue(const SocketState& s) { return !s.queue.empty() && s.queue.begin()->first.first <= Now(); }

  CVirtualClock& clock;
  CVirtualClock::ObserverId observer = 0;
  mutable std::mutex mutex;
  std::condition_variable changed;
  uint32_t lastClock = 0;
  uint64_t now64 = 0;
  CImpairmentModel model;
  ImpairmentSettings defaults;
  std::map<LinkKey, ImpairmentSettings> linkSettings;
  std::set<LinkKey> partitions;
  std::map<LinkKey, NetLinkCounters> counters;
  NetLinkCounters total;
  std::vector<SocketState*> bound;
  // Makes each DueKey unique, so emplace never refuses a copy that is due at the same time as
  // another.
  uint64_t nextSendOrder = 0;
  // Waiters blocked since the last WakeAll; WakeAll empties the count, so a test that sees a
  // waiter counted again knows it has reacted to the change.
  size_t blockedWaiters = 0;
  uint64_t wakeEpoch = 0;
  uint16_t nextEphemeral = CSimulatedNetwork::kFirstEphemeralPort;
  uint32_t hostAddress = kDefaultHostAddress;
  std::vector<ImpairedCopy> scratch;
};

namespace {

class CSimulatedSocket final : public IDatagramSocket {
 public:
  explicit CSimulatedSocket(std::shared_ptr<CSimulatedNetwork::Core> core) : core_(std::move(core)) {}
  ~CSimulatedSocket() override { Close(); }

  bool OpenAndBind(const Ipv4Endpoint& local) override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // An open socket gives up its old binding and queue first, so it ends up closed if the new
    // bind fails.
    CloseLocked();
    Ipv4Endpoint chosen = local;
    if (chosen.port == 0) {
      // 65536 - 49152 gives 16384 candidates, each tried once. The shared counter moves past each
      // tried port, so a port just released is not handed out again until the counter comes round.
      const uint32_t range = 65536u - CSimulatedNetwork::kFirstEphemeralPort;
      bool found = false;
      for (uint32_t i = 0; i < range && !found; ++i) {
        chosen.port = core_->nextEphemeral;
        core_->nextEphemeral = core_->nextEphemeral == 65535
                                   ? CSimulatedNetwork::kFirstEphemeralPort
                                   : static_cast<uint16_t>(core_->nextEphemeral + 1);
        found = core_->IsFree(chosen);
      }
      if (!found) return false;
    } else if (!core_->IsFree(chosen)) {
      return false;
    }
    state_.local = chosen;
    state_.open = true;
    // The pointer stays valid because CloseLocked removes it and the destructor closes the socket.
    core_->bound.push_back(&state_);
    return true;
  }

  int SendTo(const void* data, size_t size, const Ipv4Endpoint& to) override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // An empty datagram is valid and may come with null data.
    if (!state_.open || size > kMaxDatagramSize || to.port == 0 || (size && !data)) return -1;
    Core& core = *core_;
    const uint64_t now = core.Now();
    Ipv4Endpoint from = state_.local;
    // Settings, partitions and counters of a socket bound to address 0 are therefore looked up
    // under the host address, not under 0.
    if (from.address == 0) from.address = core.hostAddress;
    const LinkKey link = MakeLink(from, to);
    NetLinkCounters& linkCounters = core.counters[link];
    // A partitioned send returns before the model is asked and still reports success, since a UDP
    // sender does not learn of a loss.
    if (core.partitions.count(link)) {
      ++linkCounters.sent;
      ++linkCounters.lost;
      ++core.total.sent;
      ++core.total.lost;
      return static_cast<int>(size);
    }
    core.model.Decide(core.SettingsFor(link), static_cast<const uint8_t*>(data), size, &core.scratch,
                      &linkCounters, &core.total);
    // The lookup follows the model's decision, so whether anyone listens has no influence on that
    // decision. Without a receiver each copy counts as lost.
    SocketState* receiver = core.FindReceiver(to);
    for (ImpairedCopy& copy : core.scratch) {
      if (!receiver) {
        ++linkCounters.lost;
        ++core.total.lost;
        continue;
      }
      linkCounters.AddQueued(copy.bytes.size());
      core.total.AddQueued(copy.bytes.size());
      // A copy sent at 1000 with delay 30 is due at 1030, so one sent at 1010 with delay 5
      // overtakes it at 1015.
      receiver->queue.emplace(DueKey{now + copy.delayMs, core.nextSendOrder++},
                              InFlight{from, link, std::move(copy.bytes)});
    }
    core.WakeAll();
    return static_cast<int>(size);
  }

  DatagramReceive ReceiveFrom(void* buffer, size_t capacity, size_t* received, Ipv4Endpoint* from) override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (received) *received = 0;
    if (!state_.open) return DatagramReceive::kError;
    if (!core_->HasDue(state_)) return DatagramReceive::kNothing;
    auto it = state_.queue.begin();
    const std::vector<uint8_t>& bytes = it->second.bytes;
    // The oversized copy leaves the queue, so the next call moves on to the following one;
    // received stays 0.
    if (bytes.size() > capacity) {
      core_->Drop(state_, it, &NetLinkCounters::tooLong);
      return DatagramReceive::kTruncated;
    }
    // Bytes and sender are copied out before Drop, which destroys the entry they are read from.
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    if (received) *received = bytes.size();
    if (from) *from = it->second.from;
    core_->Drop(state_, it, &NetLinkCounters::delivered);
    return DatagramReceive::kDatagram;
  }

  DatagramWait Wait(uint32_t timeoutMs) override {
    std::unique_lock<std::mutex> lock(core_->mutex);
    // Taken once, so repeated wakeups do not extend the wait, and on the 64-bit axis, so the
    // clock's wrap does not matter.
    const uint64_t deadline = core_->Now() + timeoutMs;
    for (;;) {
      // The order of the checks sets the priority: a closed socket first, then a Wake, then a due
      // datagram, then the deadline. A datagram due exactly at the deadline is thus reported as
      // readable.
      if (!state_.open) return DatagramWait::kError;
      if (state_.woken) {
        state_.woken = false;
        return DatagramWait::kWoken;
      }
      if (core_->HasDue(state_)) return DatagramWait::kReadable;
      if (core_->Now() >= deadline) return DatagramWait::kTimeout;
      const uint64_t epoch = core_->wakeEpoch;
      ++core_->blockedWaiters;
      // The checks above and the start of this wait share one hold of the mutex, so no change can
      // slip in between unnoticed.
      core_->changed.wait(lock);
      // After a WakeAll the count was already reset, and another decrement could take it below
      // zero.
      if (core_->wakeEpoch == epoch) --core_->blockedWaiters;  // woken spuriously
    }
  }

  void Wake() override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // The flag stays set until a Wait consumes it, so a Wake that comes before the Wait is not
    // lost; several in a row count as one.
    state_.woken = true;
    core_->WakeAll();
  }

  bool GetLocalAddress(Ipv4Endpoint* local) const override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!state_.open) return false;
    *local = state_.local;
    return true;
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    CloseLocked();
  }

  bool IsOpen() const override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return state_.open;
  }

 private:
  void CloseLocked() {
    if (!state_.open) return;
    while (!state_.queue.empty()) core_->Drop(state_, state_.queue.begin(), &NetLinkCounters::discarded);
    auto& bound = core_->bound;
    bound.erase(std::remove(bound.begin(), bound.end(), &state_), bound.end());
    state_.open = false;
    // Waiters on this socket now find it closed and return kError.
    core_->WakeAll();
  }

  using Core = CSimulatedNetwork::Core;
  std::shared_ptr<Core> core_;
  SocketState state_;
};

}  // namespace

CSimulatedNetwork::CSimulatedNetwork(CVirtualClock& clock, uint64_t seed)
    : core_(std::make_shared<Core>(clock, seed)) {}

CSimulatedNetwork::~CSimulatedNetwork() = default;

std::unique_ptr<IDatagramSocket> CSimulatedNetwork::CreateSocket() {
  // The socket shares ownership of the Core, which is what lets it outlive the network object.
  return std::make_unique<CSimulatedSocket>(core_);
}

void CSimulatedNetwork::SetHostAddress(uint32_t address) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->hostAddress = address;
}

void CSimulatedNetwork::SetDefaultImpairment(const ImpairmentSettings& settings) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Applies to later sends only; copies already queued keep their due times.
  core_->defaults = settings;
}

void CSimulatedNetwork::SetLinkImpairment(const Ipv4Endpoint& from, const Ipv4Endpoint& to,
                                          const ImpairmentSettings& settings) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->linkSettings[MakeLink(from, to)] = settings;
}

void CSimulatedNetwork::ClearLinkImpairment(const Ipv4Endpoint& from, const Ipv4Endpoint& to) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->linkSettings.erase(MakeLink(from, to));
}

// Stored as two one-way links, so lifting it must name the same two endpoints, in either order.
void CSimulatedNetwork::SetPartition(const Ipv4Endpoint& a, const Ipv4Endpoint& b, bool partitioned) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (partitioned) {
    core_->partitions.insert(MakeLink(a, b));
    core_->partitions.insert(MakeLink(b, a));
  } else {
    core_->partitions.erase(MakeLink(a, b));
    core_->partitions.erase(MakeLink(b, a));
  }
}

void CSimulatedNetwork::SetCorruptionFilter(CorruptionFilter filter) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->model.SetCorruptionFilter(std::move(filter));
}

NetLinkCounters CSimulatedNetwork::GetLinkCounters(const Ipv4Endpoint& from, const Ipv4Endpoint& to) const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  auto it = core_->counters.find(MakeLink(from, to));
  // A link that was never used reads as zeros, and asking does not create an entry for it.
  return it == core_->counters.end() ? NetLinkCounters{} : it->second;
}

NetLinkCounters CSimulatedNetwork::GetTotalCounters() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->total;
}

size_t CSimulatedNetwork::GetBlockedWaiterCount() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->blockedWaiters;
}

bool CSimulatedNetwork::GetNextDueMs(uint32_t* dueMs) const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  const uint64_t now = core_->Now();
  bool any = false;
  uint64_t earliest = 0;
  for (const SocketState* s : core_->bound) {
    if (s->queue.empty()) continue;
    const uint64_t due = s->queue.begin()->first.first;
    if (!any || due < earliest) earliest = due;
    any = true;
  }
  // Goes back to the wrapping 32-bit clock. Now has just refreshed lastClock, and unsigned
  // arithmetic also covers overdue copies: 10 ms late at clock 500 gives 490.
  if (any && dueMs) *dueMs = core_->lastClock + static_cast<uint32_t>(earliest - now);
  return any;
}

}  // namespace qv
