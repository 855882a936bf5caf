// The online service as the engine's transport, session mesh and net groups see it: the
// operations they call on the online platform, behind one interface, so that a machine without a
// platform, a local service and the tests' provider all fit under them.
//
// What it offers
// - Unknown datagrams: the UDP driver and the mesh offer a datagram from an address without a
//   connection to HandleUnknownPacket before they drop it.
// - Peer-to-peer packets between platform users (OnlineId), on numbered channels, each packet
//   delivered whole or not at all (SendP2PPacket / ReadP2PPacket), with a per-peer session state
//   (GetP2PSessionState) and a way to close a channel with a user. Incoming sessions from other
//   users are accepted only while at least one acceptor reference is held
//   (AddP2PSessionAcceptor / ReleaseP2PSessionAcceptor): every mesh connection manager holds one.
// - Sessions (lobbies): create, join a search result, leave and end, register and unregister
//   users in them, player identities, invitations and voice. Requests that take a listener
//   complete later: the result arrives as an INetOnlineServiceListener event during Update, on
//   the thread that calls Update. A request whose function answers false was not queued and
//   raises no event.
//
// Some operation names are the platform layer's own and do not say what they do; each one's
// comment gives the behaviour the callers rely on.
//
// Threads: main thread only, like the mesh and the net group. Update delivers the events on the
// calling thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qv {

// A 64-bit platform identifier of a user, lobby or server, kept as two 32-bit halves. 0 is not a
// valid identifier.
struct OnlineId {
  uint32_t low = 0;
  uint32_t high = 0;

  static OnlineId FromU64(uint64_t value) {
    return OnlineId{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  }
  uint64_t ToU64() const { return (uint64_t{high} << 32) | low; }
  bool IsValid() const { return low != 0 || high != 0; }
  // Both halves equal.
  bool Equals(const OnlineId& other) const { return low == other.low && high == other.high; }
};

// The state of the peer-to-peer session with one peer. Error codes: 0 none, 1 the peer does not
// run the program, 2 the peer may not be reached, 3 the peer is not connected, 4 the session
// timed out.
struct P2PSessionState {
  bool active = false;
  bool connecting = false;
  uint8_t error = 0;
};

enum class P2PSendType : uint32_t {
  kUnreliable = 0,
  kUnreliableNoDelay = 1,
  kReliable = 2,
  kReliableWithBuffering = 3,
};

inline constexpr uint32_t kOnlinePlayerIdDataBytes = 112;
inline constexpr uint32_t kOnlinePlayerIdImageBytes = 124;

// The player identity: valid flag, 3 bytes nobody reads, kind (1 = a platform OnlineId in the
// first 8 data bytes, low half first; 2 = none), 112 data bytes, a trailing value. Its 124-byte
// image travels in net-group messages.
struct OnlinePlayerId {
  static constexpr uint32_t kKindPlatform = 1;
  static constexpr uint32_t kKindNone = 2;

  uint8_t valid = 0;
  uint8_t unread[3] = {};
  uint32_t kind = kKindNone;
  uint8_t data[kOnlinePlayerIdDataBytes] = {};
  uint32_t trailing = 0;

