/*
 * Puts a mutex-guarded connection interface over a CReliableCore for one UDP peer. Incoming
 * datagrams go through HandleDatagram to the core and come out of PopReceived as messages;
 * outgoing bytes leave through the socket sink handed to the core. Calls into the core hold lock_,
 * while the close state has its own closeLock_, so asking to close does not wait for core work.
 * Where both are needed, lock_ is taken first, and that order must be kept to avoid deadlock.
 */
#include "engine/net/udp/UdpConnection.h"

#include "engine/net/message/Message.h"
#include "engine/net/reliable/ReliableCore.h"

namespace qv {

// Binds the core's output to one socket and peer. The socket is held as a raw pointer and not
// deleted here, so it must outlive the sink.
class CUDPConnection::SocketSink final : public IDatagramSink {
 public:
  SocketSink(IDatagramSocket* socket, const Ipv4Endpoint& peer) : socket_(socket), peer_(peer) {}
  bool SendDatagram(const uint8_t* bytes, size_t size) override {
    // A null socket counts as a failed send, as does a negative result from SendTo; a result of 0
    // is success.
    return socket_ != nullptr && socket_->SendTo(bytes, size, peer_) >= 0;
  }

 private:
  IDatagramSocket* socket_;
  Ipv4Endpoint peer_;
};

// Builds a notice without needing a connection: two set bits, then the reason in 8 bits, 10 in
// total before datagram encoding.
std::vector<uint8_t> EncodeDisconnectNotice(uint32_t reason) {
  CMessageWriter w;
  w.WriteBits(1, 1);
  w.WriteBits(1, 1);
  w.WriteBits(reason, 8);
  return EncodeDatagram(w);
}

// The core receives a raw pointer to the sink, so sink_ must be declared before core_: members are
// built in declaration order and destroyed in reverse, which keeps the sink alive as long as the
// core.
CUDPConnection::CUDPConnection(CNetDriver* driver, uint32_t connectionValue, const Ipv4Endpoint& peer,
                               IDatagramSocket* socket, const NetEnvironment& environment,
                               const ReliableLimits& limits)
    : CNetDriverConnection(driver),
      connectionValue_(connectionValue),
      peer_(peer),
      socket_(socket),
      environment_(environment),
      sink_(std::make_unique<SocketSink>(socket, peer)),
      core_(std::make_unique<CReliableCore>(kUdpReliablePolicy, environment.clock, sink_.get(), limits)),
      closeReason_(kCloseReasonRefused) {}

// Defined here because SocketSink is complete only in this source file, and unique_ptr needs the
// full type to delete it.
CUDPConnection::~CUDPConnection() = default;

// Moves a close request from the core into the shared close state; callers hold lock_. The first
// close wins: if closing_ is already set, its reason stays. Reasons are cut to 8 bits, so 0x1FF
// becomes 0xFF.
void CUDPConnection::TakeCoreCloseRequest() {
  uint32_t reason = 0;
  if (!core_->TakeCloseRequest(&reason)) return;
  std::lock_guard<std::mutex> guard(closeLock_);
  if (!closing_) {
    closing_ = true;
    closeReason_ = reason & 0xFFu;
  }
}

bool CUDPConnection::IsTimedOut() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->IsTimedOut();
}

void CUDPConnection::Close(uint32_t reason) { SetCloseState(true, reason); }

uint32_t CUDPConnection::GetSendBudget(float seconds) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetSendBudget(seconds);
}

uint32_t CUDPConnection::GetMaxRate() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetMaxRate();
}

// Always reports success; the core's handling of the value is not passed back.
bool CUDPConnection::SetMaxRate(uint32_t bitsPerSecond) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  core_->SetMaxRate(bitsPerSecond);
  return true;
}

uint32_t CUDPConnection::GetSendRate() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetSendRate();
}

uint32_t CUDPConnection::GetReceiveRate() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetReceiveRate();
}

float CUDPConnection::GetLossRatio() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetLossRatio();
}

float CUDPConnection::GetUnreliableDropRatio() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetUnreliableDropRatio();
}

float CUDPConnection::GetRoundTripTime() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetRoundTripTime();
}

uint32_t CUDPConnection::GetTimeSinceReceive() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetTimeSinceReceive();
}

bool CUDPConnection::GetAddress(uint8_t address[4], uint16_t* port) {
  // Unpacks the lowest byte first: 0x0100007F gives 127, 0, 0, 1. No lock is taken, since peer_ is
  // set at construction and not changed by the methods here.
  for (int i = 0; i < 4; ++i) address[i] = static_cast<uint8_t>(peer_.address >> (8 * i));
  if (port != nullptr) *port = peer_.port;
  return true;
}

void CUDPConnection::SetPeerRate(uint32_t bitsPerSecond) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  core_->SetPeerRate(bitsPerSecond);
}

void CUDPConnection::QueueMessage(const CMessageReader& message, bool reliable) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  core_->QueueMessage(message, reliable);
}

void CUDPConnection::HandleDatagram(const CMessageReader& datagram) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  core_->HandleDatagram(datagram);
  // Checked while lock_ is still held, so a close caused by this datagram is visible to
  // GetCloseState by the time the call returns.
  TakeCoreCloseRequest();
}

void CUDPConnection::Update() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  core_->Update();
  // The core can also ask to close during its periodic work, without any datagram arriving.
  TakeCoreCloseRequest();
}

bool CUDPConnection::PopReceived(CMessageReader* message) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->PopReceived(message);
}

// Both values are read under one lock, so the flag and reason belong together. Either pointer may
// be null.
void CUDPConnection::GetCloseState(bool* closing, uint32_t* reason) {
  std::lock_guard<std::mutex> guard(closeLock_);
  if (closing != nullptr) *closing = closing_;
  if (reason != nullptr) *reason = closeReason_;
}

// Overwrites flag and reason unconditionally, unlike a request from the core; passing false also
// withdraws a pending close.
void CUDPConnection::SetCloseState(bool closing, uint32_t reason) {
  std::lock_guard<std::mutex> guard(closeLock_);
  closing_ = closing;
  closeReason_ = reason & 0xFFu;
}

bool CUDPConnection::BuildDisconnectNotice(uint32_t reason, std::vector<uint8_t>* bytes) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->BuildDisconnectNotice(reason & 0xFFu, bytes);
}

uint32_t CUDPConnection::GetReceivedCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetReceivedCount();
}

uint64_t CUDPConnection::GetReceivedCost() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return core_->GetReceivedCost();
}

}  // namespace qv
