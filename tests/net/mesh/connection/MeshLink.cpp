#include "tests/net/mesh/connection/MeshLink.h"

namespace qv::testing_mesh {

struct MeshLink::Online {};

MeshLink::MeshLink(LinkKind linkKind, uint64_t seed, uint32_t startMs)
    : kind(linkKind), clock(startMs), network(clock, seed), tap(network, clock) {
  NetEnvironment net;
  net.clock = &clock;
  net.sockets = &tap;
  transportA.net = net;
  transportB.net = net;
  a = MakeConnection(0, kChannel, true, transportA);
  b = MakeConnection(0, kChannel, true, transportB);
  a->Open(0, &portA);
  b->Open(0, &portB);
  addressA = MeshAddress::FromSocket(CSimulatedNetwork::kDefaultHostAddress, portA);
  addressB = MeshAddress::FromSocket(CSimulatedNetwork::kDefaultHostAddress, portB);
  a->SetRemoteAddress(addressB);
  b->SetRemoteAddress(addressA);
}

MeshLink::~MeshLink() {
  a.reset();
  b.reset();
}

void MeshLink::Pump(int end) {
  CNetConnection& connection = End(end);
  const MeshAddress& peer = end == 0 ? addressB : addressA;
  CMessageReader datagram;
  MeshAddress sender;
  while (connection.ReadPacket(&datagram, &sender))
    if (!datagram.IsEmpty() && sender == peer) connection.HandleDatagram(datagram);
}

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
  for (const TappedDatagram& d : tap.sent)
    if (d.fromPort == port) out.push_back(d);
  return out;
}

std::vector<CMessageReader> MeshLink::PopAll(int end) {
  std::vector<CMessageReader> out;
  CMessageReader message;
  while (End(end).PopReceived(&message)) out.push_back(message);
  return out;
}

}  // namespace qv::testing_mesh
