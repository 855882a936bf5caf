// The local test online provider: the platform under the online service for tests, fuzz targets
// and benchmarks, with every user of a test in one process. Each user runs the real online core
// and facade (COnlineTestStack) over its own provider, so the code under test reaches it through
// INetOnlineService exactly as it reaches the process's service.
//
// - CLocalTestOnlineNetwork is the directory that all users of one test share: fake 64-bit user
//   ids mapped to the datagram endpoints of their providers, and the sessions (lobbies). It sends
//   over any IDatagramSocketFactory; over a CSimulatedNetwork the loss, duplication, reordering
//   and partitions of that network apply to peer-to-peer packets.
// - CLocalTestOnlineProvider is one user's provider (a CPlatformOnlineProvider that has the
//   services this engine's tests need): its own id, its peer-to-peer packets, its session
//   requests, signed in (state 2) while it runs.
// - CLocalTestOnlineService is one user (one node of a test): the stack over its provider, with
//   the provider's scripting and inspection at hand. Online() is the facade the code under test
//   is given; Update pumps the stack (worker passes, then the events for any side).
//
// Peer-to-peer packets travel as one datagram each: a 16-byte header {magic "QLP2", the
// sender's id (64 bits), the channel (32 bits), little-endian} and the packet's bytes. A datagram
// is taken only when its source port is the one the directory lists for the id it claims, so the
// sender id is as trustworthy as the platform's. Packets to yourself are queued directly.
//
// Session state with a peer: none until a packet goes either way; connecting after a send;
// active once packets went both ways. Packets to a peer that is not running (unknown id, or a
// closed provider) give error 3 once kLocalTestSessionTimeoutMs passed since the first of them
// without any packet from that peer. SetSessionState forces a state until ClearSessionState.
// A packet from a user with no session yet (an incoming session) is taken only while an acceptor
// reference is held; otherwise it is dropped. Each channel keeps at most
// kLocalTestChannelQueueLimit packets waiting; more are dropped.
//
// Sessions: CreateSession makes a lobby hosted by this user and answers a session record whose
// server id is the host's (GetSessionIdChecked); MakeSearchResult gives the search result that
// JoinSearchResult joins. The provider answers on the worker pass that runs the request (posting
// the listener's event), never inside the facade call; EndSession and ReleaseSessionInfo free the
// record. Scripting per request:
// - SetRefuse: the provider refuses it. The gated registrations (AddLocalUserToSession,
//   RemoveLocalUserFromSession) are then refused by the facade itself (sign-in state 0: the call
//   answers false, nothing is queued); the others answer false on the worker, creation and
//   joining with their failure answer (a null record), the unregistration of a remote player
//   with no answer at all.
// - SetFail: the request's answer reports failure (a null record, or registered false).
// - SetHold: the request stays in flight, its answer kept back, in order, until the hold is
//   lifted (a platform's answers can take many frames); its list waits behind it.
//
// Who calls it: tests, fuzz targets and benchmarks. Threads: one thread (the test's main
// thread) for the network and every user of it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/online/NetOnlineService.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "tests/online/fakes/OnlineTestStack.h"

namespace qv {
inline constexpr uint32_t kLocalTestP2PHeaderBytes = 16;
inline constexpr uint32_t kLocalTestP2PMaxPacketBytes = 1200;
inline constexpr uint32_t kLocalTestSessionTimeoutMs = 2000;
inline constexpr uint32_t kLocalTestChannelQueueLimit = 256;

// The session requests whose outcome a test can script.
enum class LocalTestRequest {
  kCreateSession,
  kJoinSearchResult,
  kAddLocalUser,
  kRemoveLocalUser,
  kRemoveRemotePlayer,
  kCount,
};

// A lobby.
struct LocalTestSession {
  uint32_t handle = 0;
  OnlineId host;
  uint8_t maxMembers = 0;  // 0: no limit
  bool open = true;
  std::vector<OnlineId> members;
  std::vector<OnlineId> registered;  // members whose local user registered (AddLocalUserToSession)
};

// What a joined session's settings carry: its handle.
class CLocalTestSessionInfo final : public ISessionInfo {
 public:
  explicit CLocalTestSessionInfo(uint32_t session) : session_(session) {}
  uint32_t GetSession() const { return session_; }

