/*
 * Connects two drivers in one process by placing each sent message straight into the peer's queue.
 * Pair links both ends, Update on each side then announces its connection to the owner, and only
 * after that does ReceiveMessage hand out what has queued up. Closing or refusing either end
 * unpairs both. Message nodes move between the queue and a free list, and are deleted only in the
 * destructor.
 */
#include "engine/net/loopback/LocalNetDriver.h"

namespace qv {

CLocalNetDriver::CLocalNetDriver(INetDriverOwner* owner) : CNetDriver(kNetDriverLoopback, owner) {}

CLocalNetDriver::~CLocalNetDriver() {
  Shutdown();
  // Shutdown has moved the queued nodes to the free list, so this loop reaches every node the
  // driver holds.
  while (free_ != nullptr) {
    Node* next = free_->next;
    delete free_;
    free_ = next;
  }
  freeCount_ = 0;
}

void CLocalNetDriver::Shutdown() {
  // Saved first because Unpair clears peer_.
  CLocalNetDriver* peer = peer_;
  Unpair();
  if (peer != nullptr) peer->Unpair();
  // Until its own Unpair the peer still points here, so a listener called meanwhile may have
  // queued more messages; these are released too.
  ReleaseQueued();
}

void CLocalNetDriver::Unpair() {
  // Forget everything before the net manager calls out to its listener, so that whatever the
  // listener does meets an unpaired driver.
  std::unique_ptr<CNetDriverConnection> connection = std::move(connection_);
  peer_ = nullptr;
  pending_ = false;
  ReleaseQueued();
  // Also drops it from the manager's pending queue when it waits there.
  if (connection) GetOwner()->RemoveConnection(connection.get(), kCloseReasonUnpaired);
}

void CLocalNetDriver::Update() {
  if (!pending_ || !connection_) return;
  pending_ = false;
  connection_->SetLocal(true);
  if (GetOwner()->AddConnection(connection_.get()) == AddConnectionResult::kRefused) {
    // Both sides forget the pairing; otherwise the peer would keep filling a queue nobody reads.
    Shutdown();
  }
}

void CLocalNetDriver::Pair(CNetDriver* peer) {
  auto* other = dynamic_cast<CLocalNetDriver*>(peer);
  // The cast gives null for a null peer or another kind of driver. A refused pairing changes
  // neither side.
  if (other == nullptr || other == this) return;
  if (connection_ || peer_ || other->connection_ || other->peer_) return;
  connection_ = std::make_unique<CNetDriverConnection>(this);
  other->connection_ = std::make_unique<CNetDriverConnection>(other);
  peer_ = other;
  other->peer_ = this;
  pending_ = true;
  other->pending_ = true;
}

int32_t CLocalNetDriver::Host(uint16_t, const char*, uint32_t) { return 1; }

int32_t CLocalNetDriver::Connect(const char*, ConnectProgressCallback, uint32_t, void*) { return 0; }

int32_t CLocalNetDriver::OpenClientSocket(uint16_t*) { return 1; }

void CLocalNetDriver::SetDriverSettings(const DriverSettings&) {}

void CLocalNetDriver::CloseConnection(CNetDriverConnection* connection, uint32_t reason) {
  // The owner gets the caller's reason for this end first; the peer's end is then removed as
  // kCloseReasonUnpaired.
  GetOwner()->RemoveConnection(connection, reason);
  Shutdown();
}

bool CLocalNetDriver::SendMessage(const CMessageReader& message, CNetDriverConnection*, bool) {
  if (peer_ == nullptr) return false;
  if (message.IsEmpty()) return true;  // carries nothing, as on the UDP driver
  peer_->Enqueue(message);
  return true;
}

bool CLocalNetDriver::ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection) {
  // Messages the peer sends before this side's Update wait in the queue.
  if (!connection_ || pending_ || head_ == nullptr) return false;
  Node* node = head_;
  head_ = node->next;
  // Enqueue uses tail_ to tell whether the queue is empty, so it must not keep pointing at the
  // removed node.
  if (head_ == nullptr) tail_ = nullptr;
  --queuedCount_;
  *message = std::move(node->message);
  // Emptied before pooling, so an idle node does not hold on to message content.
  node->message.InitEmpty();
  if (connection != nullptr) *connection = connection_.get();
  node->next = free_;
  free_ = node;
  ++freeCount_;
  return true;
}

void CLocalNetDriver::Enqueue(const CMessageReader& message) {
  Node* node = free_;
  if (node != nullptr) {
    free_ = node->next;
    --freeCount_;
  } else {
    node = new Node;
  }
  node->message = message;
  node->next = nullptr;
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  ++queuedCount_;
}

void CLocalNetDriver::ReleaseQueued() {
  while (head_ != nullptr) {
    Node* node = head_;
    head_ = node->next;
    node->message.InitEmpty();
    node->next = free_;
    free_ = node;
    ++freeCount_;
  }
  tail_ = nullptr;
  queuedCount_ = 0;
}

}  // namespace qv
