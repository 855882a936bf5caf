// DaemonSession: one connection's side of the daemon, without the socket. It takes the bytes the
// client sent, checks the hello, runs requests on the connection's own client and queues the
// answers and the user's items as frames to send.
//
// Contract
// - Receive takes bytes in any pieces. Frames are served only while the output holds less than
//   kOutputHighWater bytes; the rest wait in the session and are served as Consume drains the
//   output, so a client that sends many requests and reads slowly holds at most one answer
//   beyond the mark. The first frame must be kHello with the daemon's token
//   (compared in constant time) and the protocol version; else the session queues one kError and
//   closes (Closed). On success the universe gives the connection a new user (the wanted id only
//   in test mode), the factory makes the user's client, Init signs it in, and kWelcome is queued.
// - A request runs its call on that client and queues kAnswer. Bad input (a frame over the cap,
//   an unknown type, a body too short or too long, a second hello) closes the session: nothing of
//   it reaches the universe, and the other connections go on.
// - CollectItems moves the items waiting for the user into the output as kItem frames, but only
//   while the output holds less than kOutputHighWater bytes (the rest wait in the universe). A
//   rules or ping query's last item also ends the query in the daemon's client (its stand-in
//   response is forgotten), so a client asking again and again leaves nothing behind.
// - Output/Consume: the bytes to send and how many were sent. Shutting the session down (the
//   destructor) shuts its client down.
//
// Threads: one thread (the daemon's loop, or a fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/online/local/daemon/protocol/DaemonTokenFile.h"
#include "engine/online/local/daemon/protocol/DaemonWire.h"
#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

class ClientDispatch;

// The client of a connection's user, and the dispatch its server-browser calls register their
// stand-in responses with (null: none), so finished queries are forgotten there too.
struct DaemonClient {
  std::unique_ptr<OnlinePlatform> platform;
  ClientDispatch* dispatch = nullptr;
};

// Makes the client of a connection's user (the daemon's default: a LocalClient).
using DaemonClientFactory = std::function<DaemonClient(LocalUniverse&, OnlineId)>;

// A LocalClient of `user` over `universe`.
DaemonClientFactory LocalClientFactory();

inline constexpr size_t kOutputHighWater = 4u << 20;

class DaemonSession {
 public:
  // All borrowed and outliving the session.
  DaemonSession(LocalUniverse& universe, const DaemonToken& token, const DaemonClientFactory& factory);
  ~DaemonSession();
  DaemonSession(const DaemonSession&) = delete;
  DaemonSession& operator=(const DaemonSession&) = delete;

  void Receive(const uint8_t* data, size_t size);
  void CollectItems();

  bool Closed() const { return closed_; }
  // Why the session closed (empty while open).
  const std::string& CloseReason() const { return closeReason_; }
  OnlineId User() const { return user_; }

  const uint8_t* Output() const { return output_.data() + sent_; }
  size_t OutputSize() const { return output_.size() - sent_; }
  void Consume(size_t count);

 private:
  // Serves the frames received so far while the output has room.
  void ServeFrames();
  void HandleFrame(const std::vector<uint8_t>& body);
  void HandleHello(DaemonReader& reader);
  void Close(const std::string& reason, bool tellClient);
  void Queue(std::vector<uint8_t>& frame);

  LocalUniverse& universe_;
  const DaemonToken& token_;
  const DaemonClientFactory& factory_;
  DaemonFrameAssembler frames_;
  std::vector<uint8_t> body_;
  std::vector<uint8_t> output_;
  size_t sent_ = 0;
  std::unique_ptr<OnlinePlatform> client_;
  ClientDispatch* clientDispatch_ = nullptr;
  OnlineId user_;
  bool closed_ = false;
  std::string closeReason_;
  std::vector<UniverseItem> items_;
};

// Runs one request on `client`; writes the answer's fields after its sequence. False when the
// type is no call or its body is bad (the reader says why).
bool ServeDaemonCall(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out);

}  // namespace qv
