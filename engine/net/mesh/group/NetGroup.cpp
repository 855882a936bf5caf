// The group's own operations, its teardown, and the factory.
#include "engine/net/mesh/group/NetGroup.h"

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

namespace {

// The process's online service; null while none is registered.
INetOnlineService* ProcessOnlineService() {
  static TInterfaceHolder<INetOnlineService> holder(kNetOnlineServiceName);
  return holder.GetInterface();
}

}  // namespace

// The service is looked up only here: one registered after construction is not picked up, and the
// group then keeps refusing to create or join. The choice is written back into environment_ too,
// so the mesh built from it later uses the same service.
CNetGroup::CNetGroup(const MeshEnvironment& environment)
    : environment_(environment), answers_(std::make_unique<CGroupSessionListener>(this)) {
  if (environment_.transport.online == nullptr) environment_.transport.online = ProcessOnlineService();
  online_ = environment_.transport.online;
  CGroupSessionListener::SweepRetired(online_);
}

CNetGroup::~CNetGroup() {
  // Unhook the group before the mesh is destroyed, so that nothing raised during its destruction
  // can call into a half-destroyed group.
  if (mesh_ != nullptr) mesh_->SetListener(nullptr);
  mesh_.reset();
  if (joinData_ != nullptr) joinData_->Release();
  // Answers still due go to the retired listener, which drops them. A session record still
  // referred to by a request of the group goes with it; an ending session is the service's.
  SessionRecord* referred = nullptr;
  // A record is released at once only when no request can still refer to it. With two
  // unregistrations unanswered, for example, it travels with the retired listener instead. When
  // sessionEnding_ is set, neither happens, because EndSession has already taken the record.
  if (session_ != nullptr && !sessionEnding_) {
    if (requestOutstanding_ || unregistrationsOutstanding_ != 0) {
      referred = session_;
    } else {
      ReleaseSession();
    }
  }
  session_ = nullptr;
  CGroupSessionListener::Retire(std::move(answers_), online_, referred);
  CGroupSessionListener::SweepRetired(online_);
}

// Passing the record already held must change nothing: releasing it first would leave session_
// pointing at a released record. Null is ignored too, so a failed answer does not drop a session.
void CNetGroup::TakeSession(SessionRecord* session) {
  if (session == nullptr || session == session_) return;
  ReleaseSession();
  session_ = session;
}

void CNetGroup::ReleaseSession() {
  if (session_ == nullptr) return;
  if (online_ != nullptr) {
    // Leaving needs the record, so it comes before the release.
    online_->LeaveSession(session_);
    online_->ReleaseSessionInfo(session_);
  }
  session_ = nullptr;
}

// The mesh is made on first need and dropped by FinishTeardown. One that is still idle after a
// refused Host or join request is used again by the next attempt.
INetMesh* CNetGroup::EnsureMesh() {
  if (mesh_ == nullptr) {
    mesh_.reset(CreateNetMesh(kNetGroupConnectionFlags, kNetGroupChannel, environment_));
    mesh_->SetListener(static_cast<INetMeshListener*>(this));
  }
  return mesh_.get();
}

bool CNetGroup::IsInSession() {
  // Only idle and ending are ruled out, so a group still creating or joining passes as soon as its
  // mesh is connected. Code that needs the finished state must compare state_ with
  // kNetGroupInSession.
  return state_ != kNetGroupIdle && state_ != kNetGroupEnding && IsMeshConnected();
}

bool CNetGroup::CreateSession(ISessionSettingsSource* settings) {
  if (settings == nullptr || state_ != kNetGroupIdle || online_ == nullptr) return false;
  if (mesh_ != nullptr && mesh_->GetState() != kMeshIdle) return false;
  INetMesh* mesh = EnsureMesh();
  SessionSettings filled;
  settings->FillSettings(filled);
  // A refusal here leaves the group idle, so the caller gets false and the listener hears nothing.
  if (!mesh->Host(filled.maxMembers, kNetGroupPort, false, kNetGroupMeshId)) return false;
  localUserIndex_ = filled.localUserIndex;
  open_ = filled.open != 0;
  maxNodes_ = filled.maxMembers;
  localNode_ = mesh->GetLocalNodeId();
  // The state must be set before the request, because End ignores an idle group. If the service
  // refuses, the hosted mesh is closed through the normal teardown, and the listener hears
  // OnSessionCreated(false) from a later Update as well as the caller getting false.
  state_ = kNetGroupCreating;
  if (!online_->CreateSession(settings, answers_.get())) {
    End(kNetGroupEndCreatingFailed, 0, 0);
    return false;
  }
  requestOutstanding_ = true;
  return true;
}

