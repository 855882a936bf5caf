/*
 * Carries peer-to-peer packets between local test providers as UDP datagrams on the loopback
 * address. The constructor binds a socket and lists its port in the shared network; a send frames
 * the payload with the sender's id and channel, and Pump checks each datagram and sorts its
 * payload into a queue per channel. Nothing runs in the background: reading a packet or asking for
 * a session state pumps the socket first. The per-peer record in peers_ decides which senders are
 * let in and which state is reported, and Close withdraws the listing before it drops the socket
 * and the queues.
 */
#include <algorithm>
#include <cstring>

#include "engine/online/platform/AbsentPlatform.h"
#include "tests/online/localprovider/LocalTestOnline.h"

namespace qv {

namespace {

// Starts each datagram that is sent; Pump drops and counts a datagram without it.
constexpr uint8_t kMagic[4] = {'Q', 'L', 'P', '2'};
// Bounds one Pump, dropped datagrams included, so steady traffic can't keep the caller in the
// loop; the rest waits for the next call.
constexpr uint32_t kPumpLimit = 4096;
constexpr uint32_t kLoopback = 0x7f000001;

// Low byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened before its shift; as an int, a high byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32_t GetU32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

}  // namespace

CLocalTestOnlineProvider::CLocalTestOnlineProvider(IOnlineEventSink& sink, CLocalTestOnlineNetwork& network,
                                                   OnlineId user)
    : CPlatformOnlineProvider(sink, GetAbsentPlatform()),
      network_(network),
      user_(user.IsValid() ? user : network.NewUserId()) {
  socket_ = network_.Sockets().CreateSocket();
  Ipv4Endpoint bound;
  // Port 0 lets the system pick a free port, so the bound address has to be read back to learn it.
  // If any step fails, the provider stays unlisted and stopped.
  if (socket_ == nullptr || !socket_->OpenAndBind(Ipv4Endpoint{0, 0}) || !socket_->GetLocalAddress(&bound)) {
    socket_.reset();
    running_ = false;
    return;
  }
  // The socket is bound to address 0, which is no destination, so peers are given loopback with
  // the real port.
  network_.users_[user_.ToU64()] = Ipv4Endpoint{kLoopback, bound.port};
}

CLocalTestOnlineProvider::~CLocalTestOnlineProvider() { Close(); }

// A second call does nothing, so the destructor may follow an explicit Close. Peers that send
// afterwards no longer find this user and start their unreachable time.
void CLocalTestOnlineProvider::Close() {
  if (!running_) return;
  running_ = false;
  network_.users_.erase(user_.ToU64());
  if (socket_ != nullptr) socket_->Close();
  socket_.reset();
  channels_.clear();
  // The requests queued before are still answered, as failures where they can fail.
}

// The entry made here has neither sent nor received set, so a scripted state alone doesn't let the
// peer's packets in.
void CLocalTestOnlineProvider::SetSessionState(OnlineId peer, const P2PSessionState& state) {
  peers_[peer.ToU64()].forced = state;
}

void CLocalTestOnlineProvider::ClearSessionState(OnlineId peer) {
  auto it = peers_.find(peer.ToU64());
  if (it != peers_.end()) it->second.forced.reset();
}

// True means the packet was taken, not delivered: a full queue, an unlisted peer or a failed
// socket send still answers true. Packets to the own user skip the socket and go straight to the
// own queue.
bool CLocalTestOnlineProvider::SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size,
                                                   P2PSendType, int32_t channel) {
  if (!running_ || !peer.IsValid() || size > kLocalTestP2PMaxPacketBytes) return false;
  const auto* data = static_cast<const uint8_t*>(bytes);
  if (peer.Equals(user_)) {
    Accept(user_, channel, data, size);
    return true;
  }
  PeerSession& session = peers_[peer.ToU64()];
  // Having sent to a peer also admits its replies in Pump without an acceptor.
  session.sent = true;
  Ipv4Endpoint to;
  if (!network_.FindUser(peer, &to)) {
    // The platform takes the packet; the failure shows in the session state later.
    if (!session.unreachable) {
      // Set on the first failed send alone: with sends at 100 and 900 ms the timeout still counts
      // from 100.
      session.unreachable = true;
      session.unreachableSince = network_.Clock().NowMs();
    }
    return true;
  }
  session.unreachable = false;
  std::vector<uint8_t> datagram(kLocalTestP2PHeaderBytes + size);
  std::memcpy(datagram.data(), kMagic, 4);
  const uint64_t id = user_.ToU64();
  PutU32(&datagram[4], static_cast<uint32_t>(id));
  PutU32(&datagram[8], static_cast<uint32_t>(id >> 32));
  PutU32(&datagram[12], static_cast<uint32_t>(channel));
  // With size 0 the index would lie past the end of the vector, and the caller's pointer may be
  // null.
  if (size != 0) std::memcpy(&datagram[kLocalTestP2PHeaderBytes], data, size);
  socket_->SendTo(datagram.data(), datagram.size(), to);
  return true;
}

