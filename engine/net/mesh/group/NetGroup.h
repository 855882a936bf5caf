// CNetGroup: a session group of the game module. It pairs an online-service session (a lobby)
// with a peer-to-peer session mesh, keeps one member record per player, exchanges member
// identities over the mesh, forwards game messages between players and keeps a lock that refuses
// new joiners. The game module sees it as INetGroup (NetGroupFace.h) and hears from it through
// INetGroupListener.
//
// Who calls it: the engine client creates groups for the game module (CreateNetGroup, Mesh.h);
// the game module calls Update once per frame. The group's session requests complete as
// ISessionListener events that INetOnlineService::Update delivers: whoever drives the online
// service (the game module, or a test) calls Update(side) each frame; the group listens on any
// side (GetSide 2). The mesh raises its events inside Tick, which the group's Update calls.
//
// Threads: main thread only. The group's listener must not delete the group from inside one of
// its events.
//
// The online service: the environment's, or else the process's "INetOnlineService.Default"
// (read through an interface holder, so it may be absent). Without one, and on a platform without
// peer-to-peer networking, the group refuses to create or join a session and stays idle.
//
// How it runs
// - Creating: the mesh is hosted (peer-to-peer kind, port 25573, any mesh id) and the session is
//   requested (CreateSession); then the local user is registered in the session
//   (AddLocalUserToSession); then the group is in session.
// - Joining: the search result is joined (JoinSearchResult); the mesh joins the session's server
//   id (its host's, GetSessionIdChecked); then the local user is registered; then the newcomer
//   announces its identity (sub-kind 0) and every member answers (sub-kind 1), so each node ends
//   with one member per node.
// - Ending (Leave, a failed step, the local node leaving the mesh): the mesh is closed (host) or
//   left; once it is idle, every member is unregistered from the session
//   (RemoveLocalUserFromSession, RemoveRemotePlayerFromSession), then the session is left and
//   ended (EndSession, which consumes the session record); once the service reports it ended, the
//   group is idle again and its listener hears the end kind: 1 creating failed (OnSessionCreated
//   false), 2 joining failed (OnSessionJoined false), 3 session ended (OnSessionEnded).
// - Group messages travel as MeshMessageId 15 (GroupMessages.h), game messages behind the mesh's
//   id-10 prefix.
//
// Trust (what a node may claim)
// - A lock or open-flag message counts only from the group's host node.
// - The identity in an announcement or answer must be a valid identity of the platform kind that
//   names the sending node's platform id (the node's mesh address), else the message is dropped:
//   the peer-to-peer transport authenticates that id, so nobody can pose as another player or
//   join under an identity no platform vouches for.
// - The service's answers to unregistrations remove only records still waiting for one: a late
//   answer for a player who left and came back leaves the new record alone.
// - Game messages are passed on only from members and from the local node, with the identity of
//   the member that sent them.
//
// Choices the group makes where more than one would do
// - The local player identity is the registered local user's identity (GetLocalPlayerId); it is
//   the inviting identity on the host and the sender of the local node's own messages.
// - Invitations: InviteToSession (invitee, a, b) asks the service to invite `invitee` with the
//   inviting identity (the host member's on a node that is not the host, else the local
//   player's) as the second identity and the two texts passed on; the service's answer
//   (OnInviteSent) reaches the listener as OnInvitationSent (invitee, sent).
// - A node keeps the open flag its host sends (sub-kind 3); nothing else depends on it there.
// - Create and join are refused unless the group is idle; a completion that arrives after the
//   group started ending only records the session so that the session is left and ended too, and
//   teardown waits for a create, join or registration request still outstanding (an answer
//   from the old session must not land in the next one).
// - Leave, or the local node leaving the mesh, before the group is in session ends the group with
//   the kind of its step (1 creating, 2 joining), with or without a session: the listener that
//   waits for the creation or join hears its failure, never an end of a session it never had.
// - The service hears the group's requests with the group's session listener
//   (GroupSessionListener.h), which passes the answers on. The destructor retires it: answers
//   still due then reach it, never the destroyed group. A session the group still holds is left and its
//   record released (ReleaseSessionInfo) unless a request of the group still refers to it; a record the group
//   gets while it holds another one (never in the normal course) replaces it the same way.
// - Session voice: when the service offers it (UnsupportedOp171), EnableSessionVoice enables the
//   local user's voice (EnableLocalVoiceUser (user, 0, 1)) and SetLocalSpeaking sends
//   UnsupportedOp174 (1); neither ever disables voice.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/net/mesh/Mesh.h"
#include "engine/net/mesh/group/GroupMembers.h"
#include "engine/net/mesh/group/GroupMessages.h"
#include "engine/net/mesh/group/GroupSessionListener.h"

namespace qv {

inline constexpr uint16_t kNetGroupPort = 25573;
inline constexpr int32_t kNetGroupChannel = 3;
inline constexpr uint32_t kNetGroupConnectionFlags = 1;
inline constexpr uint64_t kNetGroupMeshId = ~uint64_t{0};

enum NetGroupState : uint32_t {
  kNetGroupIdle = 0,
  kNetGroupInSession = 1,
  kNetGroupCreating = 2,
  kNetGroupJoining = 3,
  kNetGroupEnding = 5,
};

class CNetGroup final : public INetGroup, public ISessionListener, public INetMeshListener {
 public:
  explicit CNetGroup(const MeshEnvironment& environment);
  ~CNetGroup() override;
  CNetGroup(const CNetGroup&) = delete;
  CNetGroup& operator=(const CNetGroup&) = delete;