bool CNetGroup::JoinSession(ISessionSettingsSource* searchResult, CNetMessageRead* joinData) {
  if (searchResult == nullptr || state_ != kNetGroupIdle || online_ == nullptr) return false;
  if (mesh_ != nullptr && mesh_->GetState() != kMeshIdle) return false;
  // The session's mesh could never be joined without the platform's peer-to-peer networking.
  if (!online_->IsP2PAvailable()) return false;
  EnsureMesh();
  SessionSettings filled;
  searchResult->FillSettings(filled);
  // Group fields change only after the service has accepted the request, so a refusal leaves the
  // group idle with no teardown to run.
  if (!online_->JoinSearchResult(searchResult, answers_.get())) return false;
  localUserIndex_ = filled.localUserIndex;
  open_ = filled.open != 0;
  maxNodes_ = filled.maxMembers;
  state_ = kNetGroupJoining;
  requestOutstanding_ = true;
  sessionInfo_ = std::move(filled.info);
  if (joinData_ != nullptr) joinData_->Release();
  // The group holds its own clone until the mesh joins, which happens in a later service answer.
  // End, FinishTeardown, the next join or the destructor releases it.
  joinData_ = joinData != nullptr ? joinData->Clone() : nullptr;
  return true;
}

bool CNetGroup::Leave() {
  if (state_ == kNetGroupIdle || state_ == kNetGroupEnding) return false;
  // Leaving before the group is in session is a creation or join that did not succeed, and the
  // listener waiting for that result hears it.
  const uint32_t kind = state_ == kNetGroupCreating  ? kNetGroupEndCreatingFailed
                        : state_ == kNetGroupJoining ? kNetGroupEndJoiningFailed
                                                     : kNetGroupEndSessionEnded;
  End(kind, 0, 0);
  return true;
}

void CNetGroup::End(uint32_t kind, uint32_t reason, uint8_t detail) {
  // The first end wins: a later failure or Leave during teardown cannot replace the kind and
  // reason the listener will hear.
  if (state_ == kNetGroupIdle || state_ == kNetGroupEnding) return;
  // A mesh that is idle already (a failed join, a reset) has nothing to close.
  if (mesh_ != nullptr && mesh_->GetState() != kMeshIdle) {
    if (mesh_->IsHost()) {
      mesh_->Close();
    } else {
      mesh_->Leave();
    }
  }
  endKind_ = kind;
  endReason_ = reason;
  endDetail_ = detail;
  state_ = kNetGroupEnding;
  if (joinData_ != nullptr) {
    joinData_->Release();
    joinData_ = nullptr;
  }
  open_ = true;
}

// Teardown advances here over several frames, each return being a wait: mesh idle, request
// answered, members unregistered, session ended. Ticking first lets a departure raised by the mesh
// start or advance the ending in the same call.
void CNetGroup::Update() {
  CGroupSessionListener::SweepRetired(online_);
  if (mesh_ != nullptr) mesh_->Tick();
  if (state_ != kNetGroupEnding) return;
  if (mesh_ != nullptr && mesh_->GetState() != kMeshIdle) return;
  // A create or join still on its way would leave a session behind, and a registration answered
  // later would land in the next session: wait for them, so that the session is left and ended
  // with the rest.
  if (requestOutstanding_) return;
  if (session_ != nullptr) {
    if (!membersReleased_) ReleaseMembers(0);
    if (members_.IsEmpty() && !sessionEnding_) {
      // Set before the request so that later frames, which still see session_ while the answer is
      // due, do not end the session twice.
      sessionEnding_ = true;
      online_->LeaveSession(session_);
      // A refused request brings no answer, so the group runs the handler itself. That clears
      // session_, and the next Update reaches FinishTeardown.
      if (!online_->EndSession(session_, answers_.get())) OnSessionEnded();
    }
    return;
  }
  FinishTeardown();
}

