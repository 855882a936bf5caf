// The join machines: they bring a node the host has admitted into the whole mesh.
//
// The host is the initiator; the start parameter is the joining node's id; every other node, the
// joining one included, is a participant. States: 1 start, 7 nodes learn about each other (the
// joining node adds every existing node but the host, which it has already; the others add the
// joining node), 8 they activate each other, 9 every connection has carried a pong, 2 the joining
// node's mesh is connected and its owner told, 3 the host's end. The node list of states 7 and 8
// is a data record of kind 5 (joining id in its first byte, record count in its second) and that
// many node information records, one per node but the host.
//
// Two types with the same behaviour: CNSMJoinMesh ("JoinMesh", 102, socket-kind meshes: records
// carry 48-bit addresses) and CNSMPeerJoin ("PeerJoin", 112, peer-to-peer meshes: 64-bit
// addresses). A start is only taken from the current host; a record naming address 0, the local
// address, the local id or the host id is never added.
//
// A machine that times out (15000 ms without progress) or is aborted makes the host kick the
// joining node. A member that loses the joining node while the join runs aborts its instance (it
// cannot link with the joiner), which ends the join. A participant other than the joining node
// that leaves the mesh meanwhile is no longer waited for, and nodes on their way out are left out
// of the node lists.
// Threads: main thread only.
#pragma once

#include "engine/net/mesh/core/NetMesh.h"
#include "engine/net/mesh/statemachine/NetStateMachine.h"

namespace qv {

enum NSMJoinState : uint32_t {
  kNSMJoin_ReceiveOthers = 7,
  kNSMJoin_ActivateNodes = 8,
  kNSMJoin_FullyConnected = 9,
};

inline constexpr uint32_t kNSMNodeListKind = 5;

class CNSMJoinMesh : public CNetStateMachine {
 public:
  explicit CNSMJoinMesh(CNetMesh* mesh, NSMTypeId typeId = kNSMTypeJoinMesh);

  void OnUpdate(bool finishing) override;
  void OnStateMessage(const NSMStateMessage& message, CMessageReader& extra) override;
  void OnParticipantState(uint8_t node, uint32_t state, CMessageReader& extra) override;
  void OnComplete() override;
  void OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, INetMesh* mesh) override;

  void OnStart() {}
  void ReceiveOthers(CMessageReader& reader);
  void ActivateNodes(CMessageReader& reader);
  void SendNodesForReceive();
  void SendNodesForActivate();
  void ActivateJoiningNode();
  // A record; false when it is truncated.
  virtual bool ReadNodeInfo(NodeInfo* info, CMessageReader& reader);
  virtual void WriteNodeInfo(const MeshNode& node, CMessageWriter& writer);
  // Every node connection but the local one has carried a pong.
  bool IsFullyConnected();

  // The node list message of states 7 and 8 (one reference).
  CNetMessageRead* BuildNodeList();
  uint32_t GetWaitMarker() const { return waitMarker_; }

 protected:
  CNetMesh* NetMesh() const { return static_cast<CNetMesh*>(GetMesh()); }

 private:
  // Reads the node list and calls `apply` for each record this node takes.
  template <class Apply>
  void ForEachRecord(CMessageReader& reader, Apply apply);
  // Initiator: every participant reached the current state; the next one follows.
  void Advance();

  uint32_t waitMarker_ = 0;
};

class CNSMPeerJoin final : public CNSMJoinMesh {
 public:
  explicit CNSMPeerJoin(CNetMesh* mesh) : CNSMJoinMesh(mesh, kNSMTypePeerJoin) {}
  bool ReadNodeInfo(NodeInfo* info, CMessageReader& reader) override;
  void WriteNodeInfo(const MeshNode& node, CMessageWriter& writer) override;
};

}  // namespace qv
