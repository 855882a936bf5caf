// The local test online provider: the whole online-service interface (INetOnlineService) for
// tests, fuzz targets and benchmarks, with every user of a test in one process.
//
// - CLocalTestOnlineNetwork is the directory that all users of one test share: fake 64-bit user
//   ids mapped to the datagram endpoints of their services, and the sessions (lobbies). It sends
//   over any IDatagramSocketFactory; over a CSimulatedNetwork the loss, duplication, reordering
//   and partitions of that network apply to peer-to-peer packets.
// - CLocalTestOnlineService is one user (one node of a test): its own id, its peer-to-peer
//   packets, its session requests.
//
// Peer-to-peer packets travel as one datagram each: a 16-byte header {magic "QLP2", the
// sender's id (64 bits), the channel (32 bits), little-endian} and the packet's bytes. A datagram
// is taken only when its source port is the one the directory lists for the id it claims, so the
// sender id is as trustworthy as the platform's. Packets to yourself are queued directly.
//
// Session state with a peer: none until a packet goes either way; connecting after a send;
// active once packets went both ways. Packets to a peer that is not running (unknown id, or a
// closed service) give error 3 once kLocalTestSessionTimeoutMs passed since the first of them
// without any packet from that peer. SetSessionState forces a state until ClearSessionState.
// A packet from a user with no session yet (an incoming session) is taken only while an acceptor
// reference is held; otherwise it is dropped. Each channel keeps at most
// kLocalTestChannelQueueLimit packets waiting; more are dropped.
//
// Sessions: CreateSession makes a lobby hosted by this user (GetSessionIdChecked gives the host's
// id); MakeSearchResult gives the search result that JoinSearchResult joins. Every completion is
// delivered during a later Update of the requesting service, on the calling thread, never inside
// the request call. SetRefuse makes a request function answer false (nothing is queued);
// SetFail makes its event report failure (handle 0, or success false); SetHold keeps its
// completions back, in order, until the hold is lifted (a platform's answers can take many
// frames). ForgetListener drops the completions due to a listener.
//
// Who calls it: tests, fuzz targets and benchmarks. Threads: one thread (the test's main
// thread) for the network and every service of it.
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

namespace qv {

inline constexpr uint32_t kLocalTestP2PHeaderBytes = 16;
inline constexpr uint32_t kLocalTestP2PMaxPacketBytes = 1200;
inline constexpr uint32_t kLocalTestSessionTimeoutMs = 2000;
inline constexpr uint32_t kLocalTestChannelQueueLimit = 256;

// The session requests whose outcome a test can script.
enum class LocalTestRequest {
  kCreateSession,
  kJoinSearchResult,
  kRequestAuthTicket,
  kCheckPlayerCompatibility,
  kQueueProviderRequest72,
  kCount,
};

// A lobby.
struct LocalTestSession {
  uint32_t handle = 0;
  OnlineId host;
  uint8_t maxMembers = 0;  // 0: no limit
  bool open = true;
  std::vector<OnlineId> members;
  std::vector<OnlineId> registered;  // members whose local user registered (RequestAuthTicket)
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

class CLocalTestOnlineService;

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
  friend class CLocalTestOnlineService;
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

class CLocalTestOnlineService final : public INetOnlineService {
 public:
  // `user` 0: a fresh id from the network.
  explicit CLocalTestOnlineService(CLocalTestOnlineNetwork& network, OnlineId user = OnlineId{});
  ~CLocalTestOnlineService() override;
  CLocalTestOnlineService(const CLocalTestOnlineService&) = delete;
  CLocalTestOnlineService& operator=(const CLocalTestOnlineService&) = delete;

  // The user quits: it leaves the directory, its socket closes and nothing more is sent or read.
  // New requests are refused; the ones taken before are still answered during Update (creation,
  // joining and registration as failures), as a platform answers what it accepted.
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
  void SetInvitationEvent(uint32_t first, uint32_t second) { invitationEvent_ = {first, second}; }

  // ---- Inspection ----
  struct UnknownPacket {
    std::vector<uint8_t> bytes;
    uint8_t address[4] = {};
    uint16_t port = 0;
  };
  const std::vector<UnknownPacket>& GetUnknownPackets() const { return unknownPackets_; }
  int GetAcceptorCount() const { return acceptors_; }
  size_t GetPendingCompletionCount() const { return pending_.size(); }
  // Packets dropped on arrival: no acceptor for a new session, a forged or malformed datagram, a
  // full channel queue.
  uint64_t GetDroppedPacketCount() const { return droppedPackets_; }
  const std::vector<OnlinePlayerId>& GetPlayedWith() const { return playedWith_; }
  uint32_t GetSpeaking() const { return speaking_; }
  uint32_t GetVoiceSampleRateCalls() const { return voiceSampleRateCalls_; }
  uint32_t GetInvitationCount() const { return invitations_; }

