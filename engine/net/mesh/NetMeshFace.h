// The face of a session mesh that other modules (the game module, the net group) call: the
// mesh's operations and its listener's events in their slot order, and the node address. The
// engine's CNetMesh (core/NetMesh.h) implements it; that header tells how the mesh works.
//
// A mesh joins up to 254 nodes, each holding a reliable connection to every other node, over UDP
// sockets (the socket kind; all connections share one socket) or the online platform's
// peer-to-peer packets on one channel (the peer-to-peer kind). One node is the host: it admits
// joiners, gives out node ids and announces removals; a lost host is replaced by an election.
// Node messages start with a 4-bit MeshMessageId: 13, 14 and 15 are the engine's own; 10 leads
// messages sent with the prefix flag; every other id is the owner's.
//
// Threads: main thread only. Listener events are raised inside Tick (and inside the engine's
// per-frame state-machine update); a listener may call back into the mesh, and may change its
// node list, but must not delete the mesh from inside an event.
#pragma once

#include <cstdint>

namespace qv {

class CNetMessageRead;

// The 8-byte address of a node. Socket kind: the IPv4 address in host order, then the port in
// host order and 16 bits of 0. Peer-to-peer kind: the peer's 64-bit platform id, low half first.
// Equal when both 32-bit halves are equal, which is why the socket kind's padding is always 0.
struct MeshAddress {
  uint32_t low = 0;
  uint32_t high = 0;

