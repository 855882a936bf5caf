/*
 * Sorts what one main connection receives and keeps the reference-counted connections it is sorted
 * against. Poll takes datagrams from main_ and tries four destinations in a fixed order: the
 * connectionless queue by protocol word, a listed connection by sender address, the online
 * service, then the unknown queue. The Pop methods later hand queued entries over, rewound to bit
 * 0. Open a main connection first: without one Poll does nothing, and a socket-kind connection
 * created by then has no socket to share.
 */
#include "engine/net/mesh/connection/NetConnectionMgr.h"

#include <algorithm>

namespace qv {

namespace {

// The first octet sits in the top byte: 0x7f is 127 and the last byte is 1, which gives 127.0.0.1.
constexpr uint32_t kLoopbackAddress = 0x7f000001;

}  // namespace

CNetConnectionMgr::CNetConnectionMgr(uint32_t flags, int32_t channel, const MeshTransport& transport)
    : flags_(flags), channel_(channel), transport_(transport) {
  if (transport_.online != nullptr) {
    transport_.online->AddP2PSessionAcceptor();
    // Remembered so that the destructor gives back exactly the reference taken here, and none when
    // there was no online service.
    acceptorHeld_ = true;
  }
}

// The connections go while the acceptor reference is still held. Reset does not touch that
// reference, so a manager can be reset and opened again.
CNetConnectionMgr::~CNetConnectionMgr() {
  Reset();
  if (acceptorHeld_) transport_.online->ReleaseP2PSessionAcceptor();
}

bool CNetConnectionMgr::OpenSocket(uint16_t port) {
  CNetConnection* connection = CreateNetConnection(flags_, 0, true, transport_);
  connection->AddRef();
  if (main_ != nullptr) main_->Release();
  // The new connection replaces the old one before it is opened, so after a failed Open main_ is
  // the new connection and boundPort_ keeps its earlier value.
  main_ = connection;
  uint16_t bound = 0;
  if (!main_->Open(port, &bound)) return false;
  boundPort_ = bound;
  return true;
}

bool CNetConnectionMgr::OpenMainConnection(const MeshAddress& address, bool socketKind) {
  CNetConnection* connection = CreateNetConnection(flags_, socketKind ? 0 : channel_, socketKind, transport_);
  connection->AddRef();
  connection->SetRemoteAddress(address);
  // A socket-kind main connection keeps receiving on the socket already open, when there is one.
  CSocketHolder* socket = main_ != nullptr ? main_->GetSocketHolder() : nullptr;
  bool opened = false;
  if (socketKind && socket != nullptr && socket->IsOpen()) {
    connection->ShareSocket(socket);
    opened = true;
  } else {
    uint16_t bound = 0;
    opened = connection->Open(kMeshDefaultPort, &bound);
    if (opened && socketKind) boundPort_ = bound;
  }
  // The old main connection goes only now, because the shared socket was obtained from it.
  // Releasing it earlier could drop the last reference and close the socket before ShareSocket
  // runs.
  if (main_ != nullptr) main_->Release();
  main_ = connection;
  return opened;
}

bool CNetConnectionMgr::OpenLocalConnection(bool socketKind) {
  // The port comes from an earlier socket open; until one has succeeded boundPort_ is 0.
  if (socketKind) return OpenMainConnection(MeshAddress::FromSocket(kLoopbackAddress, boundPort_), true);
  const OnlineId local = transport_.online != nullptr ? transport_.online->GetLocalUserId() : OnlineId{};
  return OpenMainConnection(MeshAddress{local.low, local.high}, false);
}

CNetConnection* CNetConnectionMgr::FindConnection(const MeshAddress& address) const {
  for (CNetConnection* connection : connections_)
    if (connection->MatchesAddress(address)) return connection;
  return nullptr;
}

CNetConnection* CNetConnectionMgr::FindOrCreateConnection(const MeshAddress& address, bool socketKind) {
  if (CNetConnection* found = FindConnection(address)) return found;
  CNetConnection* connection = CreateConnection(address, socketKind);
  AddConnection(connection, false);
  // Creation gave one reference and the list took a second. Dropping the first leaves the caller a
  // borrowed pointer, to be used only while the connection stays listed.
  connection->Release();  // the list keeps it
  return connection;
}

CNetConnection* CNetConnectionMgr::CreateConnection(const MeshAddress& address, bool socketKind) {
  CNetConnection* connection = CreateNetConnection(flags_, socketKind ? 0 : channel_, socketKind, transport_);
  connection->AddRef();
  connection->SetRemoteAddress(address);
  if (socketKind) {
    // Every socket-kind connection sends from the one socket the peers know as this node.
    if (main_ != nullptr) connection->ShareSocket(main_->GetSocketHolder());
  } else {
    connection->Open(kMeshDefaultPort, nullptr);
  }
  return connection;
}

// Duplicates are not checked for: a connection added twice holds two references and needs two
// removals.
void CNetConnectionMgr::AddConnection(CNetConnection* connection, bool shareSocket) {
  if (shareSocket && main_ != nullptr) connection->ShareSocket(main_->GetSocketHolder());
  connection->AddRef();
  connections_.push_back(connection);
}

bool CNetConnectionMgr::RemoveConnection(CNetConnection* connection) {
  // Filling the gap with the last entry avoids shifting but changes the order: removing A from A,
  // B, C leaves C, B.
  auto it = std::find(connections_.begin(), connections_.end(), connection);
  if (it == connections_.end()) return false;
  *it = connections_.back();
  connections_.pop_back();
  connection->Release();
  return true;
}

void CNetConnectionMgr::Poll() {
  if (main_ == nullptr) return;
  CMessageReader datagram;
  MeshAddress sender;
  // A flood must not keep the main thread here: what is left waits for the next frame.
  for (uint32_t read = 0; read < kMeshPollDatagramLimit && main_->ReadPacket(&datagram, &sender); ++read) {
    if (datagram.IsEmpty()) {  // longer than the receive buffer, or no bytes at all
      ++dropped_;
      continue;
    }
    // A protocol word of 0 turns this test off. It runs before the sender lookup, so even a listed
    // sender's join message reaches the connectionless queue.
    if (protocolWord_ != 0) {
      CMessageReader message = ExtractConnectionlessMessage(datagram);
      if (message.GetLength() >= 32 && message.ReadBits(32) == protocolWord_) {
        // The test consumed the word, so the reader is rewound and whoever pops the message reads
        // the word again.
        message.Seek(0);
        Enqueue(connectionless_, std::move(message), sender);
        continue;
      }
    }
    if (CNetConnection* connection = FindConnection(sender)) {
      connection->HandleDatagram(datagram);
      continue;
    }
    if (OfferToOnlineService(datagram, sender)) {
      ++dropped_;  // the service took it; the mesh has nothing more to do with it
      continue;
    }
    datagram.Seek(0);
    Enqueue(unknown_, std::move(datagram), sender);
    // The old reader was moved from, so the next read starts with a fresh one.
    datagram = CMessageReader();
  }
}

bool CNetConnectionMgr::OfferToOnlineService(const CMessageReader& datagram, const MeshAddress& sender) {
  if (transport_.online == nullptr) return false;
  // Lengths are in bits and round up to whole bytes: 9 bits give (9 + 7) / 8 = 2 bytes.
  std::vector<uint8_t> bytes((datagram.GetLength() + 7) / 8);
  CMessageReader copy(datagram);
  copy.Seek(0);
  copy.ReadData(bytes.data(), datagram.GetLength());
  // The lowest byte goes first: a low of 0x7f000001 becomes 01 00 00 7f.
  const uint8_t address[4] = {static_cast<uint8_t>(sender.low), static_cast<uint8_t>(sender.low >> 8),
                              static_cast<uint8_t>(sender.low >> 16), static_cast<uint8_t>(sender.low >> 24)};
  return transport_.online->SendDatagram(bytes.data(), static_cast<uint32_t>(bytes.size()), address,
                                         static_cast<uint16_t>(sender.high));
}

void CNetConnectionMgr::Enqueue(std::deque<Queued>& queue, CMessageReader reader, const MeshAddress& sender) {
  // A full queue keeps its oldest entries and turns the new one away.
  if (queue.size() >= kMeshQueueLimit) {
    ++dropped_;
    return;
  }
  queue.push_back(Queued{std::move(reader), sender});
}

bool CNetConnectionMgr::PopConnectionless(CMessageReader* message, MeshAddress* sender) {
  return Pop(connectionless_, message, sender);
}

bool CNetConnectionMgr::PopUnknown(CMessageReader* datagram, MeshAddress* sender) {
  return Pop(unknown_, datagram, sender);
}

// On an empty queue the reader is emptied too, but the sender is left as it was.
bool CNetConnectionMgr::Pop(std::deque<Queued>& queue, CMessageReader* reader, MeshAddress* sender) {
  if (queue.empty()) {
    reader->InitEmpty();
    return false;
  }
  *reader = std::move(queue.front().reader);
  *sender = queue.front().sender;
  queue.pop_front();
  reader->Seek(0);
  return true;
}

// The drop count, the protocol word and the acceptor reference survive a reset.
void CNetConnectionMgr::Reset() {
  if (main_ != nullptr) {
    main_->Release();
    main_ = nullptr;
  }
  for (CNetConnection* connection : connections_) connection->Release();
  connections_.clear();
  connectionless_.clear();
  unknown_.clear();
  boundPort_ = 0;
}

}  // namespace qv