  // ---- INetOnlineService ----
  bool HandleUnknownPacket(const uint8_t* bytes, uint32_t byteCount, const uint8_t address[4],
                           uint16_t port) override;
  bool IsP2PAvailable() override { return running_; }
  OnlineId GetLocalUserId() override { return user_; }
  bool SendP2PPacket(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                     int32_t channel) override;
  bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                     OnlineId* sender) override;
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) override;
  bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) override;
  void AddP2PSessionAcceptor() override { ++acceptors_; }
  void ReleaseP2PSessionAcceptor() override { --acceptors_; }
  void Update() override;
  void ForgetListener(INetOnlineServiceListener* listener) override;
  void ForgetInvitationListener(IInvitationListener* listener) override;
  bool CreateSession(ISessionSettingsSource* settings, INetOnlineServiceListener* listener) override;
  bool JoinSearchResult(ISessionSettingsSource* searchResult, INetOnlineServiceListener* listener) override;
  void GetSessionIdChecked(uint32_t session, OnlineId* id) override;
  bool RequestAuthTicket(uint32_t session, uint8_t userIndex, uint32_t zero,
                         INetOnlineServiceListener* listener) override;
  void SetPlayedWith(uint32_t session, OnlinePlayerId player) override;
  bool CheckPlayerCompatibility(uint32_t session, uint8_t userIndex,
                                INetOnlineServiceListener* listener) override;
  bool QueueProviderRequest72(uint32_t session, OnlinePlayerId player,
                              INetOnlineServiceListener* listener) override;
  void LeaveSession(uint32_t session) override;
  void EndSession(uint32_t session, INetOnlineServiceListener* listener) override;
  bool ProviderQuery98(uint8_t userIndex, OnlinePlayerId* player) override;
  void ProviderOp107(const OnlinePlayerId& a, const OnlinePlayerId& b, bool* same) override;
  void InviteToSession(uint8_t userIndex, uint32_t a, const OnlinePlayerId& inviter, uint32_t b, uint32_t c,
                       IInvitationListener* listener) override;
  void UnsupportedOp171(bool* flag) override;
  void GetVoiceSampleRate(uint32_t session, uint32_t a, uint32_t b) override;
  void SetSpeaking(uint32_t speaking) override;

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
  struct Completion {
    // The scriptable request it completes, or kCount for one that cannot be scripted.
    LocalTestRequest request = LocalTestRequest::kCount;
    INetOnlineServiceListener* listener = nullptr;
    IInvitationListener* invitationListener = nullptr;
    std::function<void()> deliver;
  };

  // Moves the datagrams waiting on the socket into the channel queues.
  void Pump();
  void Accept(OnlineId sender, int32_t channel, const uint8_t* bytes, size_t size);
  void Queue(LocalTestRequest request, INetOnlineServiceListener* listener, std::function<void()> deliver);
  bool Refuses(LocalTestRequest request) const { return refuse_[static_cast<int>(request)]; }
  bool Fails(LocalTestRequest request) const { return fail_[static_cast<int>(request)]; }
  bool Holds(LocalTestRequest request) const {
    return request != LocalTestRequest::kCount && hold_[static_cast<int>(request)];
  }

  CLocalTestOnlineNetwork& network_;
  OnlineId user_;
  bool running_ = true;
  std::unique_ptr<IDatagramSocket> socket_;
  int acceptors_ = 0;
  std::map<uint64_t, PeerSession> peers_;
  std::map<int32_t, std::deque<Packet>> channels_;
  uint64_t droppedPackets_ = 0;
  std::deque<Completion> pending_;
  // Listeners forgotten while an Update delivers: their remaining completions of that Update are
  // skipped.
  std::vector<const void*> forgottenDuringDelivery_;
  bool delivering_ = false;
  bool refuse_[static_cast<int>(LocalTestRequest::kCount)] = {};
  bool fail_[static_cast<int>(LocalTestRequest::kCount)] = {};
  bool hold_[static_cast<int>(LocalTestRequest::kCount)] = {};
  bool takeUnknown_ = false;
  bool voiceOffered_ = false;
  std::pair<uint32_t, uint32_t> invitationEvent_{1, 0};
  std::vector<UnknownPacket> unknownPackets_;
  std::vector<OnlinePlayerId> playedWith_;
  uint32_t speaking_ = 0;
  uint32_t voiceSampleRateCalls_ = 0;
  uint32_t invitations_ = 0;
};

}  // namespace qv
