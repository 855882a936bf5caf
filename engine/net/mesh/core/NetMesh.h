// CNetMesh: one node's view of a session mesh, and the mesh's own forwarding listener.
//
// What it does
// - Holds the node list (MeshNode: one per node, the local one included, each with a counted
//   connection; the local node's connection goes to its own address) and the connection manager.
// - Host side: gives out node ids (never 254 or 255, never one in use), admits one join at a time
//   (the join-busy flag, cleared when the join machine ends or after 10000 ms; further requests
//   wait in a queue of at most kMeshPendingJoinLimit), announces removals.
// - Joining side: sends the join request at once and every 1500 ms, gives up after 24000 ms, and
//   takes the reply only from the address it asked (the main connection's remote address); the
//   join machine then completes the join.
// - Node messages: id 13 is handled here, id 14 goes to the state machine dispatch, every other id
//   to the listeners.
// - Host loss: a node that stays silent 12000 ms is removed; a removed host resets the mesh (type
//   5) unless a host vote is pending (the owner asks for one with RequestHostVote, for example
//   from OnDisconnect of the host), in which case the nodes elect and migrate to a new host.
//
// Trust
// - Join replies only from the joined address; kMeshNodeRemoved only from the current host;
//   kMeshJoinConfirm only on the host, from a node still joining whose join machine has not
//   started.
// - kMeshNodeLost reports a lost link. The host removes the named node for everyone only when its
//   own link to it has gone quiet too (kMeshQuietLinkMs). While the host still hears it, the
//   report waits: when the host loses it as well it goes; a node still joining is left to its
//   join (a member that cannot reach it ends the join machine, which makes the host remove the
//   joiner); when the host has heard a member all along for kMeshQuietLinkMs after the report
//   (and after its join), the reporter is the node cut off from a live member and is removed
//   instead. A report can thus cost only its sender, never another member or a joiner, and every
//   node keeps a link to every other.
// - HostVote starts are taken from the host, or while this node has lost the host as well (it is
//   electing, the host is no longer listed, or its link to the host is quiet), so that no member
//   can start an election while the host lives. MigrateH starts are taken from the current host,
//   or from the initiator of the vote whose result this node took, naming that vote's winner,
//   once (a later replay of that hand-over is not taken).
// - A node that loses its host while the others still hear it finds its election refused: nobody
//   takes its start and the vote times out without a single report, nor does anyone call an
//   election of its own meanwhile (nodes busy with another election call theirs once it ends).
//   It then stops trying: when its own link to the host has gone, the mesh resets with type 5
//   (host lost) and its owner may join again; the host meanwhile removes it once it stops hearing
//   it. (When the others drop it first, its links to them go quiet and it ends as the only node,
//   host of its own mesh.)
// - Admission: a node admitted but not confirmed within kMeshJoinBusyMs is removed, and nodes not
//   yet confirmed are never handed to joiners in node lists.
//
// Events: the mesh's own INetMeshListener forwards each event to the owner listener first, then to
// every registered state machine of this mesh in registry order (each held during its call).
// OnHostChanged is forwarded only when the host differs from the one last reported (a hand-over
// that reaches a node already under its new host, as when the initiator's word comes late, tells
// nobody again).
// AcceptJoinRequest accepts only when the owner (if any) and every machine accept; ProposeHost
// answers the first proposal that is not 255, owner first.
//
// Threads: main thread only. Listener and machine callbacks may change the node list: the code
// walks it by index or by id, re-reads it after every callback and keeps no MeshNode across one.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/net/mesh/Mesh.h"
#include "engine/net/mesh/connection/NetConnectionMgr.h"
#include "engine/net/mesh/core/MeshWire.h"
#include "engine/net/mesh/statemachine/NetStateMachine.h"

namespace qv {

inline constexpr uint32_t kMeshPendingJoinLimit = 32;
inline constexpr uint32_t kMeshJoinBusyMs = 10000;
inline constexpr uint32_t kMeshJoinResendMs = 1500;
inline constexpr uint32_t kMeshJoinTimeoutMs = 24000;
inline constexpr uint32_t kMeshHostVoteAttempts = 8;
inline constexpr uint32_t kMeshLocalIpv4 = 0x7f000001;
// A link that has carried nothing for this long counts as quiet when another node reports the
// same peer lost: half the connection timeout, so that a peer that is really gone (silent for the
// reporter's whole timeout) is quiet everywhere, while a live one (pinged every ~600 ms) is not.
inline constexpr uint32_t kMeshQuietLinkMs = kMeshConnectionTimeoutMs / 2;

enum MeshNodeState : uint32_t {
  kMeshNodeRemovedState = 0,
  kMeshNodeLeaving = 1,
  kMeshNodeJoining = 2,
  kMeshNodeActive = 3,
};

struct MeshNode {
  TCountedRef<CNetConnection> connection;
  uint8_t id = kMeshNoNode;
  uint32_t state = kMeshNodeRemovedState;
  uint32_t joinTime = 0;
  uint32_t endType = kMeshEndNone;
  uint8_t otherReason = 0;
  char text1[kMeshTextBytes] = {};
  char text2[kMeshTextBytes] = {};
  // Host side: the node's kMeshJoinConfirm has started its join machine.
  bool joinConfirmed = false;
  // Host side: when its join request was accepted (the start of its join window).
  uint32_t admittedTime = 0;
};

class CNetMesh final : public INetStateMachineMesh, public INetMeshListener {
 public:
  CNetMesh(uint32_t flags, int32_t channel, const MeshEnvironment& environment);
  ~CNetMesh() override;
  CNetMesh(const CNetMesh&) = delete;
  CNetMesh& operator=(const CNetMesh&) = delete;