 private:
  uint32_t session_;
};

// A settings source for CreateSession.
class CLocalTestSessionSettings final : public ISessionSettingsSource {
 public:
  CLocalTestSessionSettings(uint8_t maxMembers, bool open) : maxMembers_(maxMembers), open_(open) {}
  void FillSettings(SessionSettings& settings) override;

 private:
  uint8_t maxMembers_;
  bool open_;
};

// The search result that JoinSearchResult joins.
class CLocalTestSearchResult final : public ISessionSettingsSource {
 public:
  CLocalTestSearchResult(uint32_t session, uint8_t maxMembers, bool open)
      : session_(session), maxMembers_(maxMembers), open_(open) {}
  void FillSettings(SessionSettings& settings) override;
  uint32_t GetSession() const { return session_; }

 private:
  uint32_t session_;
  uint8_t maxMembers_;
  bool open_;
};

class CLocalTestOnlineProvider;

// The lobby handle of a record the local test provider made (its lobby id's low half); 0 for null.
uint32_t LocalTestSessionHandle(const SessionRecord* session);

class CLocalTestOnlineNetwork {
 public:
  // Both must outlive the network and its services.
  CLocalTestOnlineNetwork(IDatagramSocketFactory& sockets, INetClock& clock);
  ~CLocalTestOnlineNetwork();
  CLocalTestOnlineNetwork(const CLocalTestOnlineNetwork&) = delete;
  CLocalTestOnlineNetwork& operator=(const CLocalTestOnlineNetwork&) = delete;

  // A fresh fake user id (both halves in use, never 0).
  OnlineId NewUserId();
  // The endpoint of a running user's service.
  bool FindUser(OnlineId user, Ipv4Endpoint* endpoint) const;

  const LocalTestSession* FindSession(uint32_t session) const;
  std::vector<uint32_t> FindSessionsHostedBy(OnlineId host) const;
  // A search result for the session (settings as the session has them now).
  CLocalTestSearchResult MakeSearchResult(uint32_t session) const;

  IDatagramSocketFactory& Sockets() { return sockets_; }
  INetClock& Clock() { return clock_; }

 private:
  friend class CLocalTestOnlineProvider;

  // The lobby handle of a record the local test provider made (its lobby id's low half); 0 for null.
  uint32_t LocalTestSessionHandle(const SessionRecord* session);
  LocalTestSession* FindSessionMutable(uint32_t session);
  uint32_t AddSession(OnlineId host, uint8_t maxMembers, bool open);
  void RemoveMember(uint32_t session, OnlineId user);

  IDatagramSocketFactory& sockets_;
  INetClock& clock_;
  uint64_t nextUser_ = 0x0110000100000001ull;
  uint32_t nextSession_ = 1;
  std::map<uint64_t, Ipv4Endpoint> users_;
  std::map<uint32_t, LocalTestSession> sessions_;
};

class CLocalTestOnlineProvider final : public CPlatformOnlineProvider {
 public:
  // `user` 0: a fresh id from the network.
  CLocalTestOnlineProvider(IOnlineEventSink& sink, CLocalTestOnlineNetwork& network,
                           OnlineId user = OnlineId{});
  ~CLocalTestOnlineProvider() override;
  CLocalTestOnlineProvider(const CLocalTestOnlineProvider&) = delete;
  CLocalTestOnlineProvider& operator=(const CLocalTestOnlineProvider&) = delete;

  // The user quits: it leaves the directory, its socket closes and nothing more is sent or read;
  // it is signed out. The requests queued before are still answered (creation, joining and
  // registration as failures), as a platform answers what it accepted.
  void Close();
  bool IsRunning() const { return running_; }

  // ---- Scripting ----
  void SetSessionState(OnlineId peer, const P2PSessionState& state);
  void ClearSessionState(OnlineId peer);
  void SetRefuse(LocalTestRequest request, bool refuse);
  void SetFail(LocalTestRequest request, bool fail);
  void SetHold(LocalTestRequest request, bool hold);
  void SetTakeUnknownPackets(bool take) { takeUnknown_ = take; }
  void SetVoiceOffered(bool offered) { voiceOffered_ = offered; }
  // Whether invitations go out (they do unless told otherwise).
  void SetInvitationsSent(bool sent) { invitationsSent_ = sent; }

