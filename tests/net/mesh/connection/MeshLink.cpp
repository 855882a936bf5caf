/*
 * Builds a pair of connections that talk to each other over one simulated network, either through
 * plain sockets or through two test users' online services. All sockets come from the tap, so
 * whatever either end sends is recorded and can be filtered by sending port afterwards. Time moves
 * only when the clock is advanced, and each tick reads for both ends before it updates them.
 */
#include "tests/net/mesh/connection/MeshLink.h"

#include "tests/online/universeusers/UniverseTestUsers.h"

namespace qv::testing_mesh {

// The network is declared first because both users are built on it and must be destroyed before
// it.
struct MeshLink::Online {
  Online(IDatagramSocketFactory& sockets, INetClock& clock)
      : network(sockets, clock), a(network), b(network) {}
  CUniverseTestNetwork network;
  CUniverseTestUser a;
  CUniverseTestUser b;
};

// The default start time, 0xFFFF0000, is 65536 ms short of the 32-bit wrap, so a link ticked by 10
// ms crosses zero at tick 6554.
MeshLink::MeshLink(LinkKind linkKind, uint64_t seed, uint32_t startMs)
    : kind(linkKind), clock(startMs), network(clock, seed), tap(network, clock) {
  NetEnvironment net;
  net.clock = &clock;
  net.sockets = &tap;
  transportA.net = net;
  transportB.net = net;
  if (kind == LinkKind::kPeerToPeer) {
    online_ = std::make_unique<Online>(tap, clock);
    transportA.online = online_->a.Online();
    transportB.online = online_->b.Online();
    addressA = MeshAddress::FromU64(online_->a.GetLocalUserId().ToU64());
    addressB = MeshAddress::FromU64(online_->b.GetLocalUserId().ToU64());
    // The users' ports are looked up only so that SentBy can tell the two ends' datagrams apart.
    Ipv4Endpoint endpoint;
    online_->network.FindUser(online_->a.GetLocalUserId(), &endpoint);
    portA = endpoint.port;
    online_->network.FindUser(online_->b.GetLocalUserId(), &endpoint);
    portB = endpoint.port;
    a = MakeConnection(0, kChannel, false, transportA);
    b = MakeConnection(0, kChannel, false, transportB);
    a->SetRemoteAddress(addressB);
    b->SetRemoteAddress(addressA);
    a->Open(0, nullptr);
    b->Open(0, nullptr);
    return;
  }
  a = MakeConnection(0, kChannel, true, transportA);
  b = MakeConnection(0, kChannel, true, transportB);
  // Sockets must open before the addresses are made, since Open is what fills in the ports.
  a->Open(0, &portA);
  b->Open(0, &portB);
  addressA = MeshAddress::FromSocket(CSimulatedNetwork::kDefaultHostAddress, portA);
  addressB = MeshAddress::FromSocket(CSimulatedNetwork::kDefaultHostAddress, portB);
  a->SetRemoteAddress(addressB);
  b->SetRemoteAddress(addressA);
}

MeshLink::~MeshLink() {
  // The connections go first because their transports point at the users' services. Left to the
  // default order, online_ would go first, being the last member declared.
  a.reset();
  b.reset();
  online_.reset();
}

CUniverseTestUser* MeshLink::Service(int end) {
  if (online_ == nullptr) return nullptr;
  return end == 0 ? &online_->a : &online_->b;
}

void MeshLink::Pump(int end) {
  CNetConnection& connection = End(end);
  const MeshAddress& peer = end == 0 ? addressB : addressA;
  CMessageReader datagram;
  MeshAddress sender;
  // An empty datagram or one from a stranger is skipped without ending the loop, so the peer's
  // datagrams behind it are still read.
  while (connection.ReadPacket(&datagram, &sender))
    if (!datagram.IsEmpty() && sender == peer) connection.HandleDatagram(datagram);
}

// What an end sends in Update is read on the next tick at the earliest, so with no delay set an
// answer takes two ticks, 20 ms by default.
void MeshLink::Tick(uint32_t ms) {
  clock.Advance(ms);
  Pump(0);
  Pump(1);
  a->Update();
  b->Update();
}

std::vector<TappedDatagram> MeshLink::SentBy(int end) const {
  const uint16_t port = end == 0 ? portA : portB;
  std::vector<TappedDatagram> out;
  for (const TappedDatagram& d : tap.sent) {
    if (d.fromPort != port) continue;
    if (kind == LinkKind::kSocket) {
      out.push_back(d);
      continue;
    }
    // A peer-to-peer packet of the link's channel, without the provider's header.
    if (d.bytes.size() < kTestP2PHeaderBytes || d.bytes[12] != kChannel) continue;
    // Works on a copy, so the tap's record keeps its headers. In that header the channel at byte
    // 12 follows four tag bytes and the eight bytes of the sender's id.
    TappedDatagram packet = d;
    packet.bytes.erase(packet.bytes.begin(), packet.bytes.begin() + kTestP2PHeaderBytes);
    out.push_back(std::move(packet));
  }
  return out;
}

std::vector<CMessageReader> MeshLink::PopAll(int end) {
  std::vector<CMessageReader> out;
  CMessageReader message;
  while (End(end).PopReceived(&message)) out.push_back(message);
  return out;
}

}  // namespace qv::testing_mesh
