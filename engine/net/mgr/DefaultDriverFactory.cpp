// The engine's two driver kinds, and the UDP one as the engine's socket operations find it.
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

namespace qv {

CUDPDriver* FindUdpDriver(NetMgr& manager, bool create) {
  CNetDriver* driver = create ? manager.FindOrCreateDriver(kNetDriverUdp) : manager.FindDriver(kNetDriverUdp);
  return dynamic_cast<CUDPDriver*>(driver);
}

}  // namespace qv
