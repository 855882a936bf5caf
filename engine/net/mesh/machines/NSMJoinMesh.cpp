/*
 * Brings an admitted node into the mesh as a lock-step exchange between the initiating host and
 * the participants. On the host, participant reports and departures lead to Advance, which leaves
 * a state once every remaining participant has reached it. On a participant, OnStateMessage does
 * the work of the announced state and then enters that state itself. Two states carry a node list,
 * and ForEachRecord filters it on arrival, so one list serves both the joiner and the older
 * members. The final connection check may fail at first, so OnUpdate repeats it. An aborted join
 * makes the host kick the joiner.
 */
#include "engine/net/mesh/machines/NSMJoinMesh.h"

#include <cstring>

#include "engine/net/netmessage/NetMessage.h"

namespace qv {

CNSMJoinMesh::CNSMJoinMesh(CNetMesh* mesh, NSMTypeId typeId) : CNetStateMachine(typeId, mesh, 0) {}

bool CNSMJoinMesh::ReadNodeInfo(NodeInfo* info, CMessageReader& reader) {
  // The flag selects the record layout and must match the one WriteNodeInfo passes, or every later
  // record in the list would be misread.
  return qv::ReadNodeInfo(reader, info, NetMesh()->IsSocketKind());
}

void CNSMJoinMesh::WriteNodeInfo(const MeshNode& node, CMessageWriter& writer) {
  NodeInfo info;
  info.id = node.id;
  // A node without a connection is written with a zero address, which ReceiveOthers drops on
  // arrival.
  info.address = node.connection ? node.connection->GetRemoteAddress() : MeshAddress{};
  info.joinTime = node.joinTime;
  std::memcpy(info.text1, node.text1, sizeof info.text1);
  std::memcpy(info.text2, node.text2, sizeof info.text2);
  qv::WriteNodeInfo(writer, info, NetMesh()->IsSocketKind());
}

// BuildNodeList and ForEachRecord reach this override through virtual calls; the layout flag is
// fixed to false here and in the writer, so change both together.
bool CNSMPeerJoin::ReadNodeInfo(NodeInfo* info, CMessageReader& reader) {
  return qv::ReadNodeInfo(reader, info, false);
}

void CNSMPeerJoin::WriteNodeInfo(const MeshNode& node, CMessageWriter& writer) {
  NodeInfo info;
  info.id = node.id;
  info.address = node.connection ? node.connection->GetRemoteAddress() : MeshAddress{};
  info.joinTime = node.joinTime;
  std::memcpy(info.text1, node.text1, sizeof info.text1);
  std::memcpy(info.text2, node.text2, sizeof info.text2);
  qv::WriteNodeInfo(writer, info, false);
}

CNetMessageRead* CNSMJoinMesh::BuildNodeList() {
  CNetMesh* mesh = NetMesh();
  std::vector<const MeshNode*> records;
  for (const MeshNode& node : mesh->GetNodes()) {
    // A node on its way out (left, removed, kicked) is not handed to the joining node: it would
    // wait for that node's pong, or bring it back after its removal.
    const bool live = node.state == kMeshNodeJoining || node.state == kMeshNodeActive;
    // Nor is a node admitted that has not confirmed its own join: it may never answer anyone.
    const bool unconfirmed = node.state == kMeshNodeJoining && !node.joinConfirmed;
    // The initiator is left out because receivers skip the host's record anyway. The joiner's own
    // record passes the same test, so it is listed only once its join is confirmed.
    if (node.id != GetInitiator() && live && !unconfirmed) records.push_back(&node);
  }
  // The count travels in eight bits: 256 records would be read back as 0.
  if (records.size() > 255) records.resize(255);
  NSMDataMessage header;
  header.kind = kNSMNodeListKind;
  // Joining id 5 with 3 records gives 5 | 3 << 8 = 773, from which the reader recovers (773 >> 8)
  // & 0xff = 3.
  header.value = GetStartParameter() | (static_cast<uint32_t>(records.size()) << 8);
  CMessageWriter writer;
  header.WriteTo(writer);
  for (const MeshNode* node : records) WriteNodeInfo(*node, writer);
  CMessageReader bits(writer);
  CNetMessageRead* message = CreatePlainReadMessage(bits);
  if (message != nullptr) message->AddRef();
  return message;
}

// With host 1, joiner 5 and records 2, 3 and 5, node 5 applies 2 and 3, while node 2 applies only
// 5, since older members already know each other.
template <class Apply>
void CNSMJoinMesh::ForEachRecord(CMessageReader& reader, Apply apply) {
  NSMDataMessage header;
  if (!header.ReadFrom(reader) || header.kind != kNSMNodeListKind) return;
  const uint32_t count = (header.value >> 8) & 0xff;
  CNetMesh* mesh = NetMesh();
  const uint8_t joining = GetStartParameter();
  for (uint32_t i = 0; i < count; ++i) {
    NodeInfo info;
    // Each record is read before it is filtered, to keep the reader aligned. A truncated list
    // stops here, but records already applied stay applied.
    if (!ReadNodeInfo(&info, reader)) return;
    const uint8_t local = mesh->GetLocalNodeId();
    if (info.id == local || info.id == mesh->GetHostNodeId()) continue;
    if (!(local == joining || info.id == joining)) continue;
    apply(info);
  }
}

void CNSMJoinMesh::ReceiveOthers(CMessageReader& reader) {
  CNetMesh* mesh = NetMesh();
  ForEachRecord(reader, [mesh](const NodeInfo& info) {
    // Zero-filled or self-naming records would open connections nowhere or to ourselves.
    if (info.address == MeshAddress{} || info.address == mesh->GetLocalAddress()) return;
    mesh->AddNode(info.id, info.address, info.joinTime, info.text1, info.text2);
  });
}

void CNSMJoinMesh::ActivateNodes(CMessageReader& reader) {
  CNetMesh* mesh = NetMesh();
  ForEachRecord(reader, [mesh](const NodeInfo& info) {
    // ReceiveOthers may have refused this record, so the node need not be listed.
    if (mesh->FindNode(info.id) != nullptr) mesh->ActivateNode(info.id);
  });
}

void CNSMJoinMesh::SendNodesForReceive() {
  CNetMessageRead* list = BuildNodeList();
  SetState(kNSMJoin_ReceiveOthers, list);
  // SetState has been given the list by now; this drops the reference BuildNodeList returned.
  if (list != nullptr) list->Release();
}

void CNSMJoinMesh::SendNodesForActivate() {
  // The list is built afresh, so a node that left since the previous state is no longer named.
  CNetMessageRead* list = BuildNodeList();
  SetState(kNSMJoin_ActivateNodes, list);
  if (list != nullptr) list->Release();
}

void CNSMJoinMesh::ActivateJoiningNode() { NetMesh()->ActivateNode(GetStartParameter()); }

bool CNSMJoinMesh::IsFullyConnected() {
  CNetMesh* mesh = NetMesh();
  for (const MeshNode& node : mesh->GetNodes()) {
    if (node.id == mesh->GetLocalNodeId()) continue;
    // Every listed node counts, whatever its state, so one without a connection holds the join
    // back. A single pong is enough; its age is not checked.
    if (!node.connection || node.connection->GetLastPongTime() == 0) return false;
  }
  return true;
}

void CNSMJoinMesh::OnUpdate(bool finishing) {
  // The marker is set only by OnStateMessage. Requiring the activation state as well stops the
  // retry once the machine has moved on, for instance by aborting.
  if (finishing || waitMarker_ != kNSMJoin_FullyConnected || GetState() != kNSMJoin_ActivateNodes) return;
  if (IsFullyConnected()) {
    waitMarker_ = 0;
    SetState(kNSMJoin_FullyConnected);
  }
}

void CNSMJoinMesh::OnStateMessage(const NSMStateMessage& message, CMessageReader& extra) {
  CNetMesh* mesh = NetMesh();
  switch (message.state) {
    case kNetState_Start:
      OnStart();
      SetState(kNetState_Start);
      break;
    case kNSMJoin_ReceiveOthers:
      ReceiveOthers(extra);
      SetState(kNSMJoin_ReceiveOthers);
      break;
    case kNSMJoin_ActivateNodes:
      ActivateNodes(extra);
      SetState(kNSMJoin_ActivateNodes);
      break;
    case kNSMJoin_FullyConnected:
      // If the check fails, the node stays in its previous state, which keeps the host waiting,
      // and the marker lets OnUpdate try again.
      waitMarker_ = kNSMJoin_FullyConnected;
      if (IsFullyConnected()) {
        waitMarker_ = 0;
        SetState(kNSMJoin_FullyConnected);
      }
      break;
    case kNetState_Complete: {
      // Keeps this machine alive through the mesh and listener calls, as SetState still needs it
      // afterwards.
      NetStateMachineRef hold(this);
      mesh->CompleteJoin();
      if (mesh->GetLocalNodeId() == GetStartParameter() && mesh->GetOwnerListener() != nullptr) {
        mesh->GetOwnerListener()->OnJoinResult(mesh, 1, 0, 0);
      }
      SetState(kNetState_Complete);
      break;
    }
    case kNetState_Aborted:
      SetState(kNetState_Aborted);
      break;
    default:
      break;
  }
}

void CNSMJoinMesh::OnParticipantState(uint8_t node, uint32_t state, CMessageReader& extra) {
  // A late report for an earlier state must not advance the machine a second time.
  if (state != GetState() || !AllParticipantsReached()) return;
  Advance();
}

void CNSMJoinMesh::OnDisconnect(uint8_t node, uint32_t, uint8_t, INetMesh*) {
  if (GetStatus() != kNSMStatusRunning || IsAborted()) return;
  if (!IsInitiator()) {
    // A member that lost the joining node cannot link with it, and without it in its list would
    // pass for fully connected: it ends the join instead, and the host removes the joiner.
    if (node == GetStartParameter() && NetMesh()->GetLocalNodeId() != node) {
      NetStateMachineRef hold(this);
      SetState(kNetState_Aborted);
      MarkAborted();
    }
    return;
  }
  // A node that went away while another joins is not waited for; the joining node itself is (the
  // machine then runs out of time and the host ends the join).
  if (node == GetStartParameter()) return;
  // If the departed node was the last one awaited, no further report will arrive, so the step is
  // taken here.
  if (!RemoveParticipant(node) || !AllParticipantsReached()) return;
  NetStateMachineRef hold(this);
  Advance();
}

void CNSMJoinMesh::Advance() {
  switch (GetState()) {
    case kNetState_Start:
      SendNodesForReceive();
      break;
    case kNSMJoin_ReceiveOthers:
      SendNodesForActivate();
      break;
    case kNSMJoin_ActivateNodes:
      // The host activates the joiner only after every participant has handled its activation
      // list. It then enters the next state without a pong check of its own; the participants'
      // checks hold that state open.
      ActivateJoiningNode();
      SetState(kNSMJoin_FullyConnected);
      break;
    case kNSMJoin_FullyConnected:
      SetState(kNetState_Complete);
      break;
    case kNetState_Complete:
      SetState(kNetState_Finished);
      break;
    default:
      break;
  }
}

void CNSMJoinMesh::OnComplete() {
  CNetMesh* mesh = NetMesh();
  if (IsAborted() && mesh->IsHost()) mesh->KickNode(GetStartParameter(), 0);
}

namespace {

bool FromCurrentHost(INetStateMachineMesh* mesh, uint8_t sender, CMessageReader) {
  // The first test matters when no host is known: a sender of kMeshNoNode could otherwise equal
  // the host id.
  return sender != kMeshNoNode && sender == mesh->GetHostNodeId() && sender != mesh->GetLocalNodeId();
}

CNetMesh* AsNetMesh(INetStateMachineMesh* mesh) { return dynamic_cast<CNetMesh*>(mesh); }

CNetStateMachine* CreateJoinMesh(INetStateMachineMesh* mesh, uint8_t) {
  CNetMesh* netMesh = AsNetMesh(mesh);
  return netMesh != nullptr ? new CNSMJoinMesh(netMesh) : nullptr;
}

CNetStateMachine* CreatePeerJoin(INetStateMachineMesh* mesh, uint8_t) {
  CNetMesh* netMesh = AsNetMesh(mesh);
  return netMesh != nullptr ? new CNSMPeerJoin(netMesh) : nullptr;
}

const NSMFactory kJoinMeshFactory{kNSMTypeJoinMesh, "JoinMesh", &CreateJoinMesh, &FromCurrentHost, true};
const NSMFactory kPeerJoinFactory{kNSMTypePeerJoin, "PeerJoin", &CreatePeerJoin, &FromCurrentHost, true};
// Objects in one source file are initialized top to bottom, so the factories must stay above the
// registrations that point to them.
const NSMFactoryRegistration kJoinMeshRegistration{&kJoinMeshFactory};
const NSMFactoryRegistration kPeerJoinRegistration{&kPeerJoinFactory};

}  // namespace

}  // namespace qv