  // INetGroup
  bool IsInSession() override;
  bool IsIdle() override { return state_ == kNetGroupIdle; }
  void SetListener(INetGroupListener* listener) override { listener_ = listener; }
  bool CreateSession(ISessionSettingsSource* settings) override;
  bool JoinSession(ISessionSettingsSource* searchResult, CNetMessageRead* joinData) override;
  bool Leave() override;
  void Update() override;
  void InviteToSession(const OnlinePlayerId& invitee, const char16_t* a, const char16_t* b) override;
  void KickPlayer(const OnlinePlayerId& player, uint8_t reason) override;
  bool IsHost() override { return mesh_ != nullptr && mesh_->IsHost(); }
  bool SendToAll(CNetMessageRead* message) override;
  bool SendToPlayer(CNetMessageRead* message, const OnlinePlayerId& player) override;
  bool SendToHost(CNetMessageRead* message) override;
  bool Lock() override;
  bool Unlock() override;
  bool IsLocked() override { return !unlocked_; }
  bool SetOpen(bool open) override;
  void EnableSessionVoice() override;
  void SetLocalSpeaking() override;

  // ISessionListener (the service's answers to the group's requests)
  void OnLobbySessionCreated(SessionRecord* session, uint32_t a, uint32_t b) override;
  void OnSearchResultJoined(SessionRecord* session) override;
  void OnSessionEnded() override;
  void OnLocalPlayerRegistered(uint32_t userIndex, bool success) override;
  void OnLocalPlayerUnregistered(uint32_t userIndex) override;
  void OnRemotePlayerRemoved(const OnlinePlayerId& player) override;
  void OnInviteSent(uint8_t localUser, const OnlinePlayerId& player, bool sent) override;

  // INetMeshListener (the group's own mesh)
  void OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, INetMesh* mesh) override;
  void OnJoinResult(INetMesh* mesh, uint32_t joined, uint32_t endType, uint8_t detail) override;
  bool AcceptJoinRequest(INetMesh* mesh, uint8_t* refusalReason, CNetMessageRead* joinData) override;
  void OnNodeMessage(CNetMessageRead* message, uint32_t id, uint8_t sender, INetMesh* mesh) override;

  // What tests and tools look at.
  uint32_t GetState() const { return state_; }
  SessionRecord* GetSession() const { return session_; }
  INetOnlineService* GetOnlineService() const { return online_; }
  const CNetGroupMembers& GetMembers() const { return members_; }
  const OnlinePlayerId& GetLocalPlayer() const { return localPlayer_; }
  bool IsOpen() const { return open_; }
  INetMesh* GetMesh() const { return mesh_.get(); }

 private:
  INetMesh* EnsureMesh();
  // Keeps `session` as the group's session (an answer to its create or join request); a record
  // the group holds already is released first.
  void TakeSession(SessionRecord* session);
  // Lets go of a session the group will not end: leaves it and releases its record.
  void ReleaseSession();
  void End(uint32_t kind, uint32_t reason, uint8_t detail);
  void FinishTeardown();
  void LocalNodeLeft(uint32_t endType, uint8_t detail);
  // Tells the listener every member left and unregisters each from the session (once per end).
  void ReleaseMembers(uint8_t detail);
  void RemoteNodeLeft(CNetGroupMember* member, uint8_t detail);
  void HandleGroupMessage(CNetMessageRead& message, uint8_t sender);
  void HandleIdentity(const GroupMessage& message, uint8_t sender);
  // The sub-kind 0/1 claim is a valid platform identity naming the sender's platform id.
  bool IdentityMatchesSender(const OnlinePlayerId& player, uint8_t sender);
  // The node's mesh address (its platform id on the peer-to-peer kind); false for no such node.
  bool GetNodeAddress(uint8_t node, MeshAddress* address);
  bool SendIdentity(GroupMessageKind kind, uint8_t node);
  bool SendFlag(GroupMessageKind kind, bool flag);
  void SetLocked(bool locked);
  bool SamePlayer(const OnlinePlayerId& a, const OnlinePlayerId& b);
  SamePlayerTest SamePlayerFn();
  bool IsLocalNode(uint8_t node);
  bool IsMeshConnected() { return mesh_ != nullptr && mesh_->GetState() == kMeshConnected; }

  MeshEnvironment environment_;
  // The environment's online service, else the process's; null without one.
  INetOnlineService* online_;
  // What the group hands the service as the listener of its requests (passes answers on to it).
  std::unique_ptr<CGroupSessionListener> answers_;
  std::unique_ptr<INetMesh> mesh_;
  INetGroupListener* listener_ = nullptr;
  OnlinePlayerId localPlayer_;
  SessionRecord* session_ = nullptr;  // made by the service; released with ReleaseSessionInfo
  uint32_t maxNodes_ = 0;
  uint8_t localUserIndex_ = 255;
  uint8_t localNode_ = kMeshNoNode;
  uint8_t sessionEndedDetail_ = 0;
  bool open_ = true;
  bool sessionEnding_ = false;
  bool membersReleased_ = false;
  // A create, join or registration request whose completion has not arrived yet.
  bool requestOutstanding_ = false;
  // Unregistrations asked for whose answers have not arrived yet (they refer to the session).
  uint32_t unregistrationsOutstanding_ = 0;
  uint32_t state_ = kNetGroupIdle;
  uint32_t endKind_ = kNetGroupEndNone;
  uint32_t endReason_ = 0;
  uint8_t endDetail_ = 0;
  bool unlocked_ = true;
  CNetMessageRead* joinData_ = nullptr;  // one reference, or null
  CNetGroupMembers members_;
  std::unique_ptr<ISessionInfo> sessionInfo_;
};

}  // namespace qv
