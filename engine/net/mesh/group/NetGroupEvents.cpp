// What the group does when the online service completes its requests, when its mesh raises
// events, and when group messages arrive.
#include "engine/net/mesh/core/NetMesh.h"
#include "engine/net/mesh/group/NetGroup.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

namespace {

// Join failures keep the mesh's end types 1 to 9; anything else is reported as 0.
uint32_t JoinEndReason(uint32_t endType) { return endType >= 1 && endType <= 9 ? endType : 0; }

}  // namespace

// ---- Online service answers ----

void CNetGroup::OnLobbySessionCreated(SessionRecord* session, uint32_t /*a*/, uint32_t /*b*/) {
  requestOutstanding_ = false;
  if (state_ != kNetGroupCreating) {
    // The group ended while the request was on its way: keep the session so teardown ends it.
    TakeSession(session);
    return;
  }
  if (session == nullptr) {
    End(kNetGroupEndCreatingFailed, 0, 0);
    return;
  }
  TakeSession(session);
  if (online_->AddLocalUserToSession(session_, localUserIndex_, 0, answers_.get())) {
    requestOutstanding_ = true;
  } else {
    End(kNetGroupEndCreatingFailed, 0, 0);
  }
}

void CNetGroup::OnSearchResultJoined(SessionRecord* session) {
  requestOutstanding_ = false;
  TakeSession(session);
  if (state_ != kNetGroupJoining) return;
  if (session == nullptr) {
    End(kNetGroupEndJoiningFailed, 0, 0);
    return;
  }
  INetMesh* mesh = EnsureMesh();
  OnlineId host;
  online_->GetSessionIdChecked(session_, &host);
  mesh->Join(MeshAddress::FromU64(host.ToU64()), kNetGroupPort, joinData_, false, kNetGroupMeshId);
  // A mesh that could not even start joining (no host id, no peer-to-peer) raises no result.
  if (mesh->GetState() != kMeshJoining) End(kNetGroupEndJoiningFailed, kMeshEndJoinFailed, 0);
}

// Ending the session consumed its record.
void CNetGroup::OnSessionEnded() { session_ = nullptr; }

void CNetGroup::OnLocalPlayerRegistered(uint32_t userIndex, bool success) {
  requestOutstanding_ = false;
  if (state_ != kNetGroupCreating && state_ != kNetGroupJoining) return;
  const bool creating = state_ == kNetGroupCreating;
  if (!success) {
    End(creating ? kNetGroupEndCreatingFailed : kNetGroupEndJoiningFailed, 0, 0);
    return;
  }
  OnlinePlayerId player;
  if (online_->GetLocalPlayerId(static_cast<uint8_t>(userIndex), &player)) {
    localPlayer_ = player;
    members_.Add(mesh_->GetLocalNodeId(), player, userIndex);
  }
  if (!creating) SendIdentity(kGroupAnnounce, kMeshAllNodes);
  state_ = kNetGroupInSession;
  if (listener_ == nullptr) return;
  if (creating) {
    listener_->OnSessionCreated(true);
  } else {
    listener_->OnSessionJoined(true, 0, 0);
  }
}

void CNetGroup::OnLocalPlayerUnregistered(uint32_t userIndex) {
  if (unregistrationsOutstanding_ > 0) --unregistrationsOutstanding_;
  const CNetGroupMember* member =
      members_.FindUnregistering([userIndex](const CNetGroupMember& m) { return m.userIndex == userIndex; });
  if (member != nullptr) members_.RemoveRecord(member);
}

void CNetGroup::OnRemotePlayerRemoved(const OnlinePlayerId& player) {
  if (unregistrationsOutstanding_ > 0) --unregistrationsOutstanding_;
  const CNetGroupMember* member =
      members_.FindUnregistering([&](const CNetGroupMember& m) { return SamePlayer(m.player, player); });
  if (member != nullptr) members_.RemoveRecord(member);
}

void CNetGroup::OnInviteSent(uint8_t /*localUser*/, const OnlinePlayerId& player, bool sent) {
  if (listener_ != nullptr) listener_->OnInvitationSent(player, sent);
}

// ---- Mesh events ----

void CNetGroup::OnJoinResult(INetMesh* /*mesh*/, uint32_t joined, uint32_t endType, uint8_t detail) {
  if (state_ != kNetGroupJoining) return;
  if (joined != 0 && session_ != nullptr) {
    localNode_ = mesh_->GetLocalNodeId();
    if (online_->AddLocalUserToSession(session_, localUserIndex_, 0, answers_.get())) {
      requestOutstanding_ = true;
      return;
    }
  }
  End(kNetGroupEndJoiningFailed, JoinEndReason(endType), detail);
}

bool CNetGroup::AcceptJoinRequest(INetMesh* /*mesh*/, uint8_t* refusalReason, CNetMessageRead* joinData) {
  if (!unlocked_) {
    if (refusalReason != nullptr) *refusalReason = 0;
    return false;
  }
  return listener_ == nullptr || listener_->AcceptJoin(refusalReason, joinData);
}