void CNetGroup::FinishTeardown() {
  // The results are copied out because the fields are reset before the listener is called. It then
  // finds an idle group and may start a new session from inside the event without this function
  // wiping it.
  const uint32_t kind = endKind_;
  const uint32_t reason = endReason_;
  const uint8_t detail = endDetail_;
  const uint8_t sessionEndedDetail = sessionEndedDetail_;
  members_.Clear();
  if (mesh_ != nullptr) mesh_->SetListener(nullptr);
  mesh_.reset();
  state_ = kNetGroupIdle;
  endKind_ = kNetGroupEndNone;
  endReason_ = 0;
  endDetail_ = 0;
  sessionEndedDetail_ = 0;
  if (joinData_ != nullptr) {
    joinData_->Release();
    joinData_ = nullptr;
  }
  sessionEnding_ = false;
  membersReleased_ = false;
  // A lock belongs to the session it was set in; the next session starts unlocked.
  unlocked_ = true;
  localNode_ = kMeshNoNode;
  localPlayer_.Clear();
  sessionInfo_.reset();
  unregistrationsOutstanding_ = 0;
  if (listener_ == nullptr) return;
  switch (kind) {
    case kNetGroupEndCreatingFailed:
      listener_->OnSessionCreated(false);
      break;
    case kNetGroupEndJoiningFailed:
      listener_->OnSessionJoined(false, reason, detail);
      break;
    case kNetGroupEndSessionEnded:
      // The detail here is the one LocalNodeLeft recorded, not the one given to End; after a plain
      // Leave, End's detail is 0.
      listener_->OnSessionEnded(reason, sessionEndedDetail);
      break;
    default:
      break;
  }
}

void CNetGroup::ReleaseMembers(uint8_t detail) {
  membersReleased_ = true;
  // The loop runs over a snapshot because RemoveRecord changes members_ on the way.
  for (const MemberRef& member : members_.Snapshot()) {
    if (listener_ != nullptr) listener_->OnMemberLeft(member->player, endReason_, detail);
    bool queued;
    if (member->userIndex != kRemoteMemberUserIndex) {
      queued = online_->RemoveLocalUserFromSession(session_, static_cast<uint8_t>(member->userIndex),
                                                   answers_.get());
    } else {
      queued = online_->RemoveRemotePlayerFromSession(session_, member->player, answers_.get());
    }
    // The others leave the list when the service reports them unregistered.
    if (queued) {
      // Only marked records are removed by the service's answers. With three members and one
      // refused request, the count is 2 and two records stay until answered.
      member->unregistering = true;
      ++unregistrationsOutstanding_;
    } else {
      // No answer will come for this member, and Update waits for an empty list, so the record
      // must go now.
      members_.RemoveRecord(member.get());
    }
  }
}

void CNetGroup::InviteToSession(const OnlinePlayerId& invitee, const char16_t* a, const char16_t* b) {
  if (!IsInSession()) return;
  OnlinePlayerId inviter = localPlayer_;
  if (!IsHost()) {
    const CNetGroupMember* host = members_.FindByNode(mesh_->GetHostNodeId());
    // If the host has not announced itself yet, the inviter is a default identity.
    inviter = host != nullptr ? host->player : OnlinePlayerId{};
  }
  online_->InviteToSession(localUserIndex_, invitee, inviter, a, b, answers_.get());
}

void CNetGroup::KickPlayer(const OnlinePlayerId& player, uint8_t reason) {
  if (!IsInSession() || !IsHost()) return;
  const CNetGroupMember* member = members_.FindByPlayer(player, SamePlayerFn());
  // The member record stays until the mesh reports the node's departure through OnDisconnect.
  if (member != nullptr) mesh_->KickNode(member->node, reason);
}

bool CNetGroup::SendToAll(CNetMessageRead* message) {
  return mesh_ != nullptr && message != nullptr && mesh_->SendToAll(message, true, true, false);
}