  // ---- Inspection ----
  struct UnknownPacket {
    std::vector<uint8_t> bytes;
    uint8_t address[4] = {};
    uint16_t port = 0;
  };
  const std::vector<UnknownPacket>& GetUnknownPackets() const { return unknownPackets_; }
  int GetAcceptorCount() const { return acceptors_; }
  // Answers kept back by a hold.
  size_t GetHeldAnswerCount() const { return held_.size(); }
  // Packets dropped on arrival: no acceptor for a new session, a forged or malformed datagram, a
  // full channel queue.
  uint64_t GetDroppedPacketCount() const { return droppedPackets_; }
  const std::vector<OnlinePlayerId>& GetPlayedWith() const { return playedWith_; }
  uint32_t GetSpeaking() const { return speaking_; }
  uint32_t GetVoiceEnableCalls() const { return voiceEnableCalls_; }
  uint32_t GetInvitationCount() const { return invitations_; }
  // Session records this provider made that nobody has freed yet.
  size_t GetLiveRecordCount() const { return records_.size(); }

  // ---- IOnlineProvider ----
  bool Update() override;
  bool SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4], uint16_t port) override;
  bool IsP2PAvailable() override { return running_; }
  OnlineId GetLocalUserId() override { return user_; }
  bool SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                           int32_t channel) override;
  bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                     OnlineId* sender) override;
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) override;
  bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) override;
  void AddP2PSessionAcceptor() override { ++acceptors_; }
  void ReleaseP2PSessionAcceptor() override { --acceptors_; }
  void GetSignInState(uint8_t user, uint32_t* state) override;
  bool CreateSession(SessionSettings* settings, ISessionListener* listener) override;
  bool JoinSearchResult(SessionSettings* searchResult, ISessionListener* listener) override;
  bool GetSessionIdChecked(const SessionRecord* session, OnlineId* id) override;
  bool ReleaseSessionInfo(SessionRecord* session) override;
  bool RequestAuthTicket(SessionRecord* session, uint32_t tag, uint32_t value,
                         ISessionListener* listener) override;
  bool SetPlayedWith(SessionRecord* session, OnlinePlayerId player, uint32_t value, uint32_t tag,
                     ISessionListener* listener) override;
  bool EndPlayerAuth(SessionRecord* session, uint32_t tag, ISessionListener* listener) override;
  bool RemoveRemotePlayer(SessionRecord* session, OnlinePlayerId player, ISessionListener* listener) override;
  bool LeaveSession(SessionRecord* session) override;
  bool EndSession(SessionRecord* session, ISessionListener* listener) override;
  bool GetLocalPlayerId(uint8_t user, OnlinePlayerId* player) override;
  bool ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) override;
  bool InviteToSession(uint8_t user, const OnlinePlayerId* invitee, const OnlinePlayerId* second,
                       const char16_t* a, const char16_t* b, ISessionListener* listener) override;
  void UnsupportedOp171(bool* flag) override;
  bool EnableLocalVoiceUser(uint32_t a, uint32_t b, uint32_t channel) override;
  void UnsupportedOp174(uint32_t a) override;

 private:
  struct PeerSession {
    bool sent = false;
    bool received = false;
    bool unreachable = false;       // the last send found the peer not running
    uint32_t unreachableSince = 0;  // the first send of that stretch
    std::optional<P2PSessionState> forced;
  };
  struct Packet {
    OnlineId sender;
    std::vector<uint8_t> bytes;
  };
  // An answer: does what the request does and makes the listener's event (null: none).
  using Answer = std::function<OnlineEvent*()>;
  struct HeldAnswer {
    LocalTestRequest request;
    OnlineRequestToken token;
    Answer answer;
  };

  // Answers the request running now, or keeps the answer back while `request` is held.
  void Respond(LocalTestRequest request, Answer answer);
  // A new record of the lobby `session`, owned here until it is ended or released.
  SessionRecord* MakeRecord(uint32_t session);
  bool IsLiveRecord(const SessionRecord* session) const;
  void FreeRecord(SessionRecord* session);
  // Moves the datagrams waiting on the socket into the channel queues.
  void Pump();
  void Accept(OnlineId sender, int32_t channel, const uint8_t* bytes, size_t size);
  bool Refuses(LocalTestRequest request) const { return refuse_[static_cast<int>(request)]; }
  bool Fails(LocalTestRequest request) const { return fail_[static_cast<int>(request)]; }
  bool Holds(LocalTestRequest request) const { return hold_[static_cast<int>(request)]; }

  CLocalTestOnlineNetwork& network_;
  OnlineId user_;
  bool running_ = true;
  std::unique_ptr<IDatagramSocket> socket_;
  int acceptors_ = 0;
  std::map<uint64_t, PeerSession> peers_;
  std::map<int32_t, std::deque<Packet>> channels_;
  uint64_t droppedPackets_ = 0;
  std::deque<HeldAnswer> held_;
  std::map<const SessionRecord*, std::unique_ptr<SessionRecord>> records_;
  bool refuse_[static_cast<int>(LocalTestRequest::kCount)] = {};
  bool fail_[static_cast<int>(LocalTestRequest::kCount)] = {};
  bool hold_[static_cast<int>(LocalTestRequest::kCount)] = {};
  bool takeUnknown_ = false;
  bool voiceOffered_ = false;
  bool invitationsSent_ = true;
  std::vector<UnknownPacket> unknownPackets_;
  std::vector<OnlinePlayerId> playedWith_;
  uint32_t speaking_ = 0;
  uint32_t voiceEnableCalls_ = 0;
  uint32_t invitations_ = 0;
};