  // INetMesh
  uint32_t GetState() override { return state_; }
  void SetListener(INetMeshListener* listener) override { owner_ = listener; }
  void Tick() override;
  void Update() override;
  void ProcessMessages() override;
  bool Host(uint32_t maxNodes, uint16_t port, bool socketKind, uint64_t meshId) override;
  void Join(const MeshAddress& hostAddress, uint16_t port, CNetMessageRead* joinData, bool socketKind,
            uint64_t meshId) override;
  void Leave() override;
  void Close() override;
  void KickNode(uint8_t node, uint8_t reason) override;
  void RequestHostVote() override { voteRequested_ = true; }
  void StartHostVote(bool start) override;
  bool SendToNode(uint8_t node, CNetMessageRead* message, bool reliable, bool prefix,
                  bool allowWhileJoining) override;
  bool SendToHost(CNetMessageRead* message, bool reliable, bool prefix, bool allowWhileJoining) override;
  bool SendToAll(CNetMessageRead* message, bool reliable, bool prefix, bool allowWhileJoining) override;
  bool SendToOthers(CNetMessageRead* message, bool reliable, bool prefix, bool allowWhileJoining) override;
  uint8_t GetLocalNodeId() override { return localId_; }
  uint8_t GetHostNodeId() override { return hostId_; }
  bool IsHost() override { return localId_ != kMeshNoNode && localId_ == hostId_; }
  uint32_t GetNodeCount() override { return static_cast<uint32_t>(nodes_.size()); }
  uint32_t GetMaxNodes() override { return maxNodes_; }
  uint32_t GetNodeIds(uint8_t* ids, uint32_t capacity) override;
  float GetNodePing(uint8_t node) override;
  uint64_t NewRandomId() override;
  void ElectNewHost() override;

  // INetStateMachineMesh
  uint32_t GetNowMs() override;
  INetMeshListener* GetForwardingListener() override { return this; }

  // INetMeshListener: the forwarding to the owner and the machines.
  void OnNodeActivated(uint8_t node, INetMesh* mesh) override;
  void OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, INetMesh* mesh) override;
  void OnJoinResult(INetMesh* mesh, uint32_t joined, uint32_t endType, uint8_t detail) override;
  bool AcceptJoinRequest(INetMesh* mesh, uint8_t* refusalReason, CNetMessageRead* joinData) override;
  uint8_t ProposeHost(INetMesh* mesh) override;
  void OnHostChanged(uint8_t host, INetMesh* mesh) override;
  void OnNodeMessage(CNetMessageRead* message, uint32_t id, uint8_t sender, INetMesh* mesh) override;
  void OnMessage(CNetMessageRead* message, const MeshAddress& sender, INetMesh* mesh) override;

  // What the machines use.
  INetMeshListener* GetOwnerListener() const { return owner_; }
  bool IsSocketKind() const { return socketKind_; }
  uint64_t GetMeshId() const { return meshId_; }
  uint32_t GetMeshTime() const { return meshTime_; }
  // Null when the id is 254 or 255 or a node with that id or address exists. The new node is
  // active when it is the local or the host node, else joining. The pointer is valid until the
  // next change of the node list.
  MeshNode* AddNode(uint8_t id, const MeshAddress& address, uint32_t joinTime, const char* text1,
                    const char* text2);
  void ActivateNode(uint8_t id);
  void SetHost(uint8_t id);
  // The join machine has finished this node's join: a joining mesh becomes connected.
  void CompleteJoin() {
    if (state_ == kMeshJoining) state_ = kMeshConnected;
  }
  // Valid until the next change of the node list.
  MeshNode* FindNode(uint8_t id);
  MeshNode* FindNodeByAddress(const MeshAddress& address);
  const std::vector<MeshNode>& GetNodes() const { return nodes_; }
  // The node's connection, or null.
  CNetConnection* GetNodeConnection(uint8_t id);
  // {127.0.0.1, bound port} or the local user's platform id.
  MeshAddress GetLocalAddress();
  uint64_t GetPerformanceCounter();
  CNetConnectionMgr& GetConnectionMgr() { return manager_; }
  uint32_t GetHostVoteAttempts() const { return voteAttempts_; }
  // The node is listed and active (neither still joining nor on its way out).
  bool IsActiveNode(uint8_t id);
  // The node is still joining: admitted and not yet active, or its join machine (run here, on the
  // host) has not ended.
  bool IsJoinRunning(uint8_t id);
  // The node's link has carried nothing for kMeshQuietLinkMs, or the node is not listed, not live
  // or not connected.
  bool IsLinkQuiet(uint8_t id);
  // This node no longer counts on its host: it is electing, the host is not listed (or on its way
  // out), or its link to the host is quiet. Never while this node is the host and not electing.
  bool HasLostHost();
  // A HostVote start from `sender` may be taken.
  bool AcceptsHostVoteFrom(uint8_t sender);
  // A MigrateH start from `sender` naming `newHost` may be taken. Taking the one the last vote
  // allowed uses that vote's result up.
  bool AcceptsMigrationFrom(uint8_t sender, uint8_t newHost);
  // The result of a vote this node took part in (the vote's initiator and its announced winner),
  // kept until the next vote; a migration is taken from that initiator to that winner.
  void RememberVoteResult(uint8_t initiator, uint8_t winner) {
    votedInitiator_ = initiator;
    votedWinner_ = winner;
  }
  void ForgetVoteResult() { votedInitiator_ = votedWinner_ = kMeshNoNode; }
  // Another node's election start was taken (whether or not it replaced a running vote): that
  // node has lost the host as well. Kept until this node has a host again.
  void NoteOtherElection() { otherElection_ = true; }
  bool HasSeenOtherElection() const { return otherElection_; }
  bool IsJoinBusy() const { return joinBusy_; }
  size_t GetPendingJoinCount() const { return pending_.size(); }

