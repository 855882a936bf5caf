// Hosting, joining, and the join request and reply on both sides.
#include "engine/net/mesh/core/NetMesh.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

// Opens a mesh as host or asks to be let into one, and carries the join handshake on both ends. A
// joiner sends its request over the main connection; the host checks it, lists the node as joining
// and replies with an id; the joiner then lists the host and itself and sends kMeshJoinConfirm,
// which starts the host's join machine. When that machine ends, OnJoinDone frees the join-busy
// flag and takes the next queued request. Host and Join act only on an idle mesh and leave it idle
// when the connection cannot be opened.
bool CNetMesh::Host(uint32_t maxNodes, uint16_t port, bool socketKind, uint64_t meshId) {
  if (state_ != kMeshIdle) return false;
  meshId_ = meshId;
  socketKind_ = socketKind;
  const uint16_t bindPort = port == 0xffff ? kMeshDefaultPort : port;
  const bool opened = socketKind ? manager_.OpenSocket(bindPort) : manager_.OpenLocalConnection(false);
  if (!opened) return false;
  localId_ = NextNodeId();
  hostId_ = localId_;
  maxNodes_ = maxNodes;
  meshTime_ = GetNowMs();
  // On failure the connection, ids and counter are put back, so the still idle mesh can host or
  // join later.
  if (AddNode(localId_, GetLocalAddress(), meshTime_, kMeshUnknownText, kMeshUnknownText) == nullptr) {
    manager_.Reset();
    localId_ = hostId_ = kMeshNoNode;
    nextId_ = 0;
    return false;
  }
  reportedHost_ = hostId_;
  state_ = kMeshConnected;
  return true;
}

void CNetMesh::Join(const MeshAddress& hostAddress, uint16_t port, CNetMessageRead* joinData, bool socketKind,
                    uint64_t meshId) {
  if (state_ != kMeshIdle) return;
  meshId_ = meshId;
  socketKind_ = socketKind;
  if (socketKind) {
    if (!manager_.OpenSocket(port == 0xffff ? kMeshDefaultPort : port)) return;
    manager_.GetMainConnection()->SetRemoteAddress(hostAddress);
  } else if (!manager_.OpenMainConnection(hostAddress, false)) {
    return;
  }
  state_ = kMeshJoining;
  // Update measures the join timeout from this time, and each resend carries it unchanged, which
  // lets the host tell a repeated request from a new attempt.
  meshTime_ = GetNowMs();
  joinData_ = TCountedRef<CNetMessageRead>::Adopt(joinData != nullptr ? joinData->Clone() : nullptr);
  SendJoinRequest();
}

void CNetMesh::SendJoinRequest() {
  if (state_ != kMeshJoining) return;
  CNetConnection* main = manager_.GetMainConnection();
  if (main == nullptr) return;
  CMessageWriter writer;
  WriteJoinRequest(writer, meshTime_, meshId_, joinData_ ? &joinData_->GetReader() : nullptr);
  CMessageReader request(writer);
  // Sent at once because the main connection belongs to no listed node yet, so ConnectionPass
  // would not flush it.
  if (main->QueueMessage(request, false)) main->SendPending();
}

uint8_t CNetMesh::NextNodeId() {
  if (!nodes_.empty()) {
    // At most 256 advances: the list never holds all 254 usable ids when a new one is asked for,
    // and if it did the counter would simply come back round.
    for (int guard = 0; guard < 256; ++guard) {
      // With 253 in use the counter skips 254 and 255, wraps to 0 and goes on to the first free
      // id. A freed id is not given out again until the counter comes back round to it.
      if (nextId_ != kMeshAllNodes && nextId_ != kMeshNoNode && FindNode(nextId_) == nullptr) break;
      ++nextId_;
    }
  }
  return nextId_++;
}

