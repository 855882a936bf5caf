/*
 * Runs one UDP socket for a host or a client, with a receive thread that sleeps on it. That thread
 * hands datagrams to the connection matching the sender, answers connection requests and queues
 * packets from unknown senders. The main thread offers new connections to the owner, closes the
 * marked ones and forwards the queued packets, so the owner is not called from the receive thread.
 * The list lock guards the connections and is taken before the smaller locks. A blocking connect
 * pauses the receive thread and reads the socket itself. Closed connections leave behind
 * farewells, which either thread can send when due.
 */
#include "engine/net/udpdriver/UdpDriver.h"

#include <algorithm>
#include <utility>

#include "engine/core/console/ConsoleVars.h"
#include "engine/core/socket/Sockets.h"
#include "engine/net/online/NetOnlineService.h"
#include "engine/net/udp/UdpConnection.h"
#include "engine/net/udpdriver/ConnectionlessPackets.h"

namespace qv {

// Kept for the console; the client socket is always bound to a port the system chooses.
CConsoleVarInt g_netIpClientPortMru("Net.IPClientPortMRU", 0,
                                    "Client port, select the most recently used, -1 disables");

namespace {

bool ShowPacketStats(int /*argc*/, const char* const* /*argv*/) { return true; }

// Idle wait of the receive thread before it updates every connection.
constexpr uint32_t kIdleWaitMs = 1000;
// Longest wait of the handshake loop, so window messages keep flowing.
constexpr uint32_t kHandshakeWaitMs = 10;

// The signed difference keeps this right when the millisecond counter wraps: now = 5 and at =
// 0xFFFFFFFE differ by 7, so the time has come. It holds while the two lie less than 2^31 ms
// apart, about 24 days.
bool Due(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }

}  // namespace

CConsoleCommand g_netShowPacketStats("NetworkStats.ShowPacketStats", &ShowPacketStats,
                                     "Dump packet stats to console");

// The list holds records through unique_ptr, so a Record pointer stays valid when the list grows;
// it dies when the record is erased, so use it under the list lock.
struct CUDPDriver::Record {
  std::unique_ptr<CUDPConnection> connection;
  // Being closed: calls that re-enter the driver while the net manager is told treat it as gone.
  bool unlinking = false;
};

// Without an owner the driver runs on the system environment. The limiter is configured here so
// that it has the default limits even if SetLimits is not called.
CUDPDriver::CUDPDriver(INetDriverOwner* owner)
    : CNetDriver(kNetDriverUdp, owner),
      environment_(owner != nullptr ? &owner->GetEnvironment() : &GetSystemNetEnvironment()) {
  limiter_.Configure(limits_.requests);
}

CUDPDriver::~CUDPDriver() { Shutdown(); }

// Repeated calls start the socket library once, which keeps the single SocketCleanup in Shutdown
// balanced.
bool CUDPDriver::Init() {
  if (!started_) started_ = SocketStartup() == 0;
  return started_;
}

void CUDPDriver::Shutdown() {
  {
    std::lock_guard<std::recursive_mutex> list(listLock_);
    // Last round for pending offers, marked closes and queued sends, while the connections still
    // exist.
    Update();
    for (auto& record : connections_) {
      // CloseAll queues no farewells, so they are made here, while each connection can still
      // supply its peer and pacing. CloseAll then stops the thread and flushes the copies before
      // the socket closes. Without a socket nothing is queued.
      if (!record->unlinking) AddFarewell(record->connection.get(), kCloseReasonDriverClosing);
    }
  }
  CloseAll();
  if (started_) {
    SocketCleanup();
    started_ = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Main-thread operations

void CUDPDriver::Update() {
  {
    std::lock_guard<std::recursive_mutex> list(listLock_);
    OfferNewConnections();
    CloseMarkedConnections();
    ForwardUnconnectedPackets();
    // Records marked unlinking are passed over because a close further up the call stack is
    // already dealing with them.
    for (size_t i = 0; i < connections_.size(); ++i) {
      Record& record = *connections_[i];
      if (record.unlinking) continue;
      CUDPConnection* connection = record.connection.get();
      connection->Update();
      if (connection->IsTimedOut()) {
        bool closing = false;
        uint32_t reason = 0;
        connection->GetCloseState(&closing, &reason);
        // Only marks the connection; CloseMarkedConnections does the closing on the next Update or
        // ReceiveMessage. A connection that is already closing keeps its first reason.
        if (!closing) connection->SetCloseState(true, kCloseReasonTimedOut);
      }
    }
  }
  // Runs after the list lock is released, since farewells have their own lock and no longer need
  // the connections.
  if (socket_ != nullptr) ServeFarewells();
}

// Drops whatever the driver was doing before, then binds and starts the receive thread. A null or
// empty address text leaves the address 0, and port 0 becomes the default port. Returns 0 on
// success.
int32_t CUDPDriver::Host(uint16_t port, const char* addressText, uint32_t maxConnections) {
  CloseAll();
  uint32_t address = 0;
  if (addressText != nullptr && addressText[0] != '\0' && !ResolveHost(addressText, &address)) {
    return kHostBindFailed;
  }
  if (port == 0) port = kDefaultUdpPort;
  if (!OpenSocket(Ipv4Endpoint{address, port})) return kHostBindFailed;
  {
    // Set before the thread starts, so the first request already meets the new maximum.
    // Configuring the limiter again also empties its history, so a new host begins with full
    // buckets.
    std::lock_guard<std::mutex> settings(settingsLock_);
    maxConnections_ = maxConnections;
    limiter_.Configure(limits_.requests);
  }
  if (!StartThread()) {
    CloseSocketAndThread();
    return kHostBindFailed;
  }
  return 0;
}

// Returns 0 on success and 1 on failure. The bound port is read back from the socket, since the
// system picked it; it is reported as 0 when it can't be read.
int32_t CUDPDriver::OpenClientSocket(uint16_t* port) {
  CloseAll();
  if (!OpenSocket(Ipv4Endpoint{})) return 1;
  if (!StartThread()) {
    CloseSocketAndThread();
    return 1;
  }
  if (port != nullptr) {
    Ipv4Endpoint local;
    *port = socket_->GetLocalAddress(&local) ? local.port : 0;
  }
  return 0;
}

// Blocks until the server answers, the caller cancels or the timeout passes. Cancelling and timing
// out resume the receive thread and leave the socket open, to be closed by the next CloseAll; a
// refusal by the server closes both at once.
int32_t CUDPDriver::Connect(const char* addressText, ConnectProgressCallback progress,
                            uint32_t connectionValue, void* userData) {
  uint32_t address = 0;
  uint16_t port = kDefaultUdpPort;
  if (addressText == nullptr || !ParseHostAndPort(addressText, &address, &port) || port == 0) {
    return kConnectBadAddress;
  }
  const Ipv4Endpoint server{address, port};

  CloseAll();
  if (OpenClientSocket(nullptr) != 0) return kConnectNoSocket;
  // From here this loop is the socket's one reader. A running receive thread could take the reply
  // first, and HandleRequest would discard it because it is not a request.
  if (!PauseThread()) return kConnectDriverStopping;

  ConnectRequest request;
  request.protocol = GetProtocol();
  {
    // The lock is held just for the copy; GetProtocol above takes the same non-recursive lock by
    // itself.
    std::lock_guard<std::mutex> settings(settingsLock_);
    request.rate = requestRate_;
  }
  request.connectionValue = connectionValue;
  const std::vector<uint8_t> requestBytes = EncodeConnectRequest(request);

  const HandshakeHooks* hooks = GetOwner() != nullptr ? &GetOwner()->GetHandshakeHooks() : nullptr;
  std::vector<uint8_t> buffer(kUdpReceiveBufferSize);
  const uint32_t start = NowMs();
  uint32_t lastProgress = start;
  uint32_t lastSend = start;
  bool sent = false;

  for (;;) {
    uint32_t now = NowMs();
    // Unsigned subtraction gives the elapsed time even across a counter wrap. A callback that
    // returns false cancels the connect.
    if (progress != nullptr && now - lastProgress > kConnectProgressMs - 1) {
      lastProgress = now;
      if (!progress(userData)) {
        ResumeThread();
        return kConnectCancelled;
      }
    }
    // The first pass sends at once; later passes resend after the interval, because either the
    // request or its reply may be lost.
    if (!sent || now - lastSend >= kConnectResendMs) {
      socket_->SendTo(requestBytes.data(), requestBytes.size(), server);
      lastSend = now;
      sent = true;
    }
    if (hooks != nullptr) {
      if (hooks->pumpAndDispatch) hooks->pumpAndDispatch();
      if (hooks->quitRequested && hooks->quitRequested()) {
        ResumeThread();
        return kConnectCancelled;
      }
    }

    // Sleep on the socket until the next thing to do, never longer than a short slice.
    now = NowMs();
    uint32_t wait = kHandshakeWaitMs;
    // Shrinks the wait to the nearest deadline. With now = 1000 and a deadline at 1004 the wait
    // falls from 10 to 4; a deadline already reached makes it 0, and later calls can't raise it
    // again.
    auto until = [&](uint32_t at) { wait = Due(now, at) ? 0 : std::min(wait, at - now); };
    until(start + kConnectTimeoutMs);
    until(lastSend + kConnectResendMs);
    if (progress != nullptr) until(lastProgress + kConnectProgressMs);
    socket_->Wait(wait);

    // Empties the socket before sleeping again, so that unrelated datagrams do not delay the reply
    // by a slice each.
    for (;;) {
      size_t size = 0;
      Ipv4Endpoint from;
      const DatagramReceive received = socket_->ReceiveFrom(buffer.data(), buffer.size(), &size, &from);
      if (received == DatagramReceive::kTruncated) {
        truncatedDrops_.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      if (received != DatagramReceive::kDatagram) break;
      // Only the server asked may answer: anyone else could take over or abort the connect.
      if (!(from == server)) continue;
      ConnectReply reply;
      if (!DecodeConnectReply(buffer.data(), size, &reply)) continue;
      if (!reply.accepted) {
        CloseSocketAndThread();
        return reply.serverFull ? kConnectServerFull : kConnectProtocolDiffers;
      }
      // Held through the owner's AddConnection until the function returns or the next datagram is
      // read. The lock is recursive, so the owner may call back into the driver from there.
      std::lock_guard<std::recursive_mutex> list(listLock_);
      auto record = std::make_unique<Record>();
      record->connection = std::make_unique<CUDPConnection>(this, connectionValue, server, socket_.get(),
                                                            *environment_, GetConnectionLimits());
      CUDPConnection* connection = record->connection.get();
      // Linked before the offer so that a listener may already send on it.
      connections_.push_back(std::move(record));
      const AddConnectionResult result =
          GetOwner() != nullptr ? GetOwner()->AddConnection(connection) : AddConnectionResult::kQueued;
      // A refusal by the owner does not end the connect: the record goes, and requests continue
      // until a later accepted reply is taken or the timeout passes.
      if (result == AddConnectionResult::kRefused) {
        DestroyRecord(connection);
        continue;
      }
      // Accepted, or held by the net manager until its listener exists: the driver keeps it.
      ResumeThread();
      return kConnectOk;
    }

    if (NowMs() - start >= kConnectTimeoutMs) {
      ResumeThread();
      return kConnectNoReply;
    }
  }
}

void CUDPDriver::SetDriverSettings(const DriverSettings& settings) {
  std::lock_guard<std::mutex> lock(settingsLock_);
  settings_ = settings;
}

// Unknown connections and ones already being closed are ignored. The mark is set before the owner
// is told, so a nested close of the same connection returns at once. The owner and the farewell
// both still need the live object, so destroying it comes last; the caller's pointer is dead
// afterwards.
void CUDPDriver::CloseConnection(CNetDriverConnection* connection, uint32_t reason) {
  std::lock_guard<std::recursive_mutex> list(listLock_);
  Record* record = FindByConnection(connection);
  if (record == nullptr || record->unlinking) return;
  record->unlinking = true;
  CUDPConnection* udp = record->connection.get();
  if (GetOwner() != nullptr) GetOwner()->RemoveConnection(udp, reason);
  AddFarewell(udp, reason);
  DestroyRecord(udp);
}

// True means the connection was found, not that anything was sent: the message is queued, and a
// later Update of the connection sends it.
bool CUDPDriver::SendMessage(const CMessageReader& message, CNetDriverConnection* connection, bool reliable) {
  if (connection == nullptr) return false;
  std::lock_guard<std::recursive_mutex> list(listLock_);
  Record* record = FindByConnection(connection);
  if (record == nullptr || record->unlinking) return false;
  record->connection->QueueMessage(message, reliable);  // an empty message is dropped there
  return true;
}

bool CUDPDriver::ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection) {
  std::lock_guard<std::recursive_mutex> list(listLock_);
  // The same upkeep as in Update, so a new connection is offered to the owner before its first
  // message is returned.
  OfferNewConnections();
  CloseMarkedConnections();
  ForwardUnconnectedPackets();
  for (auto& record : connections_) {
    if (record->unlinking) continue;
    // Returns one message per call and searches from the front of the list each time, so earlier
    // connections are emptied before later ones are reached.
    if (record->connection->PopReceived(message)) {
      if (connection != nullptr) *connection = record->connection.get();
      return true;
    }
  }
  return false;
}

// Takes effect at the next Connect, which puts the rate into its request.
void CUDPDriver::SetRequestRate(uint32_t bitsPerSecond) {
  std::lock_guard<std::mutex> lock(settingsLock_);
  requestRate_ = bitsPerSecond;
}

void CUDPDriver::SetLimits(const UdpDriverLimits& limits) {
  std::lock_guard<std::mutex> lock(settingsLock_);
  limits_ = limits;
  // Reconfiguring refills the buckets, so a change of limits also forgets the requests counted so
  // far. Connection limits are read when a connection is created.
  limiter_.Configure(limits.requests);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

bool CUDPDriver::GetLocalEndpoint(Ipv4Endpoint* local) const {
  return socket_ != nullptr && socket_->GetLocalAddress(local);
}

int CUDPDriver::GetSocketDescriptor() const {
  return socket_ != nullptr && socket_->IsOpen() ? socket_->GetDescriptor() : -1;
}

size_t CUDPDriver::GetConnectionCount() const {
  std::lock_guard<std::recursive_mutex> list(listLock_);
  return static_cast<size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& r) { return !r->unlinking; }));
}

size_t CUDPDriver::GetUnconnectedPacketCount() const {
  std::lock_guard<std::mutex> lock(unconnectedLock_);
  return unconnected_.size();
}

size_t CUDPDriver::GetPendingFarewellCount() const {
  std::lock_guard<std::mutex> lock(farewellLock_);
  return farewells_.size();
}

bool CUDPDriver::IsReceiveThreadRunning() const { return thread_.IsRunning(); }

uint64_t CUDPDriver::GetTruncatedDrops() const { return truncatedDrops_.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------
// Socket and thread lifecycle

bool CUDPDriver::OpenSocket(const Ipv4Endpoint& local) {
  if (environment_->sockets == nullptr) return false;
  std::unique_ptr<IDatagramSocket> socket = environment_->sockets->CreateSocket();
  if (socket == nullptr || !socket->OpenAndBind(local)) return false;
  // The member is replaced only after a successful bind, so a failed open leaves no half-ready
  // socket behind.
  socket_ = std::move(socket);
  return true;
}

void CUDPDriver::CloseAll() {
  std::vector<std::unique_ptr<Record>> closing;
  {
    std::lock_guard<std::recursive_mutex> list(listLock_);
    // Emptying the list first means that calls the owner makes back into the driver during
    // RemoveConnection find none of these connections.
    closing.swap(connections_);
    {
      std::lock_guard<std::mutex> lock(newLock_);
      // This queue holds plain pointers to the connections about to be destroyed.
      newConnections_.clear();
    }
    for (auto& record : closing) {
      if (record->unlinking) continue;
      record->unlinking = true;
      if (GetOwner() != nullptr)
        GetOwner()->RemoveConnection(record->connection.get(), kCloseReasonDriverClosing);
    }
    // The connections hold a plain pointer to the socket, so they are destroyed before it is
    // closed.
    closing.clear();
  }
  // Must run without the list lock: the receive thread takes that lock, and joining the thread
  // while holding it would deadlock.
  CloseSocketAndThread();
}

void CUDPDriver::CloseSocketAndThread() {
  // The order matters: the thread uses the socket without a lock, so it has to end first, and the
  // farewells still owed need the socket open.
  StopThread();
  FlushFarewells();
  if (socket_ != nullptr) {
    socket_->Close();
    socket_.reset();
  }
}

int CUDPDriver::ThreadEntry(void* self) { return static_cast<CUDPDriver*>(self)->ThreadMain(); }

bool CUDPDriver::StartThread() {
  if (thread_.IsRunning()) return true;
  {
    std::lock_guard<std::mutex> lock(controlLock_);
    // Reset before the thread exists, since flags left from an earlier run would make the new
    // thread stop or pause at once.
    threadStarted_ = threadExited_ = stopRequested_ = pauseRequested_ = paused_ = false;
  }
  if (!thread_.Start(&CUDPDriver::ThreadEntry, this, "UDPDriver")) return false;
  std::unique_lock<std::mutex> lock(controlLock_);
  // Returns once the thread has reported in, so a pause or stop requested next meets a thread that
  // is already up.
  control_.wait(lock, [this] { return threadStarted_ || threadExited_; });
  return true;
}

void CUDPDriver::StopThread() {
  if (!thread_.IsRunning()) return;
  {
    std::lock_guard<std::mutex> lock(controlLock_);
    stopRequested_ = true;
  }
  // The thread may be in either of two sleeps: the notify ends a pause, and the Wake below ends a
  // wait on the socket. The flag is set first, so whichever wakes it finds the request.
  control_.notify_all();
  if (socket_ != nullptr) socket_->Wake();
  thread_.Join();
}

bool CUDPDriver::PauseThread() {
  if (!thread_.IsRunning()) return false;
  {
    std::lock_guard<std::mutex> lock(controlLock_);
    if (threadExited_ || stopRequested_) return false;
    pauseRequested_ = true;
  }
  socket_->Wake();
  std::unique_lock<std::mutex> lock(controlLock_);
  // Waits for the thread to confirm that it has left the socket alone. A thread that exits or is
  // told to stop also ends the wait, and the result is then false unless it had paused.
  control_.wait(lock, [this] { return paused_ || threadExited_ || stopRequested_; });
  return paused_;
}

void CUDPDriver::ResumeThread() {
  {
    std::lock_guard<std::mutex> lock(controlLock_);
    // Clearing paused_ is what releases the thread; clearing the request as well keeps an
    // unanswered one from pausing it later.
    paused_ = false;
    pauseRequested_ = false;
  }
  control_.notify_all();
}

int CUDPDriver::ThreadMain() {
  {
    std::lock_guard<std::mutex> lock(controlLock_);
    threadStarted_ = true;
  }
  control_.notify_all();

  std::vector<uint8_t> buffer(kUdpReceiveBufferSize);
  int result = 0;
  // Each round reads a datagram if there is one and starts over. Once the socket has nothing to
  // give, the thread looks at stop and pause requests, serves farewells and sleeps.
  for (;;) {
    size_t size = 0;
    Ipv4Endpoint from;
    const DatagramReceive received = socket_->ReceiveFrom(buffer.data(), buffer.size(), &size, &from);
    if (received == DatagramReceive::kDatagram) {
      if (size > 0) HandleReceived(buffer.data(), size, from);
      continue;
    }
    if (received == DatagramReceive::kTruncated) {
      // Linux cuts an over-long datagram to the buffer; a cut datagram is never valid.
      truncatedDrops_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }

    {
      std::unique_lock<std::mutex> lock(controlLock_);
      if (stopRequested_) break;
      if (pauseRequested_) {
        pauseRequested_ = false;
        paused_ = true;
        control_.notify_all();
        // The wait releases the control lock, so ResumeThread and StopThread can change the flags
        // meanwhile. After a resume the loop goes back to reading, as datagrams may have gathered.
        control_.wait(lock, [this] { return stopRequested_ || !paused_; });
        if (stopRequested_) break;
        continue;
      }
    }

    // Sleeps until the next farewell copy but at most the idle time: with a copy due in 200 ms the
    // wait is 200, with none due it is 1000.
    const uint32_t wait = std::min(kIdleWaitMs, ServeFarewells());
    const DatagramWait waited = socket_->Wait(wait);
    if (waited == DatagramWait::kTimeout) {
      // Keeps resends and pings going on a quiet socket even when the main thread does not call
      // Update for a while.
      UpdateAllConnections();
      ServeFarewells();
    } else if (waited == DatagramWait::kError) {
      std::lock_guard<std::mutex> lock(controlLock_);
      // A failed wait ends the thread with result 1, unless a stop was under way, when the failure
      // is not reported.
      if (!stopRequested_) result = 1;
      break;
    }
  }

  {
    std::lock_guard<std::mutex> lock(controlLock_);
    // Releases a caller in PauseThread that would otherwise wait for a pause this thread can no
    // longer give.
    threadExited_ = true;
  }
  control_.notify_all();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Receive thread: datagrams and connection requests

void CUDPDriver::HandleReceived(const uint8_t* bytes, size_t size, const Ipv4Endpoint& from) {
  // Classified by the first word before the sender is looked up, as every peer does.
  if (IsConnectionlessPacket(bytes, size)) {
    // Handled before the lookup, so a known peer can repeat its request and get its reply again.
    HandleRequest(bytes, size, from);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> list(listLock_);
    Record* record = FindByPeer(from);
    if (record != nullptr) {
      CMessageReader datagram;
      datagram.InitFromBytes(bytes, static_cast<uint32_t>(size));
      record->connection->HandleDatagram(datagram);
      // Lets whatever the datagram made possible go out now instead of at the main thread's next
      // frame.
      record->connection->Update();
      return;
    }
  }
  uint32_t maxPackets = 0;
  uint32_t maxBytes = 0;
  {
    std::lock_guard<std::mutex> settings(settingsLock_);
    maxPackets = limits_.unconnectedMaxPackets;
    maxBytes = limits_.unconnectedMaxBytes;
  }
  std::lock_guard<std::mutex> lock(unconnectedLock_);
  // Both limits hold at once. With a limit of 1000 bytes and 900 queued, a packet of 100 still
  // fits and one of 101 is dropped.
  if (unconnected_.size() >= maxPackets || unconnectedBytes_ + size > maxBytes) {
    return;  // dropped: a flood between frames must not grow the queue without bound
  }
  unconnected_.push_back(UnconnectedPacket{std::vector<uint8_t>(bytes, bytes + size), from});
  unconnectedBytes_ += size;
}

void CUDPDriver::HandleRequest(const uint8_t* bytes, size_t size, const Ipv4Endpoint& from) {
  ConnectRequest request;
  // Replies (kind 1) and short requests are not requests.
  if (!DecodeConnectRequest(bytes, size, &request)) return;

  std::lock_guard<std::recursive_mutex> list(listLock_);
  // A known peer gets no second connection; the connection value tells a repeated request from a
  // new attempt.
  if (Record* existing = FindByPeer(from)) {
    CUDPConnection* connection = existing->connection.get();
    bool closing = false;
    uint32_t reason = 0;
    connection->GetCloseState(&closing, &reason);
    // No answer yet: the client keeps asking, and after the main thread has removed the old
    // connection a repeat can be accepted.
    if (closing) return;
    if (connection->GetConnectionValue() == request.connectionValue) {
      // Our accepted reply was lost: say it again, or the client fails after its 10 s.
      SendReply(from, true, false);
    } else if (connection->GetTimeSinceReceive() > kReplaceSilenceMs) {
      // The peer restarted; the old connection goes and the next request makes the new one.
      connection->SetCloseState(true, kCloseReasonTimedOut);
    }
    return;
  }

  if (!(request.protocol == GetProtocol())) {
    SendReply(from, false, false);
    return;
  }
  uint32_t maximum = 0;
  bool allowed = false;
  {
    // Taken after GetProtocol and released before GetConnectionLimits, because both lock the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> settings(settingsLock_);
    maximum = maxConnections_;
    // The limiter is asked only when there is room, so requests to a full server use up no tokens.
    // With a maximum of 8 and 8 connections the reply is "full" and the buckets stay as they were.
    if (connections_.size() < maximum) allowed = limiter_.Allow(from.address, NowMs());
  }
  if (connections_.size() >= maximum) {
    SendReply(from, false, true);
    return;
  }
  if (!allowed) return;  // over the new-connection rate: no reply, the client asks again

  auto record = std::make_unique<Record>();
  record->connection = std::make_unique<CUDPConnection>(this, request.connectionValue, from, socket_.get(),
                                                        *environment_, GetConnectionLimits());
  CUDPConnection* connection = record->connection.get();
  // Raises a very low or zero requested rate to the minimum, so a request can't bring sending to a
  // standstill.
  connection->SetPeerRate(std::max(request.rate, kMinPeerRate));
  // Listed at once, so the peer's next datagrams find their connection even before the owner has
  // seen it.
  connections_.push_back(std::move(record));
  {
    std::lock_guard<std::mutex> lock(newLock_);
    // Left for the main thread, where OfferNewConnections passes it to the owner.
    newConnections_.push_back(connection);
  }
  SendReply(from, true, false);
}

void CUDPDriver::SendReply(const Ipv4Endpoint& to, bool accepted, bool serverFull) {
  ConnectReply reply;
  reply.accepted = accepted;
  reply.serverFull = serverFull;
  const std::vector<uint8_t> bytes = EncodeConnectReply(reply);
  socket_->SendTo(bytes.data(), bytes.size(), to);
}

void CUDPDriver::UpdateAllConnections() {
  std::lock_guard<std::recursive_mutex> list(listLock_);
  for (auto& record : connections_) {
    if (!record->unlinking) record->connection->Update();
  }
}

// ---------------------------------------------------------------------------------------------
// Main-thread steps (list lock held)

void CUDPDriver::OfferNewConnections() {
  for (;;) {
    CUDPConnection* connection = nullptr;
    {
      std::lock_guard<std::mutex> lock(newLock_);
      if (newConnections_.empty()) return;
      connection = newConnections_.front();
      // Taken out one at a time, with the lock released before the owner is called: the owner may
      // close connections, and DestroyRecord needs this same non-recursive lock.
      newConnections_.pop_front();
    }
    Record* record = FindByConnection(connection);
    // The connection may have been closed since it was queued.
    if (record == nullptr || record->unlinking) continue;
    const AddConnectionResult result =
        GetOwner() != nullptr ? GetOwner()->AddConnection(connection) : AddConnectionResult::kQueued;
    // A queued connection stays here, alive, until the net manager's listener takes it.
    if (result == AddConnectionResult::kRefused) CloseConnection(connection, kCloseReasonRefused);
  }
}

void CUDPDriver::CloseMarkedConnections() {
  // Collected first and closed afterwards, since closing erases from the list being walked.
  std::vector<std::pair<CUDPConnection*, uint32_t>> marked;
  for (auto& record : connections_) {
    if (record->unlinking) continue;
    bool closing = false;
    uint32_t reason = 0;
    record->connection->GetCloseState(&closing, &reason);
    if (closing) marked.emplace_back(record->connection.get(), reason);
  }
  // Each close may re-enter the driver; CloseConnection looks the connection up again.
  for (auto& [connection, reason] : marked) CloseConnection(connection, reason);
}

void CUDPDriver::ForwardUnconnectedPackets() {
  std::deque<UnconnectedPacket> packets;
  {
    std::lock_guard<std::mutex> lock(unconnectedLock_);
    // Swapped out so the receive thread can go on queueing while the service works. Packets taken
    // here are discarded if there is no owner, listener or online service.
    packets.swap(unconnected_);
    unconnectedBytes_ = 0;
  }
  if (packets.empty() || GetOwner() == nullptr || !GetOwner()->HasListener()) return;
  INetOnlineService* service = GetOwner()->GetOnlineService();
  if (service == nullptr) return;
  for (const UnconnectedPacket& packet : packets) {
    // Splits the address lowest byte first: 0x04030201 becomes {1, 2, 3, 4}.
    const uint8_t address[4] = {
        static_cast<uint8_t>(packet.from.address), static_cast<uint8_t>(packet.from.address >> 8),
        static_cast<uint8_t>(packet.from.address >> 16), static_cast<uint8_t>(packet.from.address >> 24)};
    service->SendDatagram(packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()), address,
                                 packet.from.port);
  }
}

void CUDPDriver::DestroyRecord(CUDPConnection* connection) {
  {
    std::lock_guard<std::mutex> lock(newLock_);
    // Removed from the offer queue first, so that no plain pointer outlives the connection. The
    // caller holds the list lock.
    newConnections_.erase(std::remove(newConnections_.begin(), newConnections_.end(), connection),
                          newConnections_.end());
  }
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [connection](const auto& r) { return r->connection.get() == connection; });
  if (it != connections_.end()) connections_.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Farewells: the disconnect notice, repeated from a timer

void CUDPDriver::AddFarewell(CUDPConnection* connection, uint32_t reason) {
  // With no socket there is nothing to send on, and the Wake at the end needs one too.
  if (socket_ == nullptr) return;
  Farewell farewell;
  farewell.peer = connection->GetPeer();
  std::vector<uint8_t> first;
  // The first copy goes through the connection's pacing like every datagram; the connection is
  // gone before the repeats, which send the same bytes.
  const bool firstAllowed = connection->BuildDisconnectNotice(reason, &first);
  // When pacing refuses, the notice is encoded directly and kept for the timed copies; nothing is
  // sent at this moment.
  farewell.bytes = firstAllowed ? std::move(first) : EncodeDisconnectNotice(reason);
  if (firstAllowed) socket_->SendTo(farewell.bytes.data(), farewell.bytes.size(), farewell.peer);
  // The first copy is counted as used here, whether or not pacing let it out.
  farewell.copiesLeft = kFarewellCopies - 1;
  farewell.dueMs = NowMs() + kFarewellSpacingMs;
  {
    std::lock_guard<std::mutex> lock(farewellLock_);
    farewells_.push_back(std::move(farewell));
  }
  // The receive thread shortens its idle wait to the next copy.
  socket_->Wake();
}

// Sends the copies that are due and returns the milliseconds until the next one, or kNoFarewell
// when none is left. Main and receive thread both call it; the lock keeps them from sending the
// same copy twice.
uint32_t CUDPDriver::ServeFarewells() {
  std::lock_guard<std::mutex> lock(farewellLock_);
  if (farewells_.empty()) return kNoFarewell;
  const uint32_t now = NowMs();
  uint32_t next = kNoFarewell;
  for (Farewell& farewell : farewells_) {
    if (Due(now, farewell.dueMs)) {
      socket_->SendTo(farewell.bytes.data(), farewell.bytes.size(), farewell.peer);
      --farewell.copiesLeft;
      // Counted from now, not from the missed time, so a late call sends one copy instead of a
      // burst to catch up.
      farewell.dueMs = now + kFarewellSpacingMs;
    }
    // Finished farewells are left out, or they would shorten the receive thread's sleep for
    // nothing.
    if (farewell.copiesLeft > 0) next = std::min(next, Due(now, farewell.dueMs) ? 0u : farewell.dueMs - now);
  }
  farewells_.erase(std::remove_if(farewells_.begin(), farewells_.end(),
                                  [](const Farewell& f) { return f.copiesLeft == 0; }),
                   farewells_.end());
  return next;
}

void CUDPDriver::FlushFarewells() {
  std::lock_guard<std::mutex> lock(farewellLock_);
  // The socket is about to close: the copies still owed go out now rather than never.
  if (socket_ != nullptr) {
    for (const Farewell& farewell : farewells_) {
      // Spacing is given up here: with 2 copies left, both go out back to back.
      for (uint32_t i = 0; i < farewell.copiesLeft; ++i) {
        socket_->SendTo(farewell.bytes.data(), farewell.bytes.size(), farewell.peer);
      }
    }
  }
  farewells_.clear();
}

// ---------------------------------------------------------------------------------------------

CUDPDriver::Record* CUDPDriver::FindByPeer(const Ipv4Endpoint& peer) {
  for (auto& record : connections_) {
    // Connections being closed are skipped, so a request from the same peer counts as a new one.
    if (!record->unlinking && record->connection->GetPeer() == peer) return record.get();
  }
  return nullptr;
}

CUDPDriver::Record* CUDPDriver::FindByConnection(const CNetDriverConnection* connection) {
  for (auto& record : connections_) {
    // Compares addresses without looking inside the pointer. Records being closed are found too,
    // so callers check the unlinking mark themselves.
    if (record->connection.get() == connection) return record.get();
  }
  return nullptr;
}

uint32_t CUDPDriver::NowMs() const { return environment_->clock->NowMs(); }

ReliableLimits CUDPDriver::GetConnectionLimits() const {
  // Returns a copy made under the lock, which callers must not already hold.
  std::lock_guard<std::mutex> lock(settingsLock_);
  return limits_.connection;
}

Guid CUDPDriver::GetProtocol() const {
  std::lock_guard<std::mutex> lock(settingsLock_);
  // The settings are turned into the identifier at each call, so a change through
  // SetDriverSettings applies from the next request on.
  return ProtocolFromSettings(settings_);
}

}  // namespace qv
