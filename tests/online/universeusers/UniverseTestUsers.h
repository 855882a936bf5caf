// Test users of one local universe: every user of a test in one process, each running the real
// online stack over the real platform provider over its own client of one shared LocalUniverse,
// so the code under test reaches the service through INetOnlineService exactly as it reaches the
// process's service.
//
// - CUniverseTestNetwork is what all users of one test share: the universe (test mode, on the
//   test's clock) and the carrier of its peer-to-peer packets. The universe runs in carried mode:
//   each stamped packet leaves as one datagram from its sender's endpoint to its receiver's over
//   any IDatagramSocketFactory (over a CSimulatedNetwork the loss, delay, duplication, reordering
//   and partitions of that network apply), and lands in the universe again only when it came from
//   the endpoint of the user it names, so the sender stays as trustworthy as the universe's stamp.
//   Datagram: kTestP2PHeaderBytes {magic "QUP2", sender id (64 bits), channel (32 bits), send type
//   (32 bits), little-endian} and the packet's bytes.
// - CSessionTestProvider is one user's provider: CPlatformOnlineProvider, with the session rows
//   (create, join a search result, the registrations, leave, end, release, session id,
//   invitations, the played-with list, voice offers) answered over the universe's lobbies. It goes
//   when the platform provider's own session rows are wired to lobbies; until then it keeps the
//   scripts tests use: SetRefuse, SetFail and SetHold per request, forced session states, and the
//   capture of datagrams to unknown addresses.
// - CUniverseTestUser is one user (one node of a test): the stack over its provider.
//
// Peer-to-peer follows the universe's rules (UniverseP2P.h): packets from a new peer wait while
// the receiver gets its session request; the provider's services accept it while anybody holds an
// acceptor, on the receiver's next update; otherwise the packets are dropped at the accept
// time-out. A send to a user who is not signed in fails that session with error 3 at once.
//
// Sessions: CreateSession opens an invisible lobby (a closed session: a private one) owned by the
// user and answers a record whose server id is the creator's; MakeSearchResult gives the search
// result JoinSearchResult joins. Answers come on the worker pass that runs the request (posting
// the listener's event), never inside the facade call; EndSession and ReleaseSessionInfo free the
// record. Scripting per request:
// - SetRefuse: the provider refuses it. The gated registrations (AddLocalUserToSession,
//   RemoveLocalUserFromSession) are then refused by the facade itself (sign-in state 0: the call
//   answers false, nothing is queued); the others answer false on the worker, creation and joining
//   with their failure answer (a null record), the unregistration of a remote player with none.
// - SetFail: the request's answer reports failure (a null record, or registered false).
// - SetHold: the request stays in flight, its answer kept back, in order, until the hold is lifted;
//   its list waits behind it.
//
// Who calls it: tests, fuzz targets and benchmarks. Threads: one thread (the test's main thread)
// for the network and every user of it.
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
#include "engine/online/local/universe/LocalClient.h"
#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "tests/online/fakes/OnlineTestStack.h"

namespace qv {

inline constexpr uint32_t kTestP2PHeaderBytes = 20;
// Largest carried datagram's payload: what the universe lets an unreliable send carry, and the
// reliable sends of these tests.
inline constexpr uint32_t kTestP2PMaxPacketBytes = 1200;

// The session requests whose outcome a test can script.
enum class TestSessionRequest {
  kCreateSession,
  kJoinSearchResult,
  kAddLocalUser,
  kRemoveLocalUser,
  kRemoveRemotePlayer,
  kCount,
};

// A session as a test sees it (a snapshot of its lobby).
struct TestSession {
  uint32_t handle = 0;
  OnlineId host;           // its creator
  uint8_t maxMembers = 0;  // 0: no limit
  bool open = true;
  std::vector<OnlineId> members;
  std::vector<OnlineId> registered;  // members whose local user registered (AddLocalUserToSession)
};

class CTestSessionInfo final : public ISessionInfo {
 public:
  explicit CTestSessionInfo(uint32_t session) : session_(session) {}
  uint32_t GetSession() const { return session_; }

 private:
  uint32_t session_;
};

// A settings source for CreateSession.
class CTestSessionSettings final : public ISessionSettingsSource {
 public:
  CTestSessionSettings(uint8_t maxMembers, bool open) : maxMembers_(maxMembers), open_(open) {}
  void FillSettings(SessionSettings& settings) override;

 private:
  uint8_t maxMembers_;
  bool open_;
};

// The search result that JoinSearchResult joins.
class CTestSearchResult final : public ISessionSettingsSource {
 public:
  CTestSearchResult(uint32_t session, uint8_t maxMembers, bool open)
      : session_(session), maxMembers_(maxMembers), open_(open) {}
  void FillSettings(SessionSettings& settings) override;
  uint32_t GetSession() const { return session_; }