void CNetMesh::HandleJoinRequest(CMessageReader& reader, const MeshAddress& sender) {
  // Copied before parsing moves the reader, so that a queued request can be read again from its
  // start.
  CMessageReader saved(reader);
  JoinRequest request;
  if (!ReadJoinRequest(reader, &request)) return;
  if (!IsHost()) {
    SendJoinReply(kMeshNoNode, sender, false, 0, request.meshId);
    return;
  }
  if (request.meshId != kMeshAnyId && request.meshId != meshId_) {
    SendJoinReply(kMeshNoNode, sender, false, 0, request.meshId);
    return;
  }
  if (MeshNode* existing = FindNodeByAddress(sender)) {
    // The requester did not get our reply: the same request gets it again.
    if (existing->joinTime == request.joinTime && existing->state == kMeshNodeJoining) {
      SendJoinReply(existing->id, sender, true, 0, request.meshId);
    }
    // A request with another joinTime gets no answer while the old entry stands, since AddNode
    // allows one node per address.
    return;
  }
  if (joinBusy_) {
    for (const PendingJoin& waiting : pending_) {
      if (waiting.joinTime == request.joinTime && waiting.sender == sender) return;
    }
    if (pending_.size() < kMeshPendingJoinLimit) pending_.push_back(PendingJoin{saved, request.joinTime, sender});
    return;
  }
  // The list includes the host and nodes still joining: a limit of 8 leaves room for seven others.
  if (nodes_.size() >= maxNodes_) {
    SendJoinReply(kMeshNoNode, sender, false, 0, request.meshId);
    return;
  }
  uint8_t refusal = 0;
  TCountedRef<CNetMessageRead> data;
  if (request.hasData) {
    data = TCountedRef<CNetMessageRead>(CreatePlainReadMessage(request.data));
  }
  if (!AcceptJoinRequest(this, &refusal, data.Get())) {
    SendJoinReply(kMeshNoNode, sender, false, refusal, request.meshId);
    return;
  }
  // Callbacks may have changed the mesh: admission goes on only while we still host.
  if (!IsHost()) return;
  MeshNode* node = AddNode(NextNodeId(), sender, request.joinTime, request.text1, request.text2);
  if (node == nullptr) return;
  node->state = kMeshNodeJoining;
  node->admittedTime = GetNowMs();
  const uint8_t id = node->id;
  // Set before the reply goes out, because SendJoinReply clears the flag when an accepting reply
  // cannot be sent.
  joinBusy_ = true;
  joinBusyTime_ = GetNowMs();
  SendJoinReply(id, sender, true, 0, request.meshId);
}

void CNetMesh::SendJoinReply(uint8_t node, const MeshAddress& address, bool accepted, uint8_t detail,
                             uint64_t meshId) {
  if (!IsHost()) accepted = false, detail = 0;
  CMessageWriter writer;
  if (accepted) {
    WriteJoinReplyAccepted(writer, hostId_, node, meshTime_, maxNodes_);
  } else {
    WriteJoinReplyRefused(writer, MeshEndReason{kMeshEndJoinRefused, detail}, meshId);
  }
  CMessageReader reply(writer);
  TCountedRef<CNetConnection> connection;
  if (socketKind_) {
    connection = TCountedRef<CNetConnection>::Adopt(manager_.CreateConnection(address, true));
  } else {
    connection = TCountedRef<CNetConnection>(manager_.FindOrCreateConnection(address, false));
  }
  bool sent = false;
  if (connection) {
    connection->QueueMessage(reply, false);
    sent = connection->SendPending() && connection->IsConnected();
  }
  // The node stays listed as joining: its resent request gets the reply again, and Update removes
  // it if it never confirms.
  if (!sent && accepted) {
    joinBusy_ = false;
    joinBusyTime_ = 0;
  }
}

void CNetMesh::HandleJoinReply(CMessageReader& reader, const MeshAddress& sender) {
  // Only the node we asked may answer, and only while we are asking.
  if (state_ != kMeshJoining) return;
  CNetConnection* main = manager_.GetMainConnection();
  if (main == nullptr || !main->MatchesAddress(sender)) return;
  JoinReply reply;
  if (!ReadJoinReply(reader, &reply)) return;
  if (!reply.accepted) {
    if (reply.meshId == meshId_) Reset(reply.reason.type, reply.reason.detail);
    return;
  }
  // The ids are already set, so this is a repeated reply to a resent request and must not add the
  // nodes twice.
  if (localId_ != kMeshNoNode && hostId_ != kMeshNoNode) {
    if (FindNode(hostId_) == nullptr) Reset(kMeshEndJoinFailed, 0);
    return;
  }
  hostId_ = reply.hostId;
  reportedHost_ = hostId_;
  localId_ = reply.newId;
  maxNodes_ = reply.maxNodes;
  // Both ids are set before this because AddNode makes a node active only when it is the local or
  // host node.
  const bool added = reply.hostId != reply.newId &&
                     AddNode(hostId_, sender, reply.hostTime, reply.text1, reply.text2) != nullptr &&
                     AddNode(localId_, GetLocalAddress(), meshTime_, kMeshUnknownText, kMeshUnknownText) != nullptr;
  if (!added) {
    // A reply that cannot stand (an id no host gives, or one that clashes) ends the join.
    Reset(kMeshEndJoinFailed, 0);
    return;
  }
  SendControlTo(hostId_, kMeshJoinConfirm, kMeshNoNode, {}, true);
}

void CNetMesh::OnJoinDone() {
  // Cleared first, or HandleJoinRequest would put the request taken below straight back in the
  // queue.
  joinBusy_ = false;
  joinBusyTime_ = 0;
  if (pending_.empty()) return;
  PendingJoin next = std::move(pending_.front());
  pending_.pop_front();
  HandleJoinRequest(next.request, next.sender);
}

void CNetMesh::JoinMachineDone(void* data, CNetStateMachine*) { static_cast<CNetMesh*>(data)->OnJoinDone(); }

}  // namespace qv
