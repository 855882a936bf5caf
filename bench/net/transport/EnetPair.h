// The peer transport: two ENet hosts on 127.0.0.1, one channel, incoming and outgoing bandwidth
// both set to the configured rate. Loss is injected through each host's receive intercept.
#pragma once

#include <memory>

#include "bench/net/transport/TransportHarness.h"

namespace qv::bench {

// Calls enet_initialize once; false when ENet cannot start.
bool InitEnet();
std::unique_ptr<ITransportPair> MakeEnetPair();

}  // namespace qv::bench
