// The floor under both transports: a 64-byte datagram bounced between two plain UDP sockets on
// 127.0.0.1, one thread each (the same thread layout as the transport runs), blocking calls.
#pragma once

#include <cstdint>
#include <string>

namespace qv::bench {

struct FloorResult {
  bool ok = false;
  std::string failure;
  uint64_t roundTrips = 0;
  double seconds = 0.0;
  double p50Us = 0.0;
  double p99Us = 0.0;
  double cpuSeconds = 0.0;
};

FloorResult RunRawUdpPingPong(uint64_t roundTrips, uint32_t datagramBytes);

}  // namespace qv::bench