  void Clear() { *this = OnlinePlayerId{}; }
  // A valid identity of the platform kind for `id`.
  static OnlinePlayerId ForPlatformUser(OnlineId id) {
    OnlinePlayerId player;
    player.valid = 1;
    player.kind = kKindPlatform;
    const uint64_t value = id.ToU64();
    for (int i = 0; i < 8; ++i) player.data[i] = static_cast<uint8_t>(value >> (8 * i));
    return player;
  }
  // The platform id of a platform-kind identity; invalid (0) for any other kind.
  OnlineId GetPlatformUser() const {
    if (kind != kKindPlatform) return OnlineId{};
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t{data[i]} << (8 * i);
    return OnlineId::FromU64(value);
  }
};

// One session property (36 bytes in the platform's records; kept opaque here).
struct SessionProperty {
  uint8_t bytes[36] = {};
};

// What the online layer knows of a joined session; the net group keeps it while it is in the
// session and frees it with the group.
class ISessionInfo {
 public:
  virtual ~ISessionInfo() = default;
};

// The session settings record that a settings source or a search result fills.
struct SessionSettings {
  SessionSettings() { properties.reserve(3); }
  std::vector<SessionProperty> properties;
  uint8_t localUserIndex = 255;
  uint8_t maxMembers = 0;
  uint8_t reserved = 0;
  uint8_t open = 1;
  // Owned by whoever takes it out of the record (the joining net group); else freed with it.
  std::unique_ptr<ISessionInfo> info;
};

// A session settings source (creating) or a search result (joining): its one operation fills
// the settings the request is made with.
class ISessionSettingsSource {
 public:
  virtual ~ISessionSettingsSource() = default;
  virtual void FillSettings(SessionSettings& settings) = 0;
};

// Request completions, called during INetOnlineService::Update on the calling thread. Events a
// listener does not handle do nothing.
class INetOnlineServiceListener {
 public:
  virtual ~INetOnlineServiceListener() = default;
  // The new session's handle; 0 when creating failed.
  virtual void OnSessionCreated(uint32_t /*session*/) {}
  // The joined session's handle; 0 when joining failed.
  virtual void OnSessionJoined(uint32_t /*session*/) {}
  virtual void OnSessionEnded() {}
  virtual void OnLocalUserRegistered(uint8_t /*userIndex*/, bool /*success*/) {}
  virtual void OnLocalUserUnregistered(uint8_t /*userIndex*/) {}
  virtual void OnPlayerUnregistered(const OnlinePlayerId& /*player*/) {}
};

// Receives the invitation event of an invitation request (two values, passed on unchanged).
class IInvitationListener {
 public:
  virtual ~IInvitationListener() = default;
  virtual void OnInvitationEvent(uint32_t first, uint32_t second) = 0;
};

class INetOnlineService {
 public:
  virtual ~INetOnlineService() = default;

  // ---- Datagrams from unknown senders ----
  // `address` is the sender's IPv4 address as 4 bytes, least significant first; `port` is in host
  // order. True when the service took the packet.
  virtual bool HandleUnknownPacket(const uint8_t* bytes, uint32_t byteCount, const uint8_t address[4],
                                   uint16_t port) = 0;

  // ---- Peer-to-peer packets ----
  // False when the platform has no peer-to-peer networking.
  virtual bool IsP2PAvailable() = 0;
  // The local user's id; invalid without a platform user.
  virtual OnlineId GetLocalUserId() = 0;
  // One packet of `size` bytes to `peer` on `channel`; opens the session when there is none.
  // False when the platform refused it at once (a later failure shows in the session state).
  virtual bool SendP2PPacket(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                             int32_t channel) = 0;
  // The oldest packet waiting on `channel` from any sender. A packet larger than `capacity` is
  // taken off the channel and dropped: true, with its full size (above `capacity`) in `size` and
  // nothing stored, so that a caller goes on reading what follows it. False when none waits.
  virtual bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                             OnlineId* sender) = 0;
  // False when there is no session with `peer` (the state is then left as it was).
  virtual bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) = 0;
  virtual bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) = 0;
  // While at least one reference is held, session requests from other users are accepted.
  virtual void AddP2PSessionAcceptor() = 0;
  virtual void ReleaseP2PSessionAcceptor() = 0;

  // ---- Sessions ----
  // Delivers the completions of earlier requests to their listeners.
  virtual void Update() = 0;
  // A listener that goes away first calls this: completions still due to it are dropped.
  virtual void ForgetListener(INetOnlineServiceListener* listener) = 0;
  virtual void ForgetInvitationListener(IInvitationListener* listener) = 0;
  // → OnSessionCreated (handle, 0 = failed).
  virtual bool CreateSession(ISessionSettingsSource* settings, INetOnlineServiceListener* listener) = 0;
  // → OnSessionJoined (handle, 0 = failed).
  virtual bool JoinSearchResult(ISessionSettingsSource* searchResult,
                                INetOnlineServiceListener* listener) = 0;
  // The session's platform id (the id of its host, which the net group's mesh joins); `id` is left
  // 0 when the session has none.
  virtual void GetSessionIdChecked(uint32_t session, OnlineId* id) = 0;
  // Registers the local user in the session → OnLocalUserRegistered (user, success).
  virtual bool RequestAuthTicket(uint32_t session, uint8_t userIndex, uint32_t zero,
                                 INetOnlineServiceListener* listener) = 0;
  // Notes that the local user played with `player`.
  virtual void SetPlayedWith(uint32_t session, OnlinePlayerId player) = 0;
  // Unregisters the local user from the session → OnLocalUserUnregistered (user).
  virtual bool CheckPlayerCompatibility(uint32_t session, uint8_t userIndex,
                                        INetOnlineServiceListener* listener) = 0;
  // Unregisters a remote player from the session → OnPlayerUnregistered (player).
  virtual bool QueueProviderRequest72(uint32_t session, OnlinePlayerId player,
                                      INetOnlineServiceListener* listener) = 0;
  virtual void LeaveSession(uint32_t session) = 0;
  // → OnSessionEnded.
  virtual void EndSession(uint32_t session, INetOnlineServiceListener* listener) = 0;
  // The identity of the local user `userIndex`; false when there is none.
  virtual bool ProviderQuery98(uint8_t userIndex, OnlinePlayerId* player) = 0;
  // Sets `same` when both identities name the same player (leaves it alone otherwise).
  virtual void ProviderOp107(const OnlinePlayerId& a, const OnlinePlayerId& b, bool* same) = 0;
  // Invites to the local user's session; the listener gets the invitation event.
  virtual void InviteToSession(uint8_t userIndex, uint32_t a, const OnlinePlayerId& inviter, uint32_t b,
                               uint32_t c, IInvitationListener* listener) = 0;
  // Sets `flag` when session voice is offered.
  virtual void UnsupportedOp171(bool* flag) = 0;
  virtual void GetVoiceSampleRate(uint32_t session, uint32_t a, uint32_t b) = 0;
  virtual void SetSpeaking(uint32_t speaking) = 0;
};