 private:
  uint32_t session_;
  uint8_t maxMembers_;
  bool open_;
};

// The session handle of a record a session test provider made (its lobby id's low half); 0 for null.
uint32_t TestSessionHandle(const SessionRecord* session);

class CUniverseTestNetwork {
 public:
  // Both must outlive the network and its users.
  CUniverseTestNetwork(IDatagramSocketFactory& sockets, INetClock& clock);
  ~CUniverseTestNetwork();
  CUniverseTestNetwork(const CUniverseTestNetwork&) = delete;
  CUniverseTestNetwork& operator=(const CUniverseTestNetwork&) = delete;

  LocalUniverse& Universe() { return universe_; }
  // A fresh user of the universe, not signed in.
  OnlineId NewUserId();
  // The endpoint a running user's packets leave from.
  bool FindUser(OnlineId user, Ipv4Endpoint* endpoint) const;

  const TestSession* FindSession(uint32_t session);
  std::vector<uint32_t> FindSessionsHostedBy(OnlineId host);
  // A search result for the session (settings as the session has them now).
  CTestSearchResult MakeSearchResult(uint32_t session);

  // Sends the packets the universe stamped since the last call, then lands the datagrams that
  // arrived for every user. Users call it around their peer-to-peer operations.
  void Pump();
  // Datagrams dropped on arrival: malformed, or not from the endpoint of the user they name.
  uint64_t GetForgedDatagramCount() const { return forged_; }

  INetClock& Clock() { return clock_; }

 private:
  friend class CSessionTestProvider;
  struct Endpoint {
    std::unique_ptr<IDatagramSocket> socket;
    Ipv4Endpoint address;
  };
  struct SessionSide {
    OnlineId lobby;
    OnlineId creator;
    uint8_t maxMembers = 0;
    bool open = true;
    std::vector<OnlineId> registered;
  };

  // Binds an endpoint for `user`; false when no socket could be bound.
  bool AddUser(OnlineId user);
  void RemoveUser(OnlineId user);
  uint32_t AddSession(OnlineId host, uint8_t maxMembers, bool open);
  // Enters the lobby; false when it is gone, closed or full.
  bool Enter(uint32_t session, OnlineId user);
  void RemoveMember(uint32_t session, OnlineId user);
  bool Exists(uint32_t session);
  SessionSide* Side(uint32_t session);

  IDatagramSocketFactory& sockets_;
  INetClock& clock_;
  LocalUniverse universe_;
  uint32_t nextUser_ = 1;
  std::map<uint64_t, Endpoint> users_;
  std::map<uint32_t, SessionSide> sessions_;
  std::map<uint32_t, TestSession> snapshots_;
  uint64_t forged_ = 0;
  std::vector<uint8_t> receiveBuffer_;
};

class CSessionTestProvider final : public CPlatformOnlineProvider {
 public:
  // `client` and `network` outlive the provider.
  CSessionTestProvider(IOnlineEventSink& sink, LocalClient& client, CUniverseTestNetwork& network);
  ~CSessionTestProvider() override;
  CSessionTestProvider(const CSessionTestProvider&) = delete;
  CSessionTestProvider& operator=(const CSessionTestProvider&) = delete;

  // The user quits: its endpoint closes and it is signed out of the universe; nothing more is sent
  // or read. The requests queued before are still answered (creation, joining and registration as
  // failures), as a platform answers what it accepted.
  void Close();
  bool IsRunning() const { return running_; }

  // ---- Scripting ----
  void SetSessionState(OnlineId peer, const P2PSessionState& state) { forced_[peer.ToU64()] = state; }
  void ClearSessionState(OnlineId peer) { forced_.erase(peer.ToU64()); }
  void SetRefuse(TestSessionRequest request, bool refuse) { refuse_[static_cast<int>(request)] = refuse; }
  void SetFail(TestSessionRequest request, bool fail) { fail_[static_cast<int>(request)] = fail; }
  void SetHold(TestSessionRequest request, bool hold) { hold_[static_cast<int>(request)] = hold; }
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
  size_t GetHeldAnswerCount() const { return held_.size(); }
  const std::vector<OnlinePlayerId>& GetPlayedWith() const { return playedWith_; }
  uint32_t GetSpeaking() const { return speaking_; }
  uint32_t GetVoiceEnableCalls() const { return voiceEnableCalls_; }
  uint32_t GetInvitationCount() const { return invitations_; }
  // Session records this provider made that nobody has freed yet.
  size_t GetLiveRecordCount() const { return records_.size(); }

