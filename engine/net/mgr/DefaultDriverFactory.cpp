// The engine's two driver kinds.
#include "engine/net/loopback/LocalNetDriver.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/udpdriver/UdpDriver.h"

namespace qv {

std::unique_ptr<CNetDriver> CreateDefaultNetDriver(uint32_t type, INetDriverOwner* owner) {
  switch (type) {
    case kNetDriverLoopback:
      return std::make_unique<CLocalNetDriver>(owner);
    case kNetDriverUdp:
      return std::make_unique<CUDPDriver>(owner);
    default:
      return nullptr;
  }
}

}  // namespace qv
