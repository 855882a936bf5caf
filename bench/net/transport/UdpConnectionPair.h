// Our transport: two CUDPConnection objects, each over its own POSIX datagram socket on 127.0.0.1,
// with no driver around them: each service thread feeds its connection the datagrams its socket
// receives (minus the ones the loss rule drops) and calls Update.
#pragma once

#include <memory>

#include "bench/net/transport/TransportHarness.h"

namespace qv::bench {

std::unique_ptr<ITransportPair> MakeUdpConnectionPair();

}  // namespace qv::bench