void CLocalTestOnlineProvider::Pump() {
  if (!running_ || socket_ == nullptr) return;
  std::vector<uint8_t> buffer(kLocalTestP2PHeaderBytes + kLocalTestP2PMaxPacketBytes);
  size_t size = 0;
  Ipv4Endpoint from;
  for (uint32_t i = 0; i < kPumpLimit; ++i) {
    const DatagramReceive got = socket_->ReceiveFrom(buffer.data(), buffer.size(), &size, &from);
    if (got == DatagramReceive::kTruncated) {
      ++droppedPackets_;
      continue;
    }
    if (got != DatagramReceive::kDatagram) return;
    // The buffer is reused, so without the size check a short datagram could be read with header
    // bytes left from the one before.
    if (size < kLocalTestP2PHeaderBytes || std::memcmp(buffer.data(), kMagic, 4) != 0) {
      ++droppedPackets_;
      continue;
    }
    const OnlineId sender{GetU32(&buffer[4]), GetU32(&buffer[8])};
    Ipv4Endpoint listed;
    // The platform vouches for sender ids: a datagram whose source is not the claimed user's is
    // forged.
    if (!network_.FindUser(sender, &listed) || listed.port != from.port || sender.Equals(user_)) {
      ++droppedPackets_;
      continue;
    }
    auto it = peers_.find(sender.ToU64());
    const bool known = it != peers_.end() && (it->second.sent || it->second.received);
    // A stranger needs an acceptor; a peer already sent to or heard from does not.
    if (!known && acceptors_ <= 0) {
      ++droppedPackets_;
      continue;
    }
    PeerSession& session = peers_[sender.ToU64()];
    session.received = true;
    session.unreachable = false;
    Accept(sender, static_cast<int32_t>(GetU32(&buffer[12])), &buffer[kLocalTestP2PHeaderBytes],
           size - kLocalTestP2PHeaderBytes);
  }
}

// A full queue drops the newcomer and keeps the older packets in order.
void CLocalTestOnlineProvider::Accept(OnlineId sender, int32_t channel, const uint8_t* bytes, size_t size) {
  std::deque<Packet>& queue = channels_[channel];
  if (queue.size() >= kLocalTestChannelQueueLimit) {
    ++droppedPackets_;
    return;
  }
  queue.push_back(Packet{sender, std::vector<uint8_t>(bytes, bytes + size)});
}

bool CLocalTestOnlineProvider::ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                                             OnlineId* sender) {
  Pump();
  auto it = channels_.find(channel);
  if (it == channels_.end() || it->second.empty()) return false;
  Packet packet = std::move(it->second.front());
  it->second.pop_front();
  *size = static_cast<uint32_t>(packet.bytes.size());
  *sender = packet.sender;
  // Too large for the caller: dropped, its size told, nothing stored.
  if (packet.bytes.size() > capacity) return true;
  // An empty vector may have a null data pointer, which memcpy must not get even for 0 bytes.
  if (!packet.bytes.empty()) std::memcpy(buffer, packet.bytes.data(), packet.bytes.size());
  return true;
}

// The first match wins: a scripted state, then the own user, then an expired unreachable time,
// then traffic both ways. Traffic one way reports a session still being set up; no traffic answers
// false.
bool CLocalTestOnlineProvider::GetP2PSessionState(OnlineId peer, P2PSessionState* state) {
  Pump();
  auto it = peers_.find(peer.ToU64());
  if (it != peers_.end() && it->second.forced) {
    *state = *it->second.forced;
    return true;
  }
  if (peer.IsValid() && peer.Equals(user_)) {
    *state = P2PSessionState{true, false, 0};
    return true;
  }
  if (it == peers_.end() || (!it->second.sent && !it->second.received)) return false;
  const PeerSession& session = it->second;
  if (session.unreachable &&
      network_.Clock().NowMs() - session.unreachableSince >= kLocalTestSessionTimeoutMs) {
    *state = P2PSessionState{false, false, 3};
  } else if (session.sent && session.received) {
    *state = P2PSessionState{true, false, 0};
  } else {
    *state = P2PSessionState{false, true, 0};
  }
  return true;
}

// Drops the queued packets of this one channel but forgets the whole session, so the peer's next
// datagram needs an acceptor or a new send. Packets on its other channels stay readable.
bool CLocalTestOnlineProvider::CloseP2PChannelWithUser(OnlineId peer, int32_t channel) {
  auto queue = channels_.find(channel);
  if (queue != channels_.end())
    std::erase_if(queue->second, [peer](const Packet& p) { return p.sender.Equals(peer); });
  auto it = peers_.find(peer.ToU64());
  if (it == peers_.end()) return false;
  // A scripted state outlives the session it was set for, until the test clears it.
  if (it->second.forced) {
    it->second = PeerSession{.forced = it->second.forced};
  } else {
    peers_.erase(it);
  }
  return true;
}

// Sends nothing: the datagram is copied for the test to inspect, and the answer is the one the
// test chose.
bool CLocalTestOnlineProvider::SendDatagram(const uint8_t* bytes, uint32_t byteCount,
                                            const uint8_t address[4], uint16_t port) {
  UnknownPacket packet;
  packet.bytes.assign(bytes, bytes + byteCount);
  std::memcpy(packet.address, address, 4);
  packet.port = port;
  unknownPackets_.push_back(std::move(packet));
  return takeUnknown_;
}

}  // namespace qv