bool CNetGroup::SendToPlayer(CNetMessageRead* message, const OnlinePlayerId& player) {
  if (mesh_ == nullptr || message == nullptr) return false;
  const CNetGroupMember* member = members_.FindByPlayer(player, SamePlayerFn());
  return member != nullptr && mesh_->SendToNode(member->node, message, true, true, false);
}

bool CNetGroup::SendToHost(CNetMessageRead* message) {
  return mesh_ != nullptr && message != nullptr && mesh_->SendToHost(message, true, true, false);
}

bool CNetGroup::Lock() {
  if (!IsInSession() || !IsHost() || !unlocked_) return false;
  // The message goes to the other nodes only, so the host applies the lock itself, even when the
  // send fails.
  SendFlag(kGroupLock, true);
  SetLocked(true);
  return true;
}

bool CNetGroup::Unlock() {
  if (!IsInSession() || !IsHost() || unlocked_) return false;
  SendFlag(kGroupLock, false);
  SetLocked(false);
  return true;
}

// Used by the host and by nodes obeying its message. It does not check for a change, so a repeated
// lock message makes the listener hear OnLocked again.
void CNetGroup::SetLocked(bool locked) {
  unlocked_ = !locked;
  if (listener_ == nullptr) return;
  if (locked) {
    listener_->OnLocked();
  } else {
    listener_->OnUnlocked();
  }
}

bool CNetGroup::SetOpen(bool open) {
  // The open flag cannot change while the group is locked. Asking for the value already set
  // succeeds without sending anything.
  if (!IsInSession() || !IsHost() || !unlocked_) return false;
  if (open != open_) {
    open_ = open;
    SendFlag(kGroupOpen, open);
  }
  return true;
}

void CNetGroup::EnableSessionVoice() {
  if (online_ == nullptr) return;
  bool offered = false;
  online_->UnsupportedOp171(&offered);
  if (offered && session_ != nullptr) online_->EnableLocalVoiceUser(localUserIndex_, 0, 1);
}

void CNetGroup::SetLocalSpeaking() {
  if (online_ == nullptr) return;
  bool offered = false;
  online_->UnsupportedOp171(&offered);
  // Position 174 does nothing on the platform; 173 would turn voice off.
  if (offered) online_->UnsupportedOp174(1);
}

bool CNetGroup::SendIdentity(GroupMessageKind kind, uint8_t node) {
  if (!IsMeshConnected()) return false;
  OnlinePlayerId player;
  if (!online_->GetLocalPlayerId(localUserIndex_, &player)) return false;
  CNetMessageRead* message = MakeGroupIdentityMessage(kind, player);
  if (message == nullptr) return false;
  const bool sent = node == kMeshAllNodes ? mesh_->SendToOthers(message, true, false, false)
                                          : mesh_->SendToNode(node, message, true, false, false);
  message->Release();
  return sent;
}

bool CNetGroup::SendFlag(GroupMessageKind kind, bool flag) {
  if (!IsMeshConnected()) return false;
  CNetMessageRead* message = MakeGroupFlagMessage(kind, flag);
  if (message == nullptr) return false;
  const bool sent = mesh_->SendToOthers(message, true, false, false);
  message->Release();
  return sent;
}

bool CNetGroup::SamePlayer(const OnlinePlayerId& a, const OnlinePlayerId& b) {
  bool same = false;
  // The service decides equality. Without one no two identities match, so lookups by player find
  // nobody.
  if (online_ != nullptr) online_->ArePlayerIdsEqual(a, b, &same);
  return same;
}

SamePlayerTest CNetGroup::SamePlayerFn() {
  // The test captures this, so it must not outlive the group.
  return [this](const OnlinePlayerId& a, const OnlinePlayerId& b) { return SamePlayer(a, b); };
}

bool CNetGroup::IsLocalNode(uint8_t node) {
  // localNode_ is kMeshNoNode between sessions, so without this check an unknown node would pass
  // as the local one.
  if (node == kMeshNoNode) return false;
  // The remembered id still recognises the local node after the mesh has gone idle and forgotten
  // its own.
  return node == localNode_ || (mesh_ != nullptr && node == mesh_->GetLocalNodeId());
}

INetGroup* CreateNetGroup(const MeshEnvironment& environment) { return new CNetGroup(environment); }

}  // namespace qv
