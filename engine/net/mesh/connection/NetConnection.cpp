/*
 * Implements one reliable link between two nodes by putting a reliability core on top of one of
 * two transports, a shared counted UDP socket or the online service's peer. Outgoing messages wait
 * in the core until SendPending or Update makes it build datagrams, which come back through the
 * sink to SendDatagram and out on the transport. Incoming datagrams are read by ReadPacket, but
 * the caller hands them to HandleDatagram, since a shared socket delivers datagrams of other
 * connections too; PopReceived then yields messages. The remote address must be set before Open on
 * the peer-to-peer kind and before the first send on the socket kind.
 */
#include "engine/net/mesh/connection/NetConnection.h"

namespace qv {

// Gives the core a datagram output without making the connection itself an IDatagramSink. It holds
// a plain back pointer, so it must not outlive its owner.
class CNetConnection::Sink final : public IDatagramSink {
 public:
  explicit Sink(CNetConnection* owner) : owner_(owner) {}
  bool SendDatagram(const uint8_t* bytes, size_t size) override { return owner_->SendDatagram(bytes, size); }

 private:
  CNetConnection* owner_;
};

CNetConnection* CreateNetConnection(uint32_t flags, int32_t channel, bool socketKind,
                                    const MeshTransport& transport) {
  return new CNetConnection(flags, channel, socketKind, transport);
}

CNetConnection::CNetConnection(uint32_t flags, int32_t channel, bool socketKind,
                               const MeshTransport& transport)
    : flags_(flags), channel_(channel), transport_(transport) {
  // The presence of peer_ is what marks the kind from here on: every later transport choice tests
  // it.
  if (!socketKind) peer_ = std::make_unique<CP2PPeer>(transport_.online);
  sink_ = std::make_unique<Sink>(this);
  core_ = std::make_unique<CReliableCore>(socketKind ? kMeshReliablePolicy : kMeshP2PReliablePolicy,
                                          transport_.net.clock, sink_.get());
}

CNetConnection::~CNetConnection() {
  // The core goes first, while the sink, peer and socket it sends through still exist.
  core_.reset();
  if (peer_ != nullptr && peer_->GetPeer().IsValid()) peer_->Close(channel_);
  if (socket_ != nullptr) socket_->Release();
}

uint32_t CNetConnection::Release() {
  // The count starts at 0, so a Release without an earlier AddRef would wrap it and delete
  // nothing. The result is kept in a local because refs_ is gone after the delete.
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

void CNetConnection::SetRemoteAddress(const MeshAddress& address) {
  address_ = address;
  // The socket kind's address is {IPv4, port, 16 bits of 0}: equality compares both halves.
  if (IsSocketKind()) address_.high &= 0xFFFFu;
}

bool CNetConnection::Open(uint16_t port, uint16_t* boundPort) {
  if (!IsSocketKind()) {
    const OnlineId id{address_.low, address_.high};
    peer_->Open(id);
    return id.IsValid();
  }
  if (transport_.net.sockets == nullptr) return false;
  std::unique_ptr<IDatagramSocket> socket = transport_.net.sockets->CreateSocket();
  // Each failure up to the new holder leaves a previously held socket in place.
  if (socket == nullptr || !socket->OpenAndBind(Ipv4Endpoint{0, port})) return false;
  Ipv4Endpoint local;
  if (!socket->GetLocalAddress(&local)) {
    socket->Close();
    return false;
  }
  auto* holder = new CSocketHolder(std::move(socket));
  // A new holder has no references; this takes the first and drops the old socket's.
  ShareSocket(holder);
  if (boundPort != nullptr) *boundPort = local.port;
  return true;
}

void CNetConnection::ShareSocket(CSocketHolder* socket) {
  // The new reference comes before the old release: sharing the holder already held goes from 1 to
  // 2 and back to 1, where the other order would reach 0 and destroy it.
  if (socket != nullptr) socket->AddRef();
  if (socket_ != nullptr) socket_->Release();
  socket_ = socket;
}

bool CNetConnection::Close() {
  if (socket_ != nullptr) {
    // Other connections sharing the holder keep the socket open.
    socket_->Release();
    socket_ = nullptr;
  }
  if (peer_ != nullptr) {
    address_ = MeshAddress{};
    peer_->Close(channel_);
  }
  return true;
}

bool CNetConnection::IsConnected() {
  if (peer_ != nullptr) return peer_->IsSessionUsable();
  return socket_ != nullptr && socket_->IsOpen();
}

bool CNetConnection::IsTimedOut() { return core_->IsTimedOut(); }
uint32_t CNetConnection::GetTimeSinceReceive() { return core_->GetTimeSinceReceive(); }
uint32_t CNetConnection::GetTimeSinceSend() { return core_->GetTimeSinceSend(); }
float CNetConnection::GetRoundTripTime() const { return core_->GetRoundTripTime(); }
uint32_t CNetConnection::GetLastPongTime() const {
  // The core starts its pong clock at construction; before the first real pong this is 0.
  return core_->GetRoundTripSampleCount() > 0 ? core_->GetLastPongTime() : 0;
}
uint32_t CNetConnection::GetReceivedCount() const { return core_->GetReceivedCount(); }

bool CNetConnection::QueueMessage(const CMessageReader& message, bool reliable) {
  core_->QueueMessage(message, reliable);
  return true;
}

bool CNetConnection::SendPending() {
  // Nothing is built while the link cannot send: queued messages wait (unreliable ones go stale)
  // and the receive clock does not start.
  if (!IsConnected()) return false;
  return core_->SendPending();
}

void CNetConnection::Update() {
  SendPending();
  // Runs even when nothing could be sent, so ping expiry and the round-trip average do not depend
  // on the link being up.
  core_->UpdateWithoutSending();
}

bool CNetConnection::ReadPacket(CMessageReader* datagram, MeshAddress* sender) {
  *sender = MeshAddress{};
  if (peer_ != nullptr) {
    OnlineId from;
    for (int retries = 0;; ++retries) {
      if (peer_->Receive(datagram, &from, channel_)) {
        *sender = MeshAddress{from.low, from.high};
        return true;
      }
      // An empty read is tried again only while the session reports failure, and at most 101 reads
      // are made in one call, so a session that stays failed cannot hold the frame here.
      if (retries >= 100 || !peer_->IsSessionFailed()) break;
    }
    datagram->InitEmpty();
    return false;
  }
  datagram->InitEmpty();
  if (socket_ == nullptr || socket_->Get() == nullptr) return false;
  uint8_t buffer[kMeshReceiveBufferBytes];
  size_t size = 0;
  Ipv4Endpoint from;
  switch (socket_->Get()->ReceiveFrom(buffer, sizeof buffer, &size, &from)) {
    case DatagramReceive::kDatagram:
      *sender = MeshAddress::FromSocket(from.address, from.port);
      // A datagram without bytes still returns true with its sender filled in and the reader left
      // empty.
      if (size != 0) datagram->InitFromBytes(buffer, static_cast<uint32_t>(size));
      return true;
    case DatagramReceive::kTruncated:
      return true;  // read, but longer than the buffer: an empty datagram the caller drops
    case DatagramReceive::kNothing:
    case DatagramReceive::kError:
      break;
  }
  return false;
}

void CNetConnection::HandleDatagram(const CMessageReader& datagram) { core_->HandleDatagram(datagram); }

bool CNetConnection::PopReceived(CMessageReader* message) { return core_->PopReceived(message); }

bool CNetConnection::SendDatagram(const uint8_t* bytes, size_t size) {
  if (peer_ != nullptr) return peer_->Send(bytes, static_cast<uint32_t>(size), channel_);
  if (socket_ == nullptr || !socket_->IsOpen()) return false;
  // Linux reports no "connection reset" for UDP, so a failed send never closes the connection; a
  // vanished peer is found by the receive timeout.
  return socket_->Get()->SendTo(bytes, size, Ipv4Endpoint{address_.GetIpv4(), address_.GetPort()}) >= 0;
}

}  // namespace qv