  // A join request or reply (protocol word first) from `sender`, as the receive step hands it on.
  void HandleConnectionlessMessage(CMessageReader& message, const MeshAddress& sender);
  uint8_t NextNodeId();
  void OnHostLost(bool startVote);
  // `refused`: the vote ran out of time while every participant was still listed and none of them
  // took its start (they still have a host).
  void OnHostVoteDone(uint8_t winner, bool refused = false);
  void StartHostMigration(uint8_t newHost);
  void Reset(uint8_t endType, uint8_t detail);
  void RemoveDeadNodes();
  // The host's join machine ended: the next pending request, if any, is handled.
  void OnJoinDone();

 private:
  // A member reported lost while the host still heard it.
  struct LostReport {
    uint8_t reporter;
    uint8_t lost;
    MeshEndReason reason;
    uint32_t time;
  };
  // Host: settles the waiting lost-node reports (removes the lost node or the reporter).
  void CheckLostReports();

  struct PendingJoin {
    CMessageReader request;  // after the protocol word and the kind bit
    uint32_t joinTime;
    MeshAddress sender;
  };

  void SendJoinRequest();
  void HandleJoinRequest(CMessageReader& request, const MeshAddress& sender);
  void HandleJoinReply(CMessageReader& reply, const MeshAddress& sender);
  void SendJoinReply(uint8_t node, const MeshAddress& address, bool accepted, uint8_t detail, uint64_t meshId);
  // False when the frame's processing must stop.
  bool HandleControlMessage(CMessageReader& message, uint8_t sender);
  void HandleNodeMessage(CMessageReader& message, uint8_t sender, bool* stop);
  // A control message to every node but the local one (reliable, joining nodes included).
  void SendControlToOthers(uint32_t code, uint8_t node, const MeshEndReason& reason);
  void SendControlTo(uint8_t target, uint32_t code, uint8_t node, const MeshEndReason& reason, bool reliable);
  bool QueueOnNode(uint8_t node, const CMessageReader& bits, bool reliable, bool allowWhileJoining);
  void ConnectionPass(bool includeLocal);
  void ReportNodeGone(uint8_t id);
  int FindNodeIndex(uint8_t id) const;
  static void HostVoteDone(void* data, CNetStateMachine* machine);
  static void JoinMachineDone(void* data, CNetStateMachine* machine);

  MeshEnvironment environment_;
  std::vector<MeshNode> nodes_;
  INetMeshListener* owner_ = nullptr;
  CNetConnectionMgr manager_;
  uint32_t state_ = kMeshIdle;
  uint32_t meshTime_ = 0;
  uint8_t localId_ = kMeshNoNode;
  uint8_t hostId_ = kMeshNoNode;
  uint8_t nextId_ = 0;
  uint32_t maxNodes_ = 0;
  bool joinBusy_ = false;
  uint32_t joinBusyTime_ = 0;
  bool socketKind_ = true;
  std::deque<PendingJoin> pending_;
  uint64_t meshId_ = kMeshAnyId;
  uint32_t voteAttempts_ = 0;
  bool voteRequested_ = false;
  std::vector<LostReport> lostReports_;
  uint8_t votedInitiator_ = kMeshNoNode;
  uint8_t votedWinner_ = kMeshNoNode;
  bool otherElection_ = false;
  // The host the listeners last heard of (at first the one this node hosted or joined under; -1
  // before it has one): OnHostChanged is raised only for a different one.
  int reportedHost_ = -1;
  TCountedRef<CNetMessageRead> joinData_;
};

}  // namespace qv