void CNetGroup::OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, INetMesh* /*mesh*/) {
  // The mesh raises the local node's departure after it went idle (and forgot its ids): a mesh
  // that was still joining has no local id the group could have learnt.
  if (IsLocalNode(node) || (mesh_ != nullptr && mesh_->GetState() == kMeshIdle)) {
    LocalNodeLeft(endType, detail);
    return;
  }
  CNetGroupMember* member = members_.FindByNode(node);
  if (member == nullptr) return;
  // Ending with kind 3, the local node's own departure reports and unregisters everyone.
  if (state_ == kNetGroupEnding && endKind_ == kNetGroupEndSessionEnded) return;
  RemoteNodeLeft(member, detail);
}

void CNetGroup::LocalNodeLeft(uint32_t endType, uint8_t detail) {
  switch (state_) {
    case kNetGroupInSession:
      End(kNetGroupEndSessionEnded, endType, detail);
      break;
    case kNetGroupCreating:
      End(kNetGroupEndCreatingFailed, JoinEndReason(endType), 0);
      break;
    case kNetGroupJoining:
      End(kNetGroupEndJoiningFailed, JoinEndReason(endType), 0);
      break;
    default:
      break;
  }
  if (state_ != kNetGroupEnding || session_ == nullptr) return;
  sessionEndedDetail_ = detail;
  if (!membersReleased_) ReleaseMembers(detail);
}

void CNetGroup::RemoteNodeLeft(CNetGroupMember* member, uint8_t detail) {
  const MemberRef held(member);
  if (listener_ != nullptr) listener_->OnMemberLeft(held->player, endReason_, detail);
  if (session_ != nullptr && online_->RemoveRemotePlayerFromSession(session_, held->player, answers_.get())) {
    ++unregistrationsOutstanding_;
  }
  members_.RemoveRecord(held.get());
}

void CNetGroup::OnNodeMessage(CNetMessageRead* message, uint32_t id, uint8_t sender, INetMesh* /*mesh*/) {
  if (message == nullptr) return;
  if (id == kMeshMessageGroup) {
    HandleGroupMessage(*message, sender);
    return;
  }
  if (listener_ == nullptr) return;
  if (CNetGroupMember* member = members_.FindByNode(sender)) {
    const MemberRef held(member);
    listener_->OnMessage(message, id, held->player);
  } else if (IsLocalNode(sender)) {
    listener_->OnMessage(message, id, localPlayer_);
  }
  // Anyone else is no player of this group: dropped.
}

// ---- Group messages ----

void CNetGroup::HandleGroupMessage(CNetMessageRead& message, uint8_t sender) {
  GroupMessage read;
  if (!ReadGroupMessage(message, &read)) return;
  // The group sends its own messages to the other nodes only.
  if (mesh_ == nullptr || IsLocalNode(sender)) return;
  switch (read.kind) {
    case kGroupAnnounce:
    case kGroupAnswer:
      HandleIdentity(read, sender);
      break;
    case kGroupLock:
      if (sender == mesh_->GetHostNodeId()) SetLocked(read.flag);
      break;
    case kGroupOpen:
      if (sender == mesh_->GetHostNodeId()) open_ = read.flag;
      break;
  }
}

void CNetGroup::HandleIdentity(const GroupMessage& message, uint8_t sender) {
  if (!IdentityMatchesSender(message.player, sender)) return;
  if (message.kind == kGroupAnnounce) {
    if (session_ == nullptr || state_ == kNetGroupIdle || state_ == kNetGroupEnding) return;
    if (!members_.Add(sender, message.player, kRemoteMemberUserIndex)) return;
    online_->AddRemotePlayerToSession(session_, message.player, localUserIndex_, 0, 0, nullptr);
    SendIdentity(kGroupAnswer, sender);
  } else {
    if (state_ != kNetGroupInSession) return;
    if (!members_.Add(sender, message.player, kRemoteMemberUserIndex)) return;
    if (session_ != nullptr) {
      online_->AddRemotePlayerToSession(session_, message.player, localUserIndex_, 0, 0, nullptr);
    }
  }
  if (listener_ != nullptr) listener_->OnMemberJoined(message.player);
}

bool CNetGroup::IdentityMatchesSender(const OnlinePlayerId& player, uint8_t sender) {
  // Over the peer-to-peer transport every member's identity is the platform's own; a claim of
  // another kind, or one flagged invalid, is nothing the platform vouches for.
  if (player.kind != OnlinePlayerId::kKindPlatform || player.valid == 0) return false;
  MeshAddress address;
  return GetNodeAddress(sender, &address) && address.ToU64() == player.GetPlatformUser().ToU64();
}

bool CNetGroup::GetNodeAddress(uint8_t node, MeshAddress* address) {
  auto* mesh = dynamic_cast<CNetMesh*>(mesh_.get());
  if (mesh == nullptr) return false;
  CNetConnection* connection = mesh->GetNodeConnection(node);
  if (connection == nullptr) return false;
  *address = connection->GetRemoteAddress();
  return true;
}

}  // namespace qv
