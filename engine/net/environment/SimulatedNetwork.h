// An in-memory IPv4 datagram network on a virtual clock, for deterministic transport tests.
//
// Sockets made by CreateSocket bind to virtual endpoints on one imaginary machine that owns every
// address: a socket bound to address 0 receives for every address at its port, and sends from the
// host address (127.0.0.1 unless SetHostAddress says otherwise). Port 0 picks a free port from
// 49152 up; a bind that overlaps a bound endpoint fails, as on the real socket without
// SO_REUSEADDR.
//
// A datagram travels on a link: the ordered pair (sender's endpoint, destination as given to
// SendTo). Each link has its impairment settings (the network-wide default unless set) and its
// counters. Every random choice comes from one generator seeded at construction, so the same seed
// and the same schedule of calls give the same run. Copies are delivered in the order of their
// due time (send time + delay + jitter + reorder hold), ties in send order.
//
// Partitions drop every datagram sent between two endpoints, both ways, until lifted; copies
// already on their way still arrive. A destination without a socket at send time loses the
// datagram; copies still waiting when their receiver closes are discarded.
//
// Threads
// - Every function of the network and of its sockets may be called from any thread (one lock
//   guards the whole network). A socket follows the IDatagramSocket contract.
// - Wait blocks until a datagram is due at the virtual time, the virtual clock reaches the
//   deadline, Wake is called or the socket closes: a waiting thread is driven by whoever advances
//   the clock, never by real time.
// - The clock must outlive the network and every socket made by it; sockets may outlive the
//   network object.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/net/environment/Impairment.h"
#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/environment/VirtualClock.h"

namespace qv {

class CSimulatedNetwork final : public IDatagramSocketFactory {
 public:
  static constexpr uint32_t kDefaultHostAddress = 0x7f000001;
  static constexpr uint16_t kFirstEphemeralPort = 49152;

  CSimulatedNetwork(CVirtualClock& clock, uint64_t seed);
  ~CSimulatedNetwork() override;
  CSimulatedNetwork(const CSimulatedNetwork&) = delete;
  CSimulatedNetwork& operator=(const CSimulatedNetwork&) = delete;

  std::unique_ptr<IDatagramSocket> CreateSocket() override;

  void SetHostAddress(uint32_t address);
  void SetDefaultImpairment(const ImpairmentSettings& settings);
  void SetLinkImpairment(const Ipv4Endpoint& from, const Ipv4Endpoint& to,
                         const ImpairmentSettings& settings);
  // The link goes back to the default settings.
  void ClearLinkImpairment(const Ipv4Endpoint& from, const Ipv4Endpoint& to);
  void SetPartition(const Ipv4Endpoint& a, const Ipv4Endpoint& b, bool partitioned);
  // With a filter, a corruption is only made where the filter says the receiver would catch it
  // (see CImpairmentModel). Null removes it.
  void SetCorruptionFilter(CorruptionFilter filter);

  NetLinkCounters GetLinkCounters(const Ipv4Endpoint& from, const Ipv4Endpoint& to) const;
  NetLinkCounters GetTotalCounters() const;
  // The virtual time at which the earliest waiting copy is due; false when none waits.
  bool GetNextDueMs(uint32_t* dueMs) const;
  // Threads blocked in Wait that have seen every change so far (a clock move, a datagram, a
  // Wake or a Close empties the count until each waiter has checked again and gone back to
  // sleep). A test that sees its waiter counted knows the waiter has taken its deadline, has
  // reacted to the last Advance, and will react to the next one.
  size_t GetBlockedWaiterCount() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace qv
