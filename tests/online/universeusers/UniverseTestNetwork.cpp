// The shared side of the universe's test users: the universe on the test's clock, the carrier of
// its peer-to-peer packets over datagrams, and the sessions as tests inspect them.
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/online/universeusers/UniverseTestUsers.h"

namespace qv {

namespace {

// Opens each datagram that Pump sends; an arriving datagram without these four bytes is counted as
// forged and dropped.
constexpr uint8_t kMagic[4] = {'Q', 'U', 'P', '2'};
constexpr uint32_t kLoopback = 0x7f000001;
// Caps the datagrams read per user in one Pump, so a socket that always has more waiting cannot
// keep the loop from ending.
constexpr uint32_t kPumpLimit = 4096;
// A session without a member limit still needs one in the universe.
constexpr uint32_t kUnlimitedMembers = 250;

// Lowest byte first, whatever the host's byte order: 0x7f000001 is stored as 01 00 00 7f.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* at) {
  // Each byte is widened to uint32_t before its shift; as a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

LocalUniverseConfig TestConfig() {
  LocalUniverseConfig config;
  config.testMode = true;
  config.seed = 1;
  return config;
}

}  // namespace

void CTestSessionSettings::FillSettings(SessionSettings& settings) {
  settings.localUserIndex = 0;
  settings.maxMembers = maxMembers_;
  settings.open = open_ ? 1 : 0;
}

void CTestSearchResult::FillSettings(SessionSettings& settings) {
  settings.localUserIndex = 0;
  settings.maxMembers = maxMembers_;
  settings.open = open_ ? 1 : 0;
  // The limit and open flag above are copies from when the result was made; the handle is what
  // still leads to the session itself.
  settings.info = std::make_unique<CTestSessionInfo>(session_);
}

uint32_t TestSessionHandle(const SessionRecord* session) {
  return session != nullptr ? session->lobby.low : 0;
}

CUniverseTestNetwork::CUniverseTestNetwork(IDatagramSocketFactory& sockets, INetClock& clock)
    : sockets_(sockets), clock_(clock), universe_(TestConfig()) {
  // The lambda holds this network's address, which stays right because the class can be neither
  // copied nor assigned.
  universe_.SetClock([this] { return clock_.NowMs(); });
  universe_.Locked([](UniverseState& state, UniverseContext&) { state.p2p.SetCarried(true); });
}

CUniverseTestNetwork::~CUniverseTestNetwork() = default;

OnlineId CUniverseTestNetwork::NewUserId() {
  return universe_.CreateUser("user " + std::to_string(nextUser_++));
}

bool CUniverseTestNetwork::FindUser(OnlineId user, Ipv4Endpoint* endpoint) const {
  auto it = users_.find(user.ToU64());
  if (it == users_.end()) return false;
  *endpoint = it->second.address;
  return true;
}

// Port 0 leaves the choice of port to the socket, so the bound address has to be read back before
// others can send to it. The user is entered in users_ only after all three steps succeed; a
// failure leaves the map as it was.
bool CUniverseTestNetwork::AddUser(OnlineId user) {
  Endpoint endpoint;
  endpoint.socket = sockets_.CreateSocket();
  Ipv4Endpoint bound;
  if (endpoint.socket == nullptr || !endpoint.socket->OpenAndBind(Ipv4Endpoint{0, 0}) ||
      !endpoint.socket->GetLocalAddress(&bound)) {
    return false;
  }
  // The socket was bound to address 0, which is no destination, so the loopback address is paired
  // with the port it received.
  endpoint.address = Ipv4Endpoint{kLoopback, bound.port};
  users_[user.ToU64()] = std::move(endpoint);
  return true;
}

// Removing a user who is not listed does nothing, so a second call is harmless.
void CUniverseTestNetwork::RemoveUser(OnlineId user) {
  auto it = users_.find(user.ToU64());
  if (it == users_.end()) return;
  it->second.socket->Close();
  users_.erase(it);
}

// Packets are taken in one batch under the universe's lock and sent after it is released. Sending
// comes before receiving, so a datagram the sockets deliver at once lands in the same call.
// Whatever the universe stamps after the batch is taken waits for the next Pump.
void CUniverseTestNetwork::Pump() {
  std::vector<P2PCarriedPacket> out;
  universe_.Locked([&](UniverseState& state, UniverseContext&) { state.p2p.TakeCarried(out); });
  std::vector<uint8_t> datagram;
  for (const P2PCarriedPacket& packet : out) {
    auto from = users_.find(packet.sender.ToU64());
    auto to = users_.find(packet.receiver.ToU64());
    // A user who quit sends nothing and receives nothing; the universe told the sender already
    // when the receiver was not signed in.
    if (from == users_.end() || to == users_.end()) continue;
    // A packet of 100 bytes becomes a datagram of 120: magic at 0, sender id at 4 (low half
    // first), channel at 12, send type at 16, payload from 20.
    datagram.assign(kTestP2PHeaderBytes + packet.bytes.size(), 0);
    std::memcpy(datagram.data(), kMagic, 4);
    const uint64_t id = packet.sender.ToU64();
    PutU32(&datagram[4], static_cast<uint32_t>(id));
    PutU32(&datagram[8], static_cast<uint32_t>(id >> 32));
    PutU32(&datagram[12], static_cast<uint32_t>(packet.channel));
    PutU32(&datagram[16], static_cast<uint32_t>(packet.type));
    std::memcpy(&datagram[kTestP2PHeaderBytes], packet.bytes.data(), packet.bytes.size());
    from->second.socket->SendTo(datagram.data(), datagram.size(), to->second.address);
  }

  // One more byte than the largest datagram, so that a larger one shows as truncated.
  std::vector<uint8_t>& buffer = receiveBuffer_;
  // 20 + 1200 + 1 = 1221 bytes: a datagram of 1220 is accepted, one that fills the buffer is
  // dropped below.
  buffer.resize(kTestP2PHeaderBytes + kTestP2PMaxPacketBytes + 1);
  for (auto& [receiver, endpoint] : users_) {
    for (uint32_t i = 0; i < kPumpLimit; ++i) {
      size_t size = 0;
      Ipv4Endpoint source;
      const DatagramReceive got = endpoint.socket->ReceiveFrom(buffer.data(), buffer.size(), &size, &source);
      if (got == DatagramReceive::kTruncated ||
          (got == DatagramReceive::kDatagram && size >= buffer.size())) {
        ++forged_;
        continue;
      }
      // Anything but a datagram ends this user's turn, while the bad datagrams around it only skip
      // to the next one.
      if (got != DatagramReceive::kDatagram) break;
      // A bare header of 20 bytes is dropped too, so the reads below always have a full header and
      // at least one payload byte.
      if (size <= kTestP2PHeaderBytes || std::memcmp(buffer.data(), kMagic, 4) != 0) {
        ++forged_;
        continue;
      }
      const OnlineId sender{GetU32(&buffer[4]), GetU32(&buffer[8])};
      auto listed = users_.find(sender.ToU64());
      // The universe vouches for senders: a datagram not from the named user's endpoint is forged.
      if (listed == users_.end() || listed->second.address.port != source.port ||
          sender.ToU64() == receiver) {
        ++forged_;
        continue;
      }
      P2PCarriedPacket packet;
      packet.sender = sender;
      // The header carries no receiver: it is the user whose socket the datagram arrived on.
      packet.receiver = OnlineId::FromU64(receiver);
      packet.channel = static_cast<int32_t>(GetU32(&buffer[12]));
      packet.type = static_cast<P2PSendType>(GetU32(&buffer[16]));
      packet.bytes.assign(buffer.begin() + kTestP2PHeaderBytes,
                          buffer.begin() + static_cast<std::ptrdiff_t>(size));
      universe_.Locked(
          [&](UniverseState& state, UniverseContext&) { return state.p2p.Arrive(std::move(packet)); });
    }
  }
}

uint32_t CUniverseTestNetwork::AddSession(OnlineId host, uint8_t maxMembers, bool open) {
  const OnlineId lobby = universe_.Locked([&](UniverseState& state, UniverseContext&) {
    // With maxMembers 0 the lobby opens for 250, while the session's record below keeps 0, so
    // tests still see "no limit".
    return state.lobbies.Open(host, open ? LobbyType::kInvisible : LobbyType::kPrivate,
                              maxMembers == 0 ? kUnlimitedMembers : maxMembers);
  });
  // 0 stands for "no session" here, as it does in TestSessionHandle.
  if (!lobby.IsValid()) return 0;
  SessionSide& side = sessions_[lobby.low];
  side.lobby = lobby;
  side.creator = host;
  side.maxMembers = maxMembers;
  side.open = open;
  return lobby.low;
}

// The other session methods look sessions up through here, because a lobby can vanish in the
// universe without this class being told. A session whose lobby is gone is forgotten on the spot,
// with its snapshot, so any call to this may end pointers handed out earlier for that session.
CUniverseTestNetwork::SessionSide* CUniverseTestNetwork::Side(uint32_t session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return nullptr;
  const bool exists = universe_.Locked(
      [&](UniverseState& state, UniverseContext&) { return state.lobbies.Exists(it->second.lobby); });
  if (!exists) {
    sessions_.erase(it);
    snapshots_.erase(session);
    return nullptr;
  }
  return &it->second;
}

bool CUniverseTestNetwork::Exists(uint32_t session) { return Side(session) != nullptr; }

bool CUniverseTestNetwork::Enter(uint32_t session, OnlineId user) {
  SessionSide* side = Side(session);
  if (side == nullptr) return false;
  const uint32_t response = universe_.Locked(
      [&](UniverseState& state, UniverseContext&) { return state.lobbies.Enter(user, side->lobby); });
  return response == kLobbyEnterSuccess;
}

void CUniverseTestNetwork::RemoveMember(uint32_t session, OnlineId user) {
  SessionSide* side = Side(session);
  if (side == nullptr) return;
  std::erase_if(side->registered, [user](const OnlineId& id) { return id.Equals(user); });
  // Last use of side: if this leave ends the lobby, the next line erases what it points to.
  universe_.Locked([&](UniverseState& state, UniverseContext&) { state.lobbies.Leave(user, side->lobby); });
  Side(session);  // forgets the session once its lobby is gone
}

// The result points into snapshots_: the next call for the same session overwrites it, and it dies
// when the session is forgotten.
const TestSession* CUniverseTestNetwork::FindSession(uint32_t session) {
  SessionSide* side = Side(session);
  if (side == nullptr) return nullptr;
  TestSession& snapshot = snapshots_[session];
  snapshot.handle = session;
  snapshot.host = side->creator;
  snapshot.maxMembers = side->maxMembers;
  snapshot.open = side->open;
  snapshot.registered = side->registered;
  // The snapshot object is reused between calls, so without this the members would pile up.
  snapshot.members.clear();
  // Count and members are read under one lock, so the indices match the count.
  universe_.Locked([&](UniverseState& state, UniverseContext&) {
    const uint32_t count = state.lobbies.MemberCount(side->lobby);
    for (uint32_t i = 0; i < count; ++i)
      snapshot.members.push_back(state.lobbies.MemberByIndex(side->lobby, i));
  });
  return &snapshot;
}

std::vector<uint32_t> CUniverseTestNetwork::FindSessionsHostedBy(OnlineId host) {
  // Handles are collected first because Exists may erase from sessions_, which would break a loop
  // running over that map.
  std::vector<uint32_t> handles;
  for (const auto& [handle, side] : sessions_)
    if (side.creator.Equals(host)) handles.push_back(handle);
  std::vector<uint32_t> out;
  for (uint32_t handle : handles)
    if (Exists(handle)) out.push_back(handle);
  return out;
}

CTestSearchResult CUniverseTestNetwork::MakeSearchResult(uint32_t session) {
  const TestSession* found = FindSession(session);
  // A session that is gone still gives a result with its handle, marked closed and with limit 0.
  if (found == nullptr) return CTestSearchResult(session, 0, false);
  return CTestSearchResult(session, found->maxMembers, found->open);
}

}  // namespace qv
