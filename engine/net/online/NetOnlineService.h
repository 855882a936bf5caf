// What the transport asks of the online service: a datagram from an address that has no
// connection is offered to it before it is dropped. The full online service replaces this small
// interface with its own; the transport keeps calling only this operation.
//
// Threads: main thread (the UDP driver forwards queued packets from its main-thread update).
#pragma once

#include <cstdint>

namespace qv {

class INetOnlineService {
 public:
  virtual ~INetOnlineService() = default;
  // `address` is the sender's IPv4 address as 4 bytes, least significant first; `port` is in host
  // order. True when the service took the packet.
  virtual bool HandleUnknownPacket(const uint8_t* bytes, uint32_t byteCount, const uint8_t address[4],
                                   uint16_t port) = 0;
};

}  // namespace qv