// A machine without an online platform: no unknown datagram is taken, there is no peer-to-peer
// networking and no local user, every session request is refused, and nothing is ever raised.
// Tests' fakes derive from it and override what they need.
class CNoPlatformOnlineService : public INetOnlineService {
 public:
  bool HandleUnknownPacket(const uint8_t*, uint32_t, const uint8_t[4], uint16_t) override { return false; }
  bool IsP2PAvailable() override { return false; }
  OnlineId GetLocalUserId() override { return OnlineId{}; }
  bool SendP2PPacket(OnlineId, const void*, uint32_t, P2PSendType, int32_t) override { return false; }
  bool ReadP2PPacket(int32_t, void*, uint32_t, uint32_t*, OnlineId*) override { return false; }
  bool GetP2PSessionState(OnlineId, P2PSessionState*) override { return false; }
  bool CloseP2PChannelWithUser(OnlineId, int32_t) override { return false; }
  void AddP2PSessionAcceptor() override {}
  void ReleaseP2PSessionAcceptor() override {}
  void Update() override {}
  void ForgetListener(INetOnlineServiceListener*) override {}
  void ForgetInvitationListener(IInvitationListener*) override {}
  bool CreateSession(ISessionSettingsSource*, INetOnlineServiceListener*) override { return false; }
  bool JoinSearchResult(ISessionSettingsSource*, INetOnlineServiceListener*) override { return false; }
  void GetSessionIdChecked(uint32_t, OnlineId*) override {}
  bool RequestAuthTicket(uint32_t, uint8_t, uint32_t, INetOnlineServiceListener*) override { return false; }
  void SetPlayedWith(uint32_t, OnlinePlayerId) override {}
  bool CheckPlayerCompatibility(uint32_t, uint8_t, INetOnlineServiceListener*) override { return false; }
  bool QueueProviderRequest72(uint32_t, OnlinePlayerId, INetOnlineServiceListener*) override { return false; }
  void LeaveSession(uint32_t) override {}
  void EndSession(uint32_t, INetOnlineServiceListener*) override {}
  bool ProviderQuery98(uint8_t, OnlinePlayerId*) override { return false; }
  void ProviderOp107(const OnlinePlayerId&, const OnlinePlayerId&, bool*) override {}
  void InviteToSession(uint8_t, uint32_t, const OnlinePlayerId&, uint32_t, uint32_t,
                       IInvitationListener*) override {}
  void UnsupportedOp171(bool* flag) override {
    if (flag != nullptr) *flag = false;
  }
  void GetVoiceSampleRate(uint32_t, uint32_t, uint32_t) override {}
  void SetSpeaking(uint32_t) override {}
};

}  // namespace qv