// One user: the online core and facade over its own local test provider.
class CLocalTestOnlineService {
 public:
  // `user` 0: a fresh id from the network.
  explicit CLocalTestOnlineService(CLocalTestOnlineNetwork& network, OnlineId user = OnlineId{});
  CLocalTestOnlineService(const CLocalTestOnlineService&) = delete;
  CLocalTestOnlineService& operator=(const CLocalTestOnlineService&) = delete;

  // The facade the code under test is given.
  INetOnlineService* Online() { return &stack_.Service(); }
  CLocalTestOnlineProvider& Provider() { return provider_; }
  COnlineTestStack& Stack() { return stack_; }
  // Worker passes, then the events for any side (COnlineTestStack::Pump).
  void Update() { stack_.Pump(IOnlineListener::kAnySide); }
  // Requests waiting or in flight, events not yet delivered and answers held back.
  size_t GetPendingCompletionCount() { return stack_.GetOutstandingCount() + provider_.GetHeldAnswerCount(); }

  OnlineId GetLocalUserId() { return provider_.GetLocalUserId(); }
  void Close() { provider_.Close(); }
  bool IsRunning() const { return provider_.IsRunning(); }
  void SetSessionState(OnlineId peer, const P2PSessionState& state) {
    provider_.SetSessionState(peer, state);
  }
  void ClearSessionState(OnlineId peer) { provider_.ClearSessionState(peer); }
  void SetRefuse(LocalTestRequest request, bool refuse) { provider_.SetRefuse(request, refuse); }
  void SetFail(LocalTestRequest request, bool fail) { provider_.SetFail(request, fail); }
  void SetHold(LocalTestRequest request, bool hold) { provider_.SetHold(request, hold); }
  void SetTakeUnknownPackets(bool take) { provider_.SetTakeUnknownPackets(take); }
  void SetVoiceOffered(bool offered) { provider_.SetVoiceOffered(offered); }
  void SetInvitationsSent(bool sent) { provider_.SetInvitationsSent(sent); }
  int GetAcceptorCount() const { return provider_.GetAcceptorCount(); }
  uint64_t GetDroppedPacketCount() const { return provider_.GetDroppedPacketCount(); }
  const std::vector<OnlinePlayerId>& GetPlayedWith() const { return provider_.GetPlayedWith(); }
  uint32_t GetSpeaking() const { return provider_.GetSpeaking(); }
  uint32_t GetVoiceEnableCalls() const { return provider_.GetVoiceEnableCalls(); }
  uint32_t GetInvitationCount() const { return provider_.GetInvitationCount(); }
  const std::vector<CLocalTestOnlineProvider::UnknownPacket>& GetUnknownPackets() const {
    return provider_.GetUnknownPackets();
  }

 private:
  COnlineTestStack stack_;
  CLocalTestOnlineProvider& provider_;
};

}  // namespace qv
