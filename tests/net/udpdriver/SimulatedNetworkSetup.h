// UDP drivers on the simulated network and a virtual clock: no real sockets and no real time.
// The drivers' receive threads block in the simulated sockets' Wait, so a test knows that every
// datagram it cares about has been read and handled once none waits on those links and the
// threads wait again.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "engine/net/environment/SeededRandom.h"
#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "tests/net/udpdriver/DriverFixture.h"

namespace qv::test {

struct SimulatedNetworkSetup {
  explicit SimulatedNetworkSetup(uint64_t seed) : network(clock, seed) {
    environment.clock = &clock;
    environment.sleeper = &sleeper;
    environment.random = &random;
    environment.sockets = &network;
  }

  // Every datagram sent on the given links (sender, destination) has been read, and
  // `receiveThreads` threads wait in Wait having seen everything. False when that does not come
  // about (a hung thread), so a test fails instead of hanging.
  bool Settle(std::initializer_list<std::pair<Ipv4Endpoint, Ipv4Endpoint>> links, size_t receiveThreads) {
    return WaitUntil([&] {
      for (const auto& [from, to] : links) {
        if (network.GetLinkCounters(from, to).queued != 0) return false;
      }
      return network.GetBlockedWaiterCount() == receiveThreads;
    });
  }

  CVirtualClock clock{kClockStart};
  CVirtualSleeper sleeper{clock};
  CSeededRandom random{1};
  CSimulatedNetwork network;
  NetEnvironment environment;
};

}  // namespace qv::test
