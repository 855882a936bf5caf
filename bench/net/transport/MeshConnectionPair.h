// The mesh link: two socket-kind CNetConnection objects, each opened on its own UDP socket (port 0)
// and addressed to the other on 127.0.0.1. Each service thread drives its connection the way a
// mesh does: it reads the connection's datagrams (ReadPacket), keeps the ones from its peer that
// the loss rule lets through (HandleDatagram), calls Update and takes what was delivered
// (PopReceived).
//
// The mesh rules have no pacing, so the configured rate is not applied: the link is limited by the
// hold rule (no new reliable node while 9 sent ones are unacknowledged) and 8800-bit datagrams.
#pragma once

#include <memory>

#include "bench/net/transport/TransportHarness.h"

namespace qv::bench {

std::unique_ptr<ITransportPair> MakeMeshConnectionPair();

}  // namespace qv::bench
