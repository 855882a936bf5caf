// Two mesh connections joined over the simulated network on a virtual clock, over either
// transport, ticked in lockstep. Everything is seeded, so a run repeats exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/mesh/connection/NetConnection.h"
#include "tests/net/mesh/connection/TappedNetwork.h"

namespace qv {
class CUniverseTestUser;
}

namespace qv::testing_mesh {

enum class LinkKind { kSocket, kPeerToPeer };

inline std::string LinkKindName(LinkKind kind) { return kind == LinkKind::kSocket ? "Socket" : "PeerToPeer"; }

// Releases a counted connection.
struct ConnectionRelease {
  void operator()(CNetConnection* connection) const { connection->Release(); }
};
using ConnectionRef = std::unique_ptr<CNetConnection, ConnectionRelease>;

inline ConnectionRef MakeConnection(uint32_t flags, int32_t channel, bool socketKind,
                                    const MeshTransport& transport) {
  CNetConnection* connection = CreateNetConnection(flags, channel, socketKind, transport);
  connection->AddRef();
  return ConnectionRef(connection);
}

class MeshLink {
 public:
  static constexpr int32_t kChannel = 3;

  MeshLink(LinkKind kind, uint64_t seed, uint32_t startMs = 0xFFFF0000u);
  ~MeshLink();

  // Reads every datagram waiting for each end, then updates both.
  void Tick(uint32_t ms = 10);
  // Reads what waits for one end and hands the peer's datagrams to its connection.
  void Pump(int end);

  CNetConnection& End(int end) { return end == 0 ? *a : *b; }
  // The mesh datagrams (checksum byte first) that an end has sent so far, in order, with the
  // time each was sent.
  std::vector<TappedDatagram> SentBy(int end) const;
  // The peer-to-peer kind's online service of an end (null for the socket kind).
  CUniverseTestUser* Service(int end);
  // Every message still waiting at an end.
  std::vector<CMessageReader> PopAll(int end);

  LinkKind kind;
  CVirtualClock clock;
  CSimulatedNetwork network;
  CTappedSocketFactory tap;
  MeshTransport transportA;
  MeshTransport transportB;
  MeshAddress addressA;
  MeshAddress addressB;
  uint16_t portA = 0;
  uint16_t portB = 0;
  ConnectionRef a;
  ConnectionRef b;

 private:
  struct Online;
  std::unique_ptr<Online> online_;
};

}  // namespace qv::testing_mesh