  static MeshAddress FromSocket(uint32_t ipv4, uint16_t port) { return MeshAddress{ipv4, port}; }
  static MeshAddress FromU64(uint64_t value) {
    return MeshAddress{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  }
  uint64_t ToU64() const { return (uint64_t{high} << 32) | low; }
  uint32_t GetIpv4() const { return low; }
  uint16_t GetPort() const { return static_cast<uint16_t>(high); }
  bool operator==(const MeshAddress& other) const { return low == other.low && high == other.high; }
};

// MeshMessageId values the engine handles itself.
inline constexpr uint32_t kMeshMessagePrefixed = 10;
inline constexpr uint32_t kMeshMessageControl = 13;
inline constexpr uint32_t kMeshMessageStateMachine = 14;
inline constexpr uint32_t kMeshMessageGroup = 15;

// Node ids: 255 = none, 254 = every node (state-machine calls); neither is ever given out.
inline constexpr uint8_t kMeshNoNode = 255;
inline constexpr uint8_t kMeshAllNodes = 254;

// Mesh states.
enum MeshState : uint32_t {
  kMeshIdle = 0,
  kMeshConnected = 1,
  kMeshJoining = 2,
  kMeshLeaving = 3,
  kMeshClosing = 4,
  kMeshHostLost = 5,
};

// End reason types (MeshEndReason); types 3 and 9 carry a detail byte on the wire.
enum MeshEndType : uint8_t {
  kMeshEndNone = 0,
  kMeshEndJoinFailed = 1,
  kMeshEndRemoved = 3,
  kMeshEndTimedOut = 4,
  kMeshEndHostLost = 5,
  kMeshEndLeft = 6,
  kMeshEndHostClosed = 8,
  kMeshEndJoinRefused = 9,
};

class INetMesh;

// Mesh events. The owner's listener and every net state machine of the mesh get them, the owner
// first. The defaults do nothing, accept joins and propose no host.
class INetMeshListener {
 public:
  virtual ~INetMeshListener() = default;                                                     // 0
  virtual void OnNodeActivated(uint8_t /*node*/, INetMesh* /*mesh*/) {}                     // 1
  virtual void OnDisconnect(uint8_t /*node*/, uint32_t /*endType*/, uint8_t /*detail*/,
                            INetMesh* /*mesh*/) {}                                           // 2
  // joined: 1 or 0.
  virtual void OnJoinResult(INetMesh* /*mesh*/, uint32_t /*joined*/, uint32_t /*endType*/,
                            uint8_t /*detail*/) {}                                           // 3
  // `joinData` (may be null) is the requester's join data, positioned at its start.
  virtual bool AcceptJoinRequest(INetMesh* /*mesh*/, uint8_t* /*refusalReason*/,
                                 CNetMessageRead* /*joinData*/) {
    return true;
  }                                                                                          // 4
  virtual uint8_t ProposeHost(INetMesh* /*mesh*/) { return kMeshNoNode; }                    // 5
  // 255: the host is lost.
  virtual void OnHostChanged(uint8_t /*host*/, INetMesh* /*mesh*/) {}                        // 6
  // `message` is positioned after the 4-bit id.
  virtual void OnNodeMessage(CNetMessageRead* /*message*/, uint32_t /*id*/, uint8_t /*sender*/,
                             INetMesh* /*mesh*/) {}                                          // 7
  // A datagram from an address that is no node and that the online service did not take.
  virtual void OnMessage(CNetMessageRead* /*message*/, const MeshAddress& /*sender*/,
                         INetMesh* /*mesh*/) {}                                              // 8
};

class INetMesh {
 public:
  // Unregisters the mesh's state machines and releases everything it holds.
  virtual ~INetMesh() = default;                                                             // 0
  virtual uint32_t GetState() = 0;                                                           // 1
  // Not owned; null for none.
  virtual void SetListener(INetMeshListener* listener) = 0;                                  // 2
  // ProcessMessages, then Update: once per frame.
  virtual void Tick() = 0;                                                                   // 3
  virtual void Update() = 0;                                                                 // 4
  virtual void ProcessMessages() = 0;                                                        // 5
  // port 0xffff: the default port 27888. socketKind: true for UDP sockets, false for
  // peer-to-peer. meshId (-1, -1) / ~0ull: any mesh.
  virtual bool Host(uint32_t maxNodes, uint16_t port, bool socketKind, uint64_t meshId) = 0;  // 6
  // hostAddress: the host's socket address (socket kind) or platform id (peer-to-peer kind).
  // `port` is the local port to bind (socket kind). joinData may be null; the mesh keeps a clone.
  virtual void Join(const MeshAddress& hostAddress, uint16_t port, CNetMessageRead* joinData,
                    bool socketKind, uint64_t meshId) = 0;                                  // 7
  virtual void Leave() = 0;                                                                  // 8
  virtual void Close() = 0;                                                                  // 9
  virtual void KickNode(uint8_t node, uint8_t reason) = 0;                                   // 10
  // An election at the next update (the host is treated as lost, not reset). The other nodes
  // take part only when the host itself asks, or once they have lost the host too: a node that
  // alone lost its host sees its election refused and ends (end type 5) while the others keep
  // their host.
  virtual void RequestHostVote() = 0;                                                        // 11
  virtual void StartHostVote(bool start) = 0;                                                // 12
  // The message's bits (behind id 10 when `prefix` is set) to one node; false when the mesh
  // state, the node or its state does not allow it.
  virtual bool SendToNode(uint8_t node, CNetMessageRead* message, bool reliable, bool prefix,
                          bool allowWhileJoining) = 0;                                      // 13
  virtual bool SendToHost(CNetMessageRead* message, bool reliable, bool prefix,
                          bool allowWhileJoining) = 0;                                      // 14
  // Every node, the local one included.
  virtual bool SendToAll(CNetMessageRead* message, bool reliable, bool prefix,
                         bool allowWhileJoining) = 0;                                       // 15
  virtual bool SendToOthers(CNetMessageRead* message, bool reliable, bool prefix,
                            bool allowWhileJoining) = 0;                                    // 16
  virtual uint8_t GetLocalNodeId() = 0;                                                      // 17
  virtual uint8_t GetHostNodeId() = 0;                                                       // 18
  virtual bool IsHost() = 0;                                                                 // 19
  virtual uint32_t GetNodeCount() = 0;                                                       // 20
  virtual uint32_t GetMaxNodes() = 0;                                                        // 21
  // The ids in node-list order, at most `capacity` of them; the number written.
  virtual uint32_t GetNodeIds(uint8_t* ids, uint32_t capacity) = 0;                          // 22
  // The node's round trip in ms; 200 for an unknown or unconnected node.
  virtual float GetNodePing(uint8_t node) = 0;                                               // 23
  virtual uint64_t NewRandomId() = 0;                                                        // 24
  virtual void Reserved25() {}                                                               // 25
  virtual void ElectNewHost() = 0;                                                           // 26
};

}  // namespace qv