  // ---- IOnlineProvider ----
  bool Update() override;
  bool SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4], uint16_t port) override;
  bool IsP2PAvailable() override;
  bool SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                           int32_t channel) override;
  bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                     OnlineId* sender) override;
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) override;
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
  bool InviteToSession(uint8_t user, const OnlinePlayerId* invitee, const OnlinePlayerId* second,
                       const char16_t* a, const char16_t* b, ISessionListener* listener) override;
  void UnsupportedOp171(bool* flag) override;
  bool EnableLocalVoiceUser(uint32_t a, uint32_t b, uint32_t channel) override;
  void UnsupportedOp174(uint32_t a) override;

 private:
  // An answer: does what the request does and makes the listener's event (null: none).
  using Answer = std::function<OnlineEvent*()>;
  struct HeldAnswer {
    TestSessionRequest request;
    OnlineRequestToken token;
    Answer answer;
  };

  void Respond(TestSessionRequest request, Answer answer);
  SessionRecord* MakeRecord(uint32_t session);
  bool IsLiveRecord(const SessionRecord* session) const;
  bool Refuses(TestSessionRequest request) const { return refuse_[static_cast<int>(request)]; }
  bool Fails(TestSessionRequest request) const { return fail_[static_cast<int>(request)]; }
  bool Holds(TestSessionRequest request) const { return hold_[static_cast<int>(request)]; }

  LocalClient& client_;
  CUniverseTestNetwork& network_;
  OnlineId user_;
  bool running_ = true;
  std::map<uint64_t, P2PSessionState> forced_;
  std::deque<HeldAnswer> held_;
  std::map<const SessionRecord*, std::unique_ptr<SessionRecord>> records_;
  bool refuse_[static_cast<int>(TestSessionRequest::kCount)] = {};
  bool fail_[static_cast<int>(TestSessionRequest::kCount)] = {};
  bool hold_[static_cast<int>(TestSessionRequest::kCount)] = {};
  bool takeUnknown_ = false;
  bool voiceOffered_ = false;
  bool invitationsSent_ = true;
  std::vector<UnknownPacket> unknownPackets_;
  std::vector<OnlinePlayerId> playedWith_;
  uint32_t speaking_ = 0;
  uint32_t voiceEnableCalls_ = 0;
  uint32_t invitations_ = 0;
};

// One user: a client of the network's universe, the online core and facade over its provider.
class CUniverseTestUser {
 public:
  // `user` invalid: a fresh id from the network.
  explicit CUniverseTestUser(CUniverseTestNetwork& network, OnlineId user = OnlineId{});
  ~CUniverseTestUser();
  CUniverseTestUser(const CUniverseTestUser&) = delete;
  CUniverseTestUser& operator=(const CUniverseTestUser&) = delete;

  // The facade the code under test is given.
  INetOnlineService* Online() { return &stack_->Service(); }
  CSessionTestProvider& Provider() { return *provider_; }
  LocalClient& Client() { return *client_; }
  COnlineTestStack& Stack() { return *stack_; }
  // Worker passes, then the events for any side (COnlineTestStack::Pump).
  void Update() { stack_->Pump(IOnlineListener::kAnySide); }
  // Requests waiting or in flight, events not yet delivered and answers held back.
  size_t GetPendingCompletionCount() {
    return stack_->GetOutstandingCount() + provider_->GetHeldAnswerCount();
  }

  OnlineId GetLocalUserId() const { return user_; }
  void Close() { provider_->Close(); }
  bool IsRunning() const { return provider_->IsRunning(); }
  void SetSessionState(OnlineId peer, const P2PSessionState& state) {
    provider_->SetSessionState(peer, state);
  }
  void ClearSessionState(OnlineId peer) { provider_->ClearSessionState(peer); }
  void SetRefuse(TestSessionRequest request, bool refuse) { provider_->SetRefuse(request, refuse); }
  void SetFail(TestSessionRequest request, bool fail) { provider_->SetFail(request, fail); }
  void SetHold(TestSessionRequest request, bool hold) { provider_->SetHold(request, hold); }
  void SetTakeUnknownPackets(bool take) { provider_->SetTakeUnknownPackets(take); }
  void SetVoiceOffered(bool offered) { provider_->SetVoiceOffered(offered); }
  void SetInvitationsSent(bool sent) { provider_->SetInvitationsSent(sent); }
  const std::vector<OnlinePlayerId>& GetPlayedWith() const { return provider_->GetPlayedWith(); }
  uint32_t GetSpeaking() const { return provider_->GetSpeaking(); }
  uint32_t GetVoiceEnableCalls() const { return provider_->GetVoiceEnableCalls(); }
  uint32_t GetInvitationCount() const { return provider_->GetInvitationCount(); }
  const std::vector<CSessionTestProvider::UnknownPacket>& GetUnknownPackets() const {
    return provider_->GetUnknownPackets();
  }

 private:
  OnlineId user_;
  std::unique_ptr<LocalClient> client_;
  std::unique_ptr<COnlineTestStack> stack_;
  CSessionTestProvider* provider_ = nullptr;
};

}  // namespace qv
