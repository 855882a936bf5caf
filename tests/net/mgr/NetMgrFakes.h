// A driver and a listener that record what the net manager does with them.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/message/Message.h"
#include "engine/net/mgr/NetMgr.h"

namespace qv::test {

// A connection whose quality figures a test sets.
class FakeConnection : public CNetDriverConnection {
 public:
  using CNetDriverConnection::CNetDriverConnection;
  // These getters return plain fields, so a test can change a figure at any time, out-of-range
  // values included.
  float GetRoundTripTime() override { return rtt; }
  float GetLossRatio() override { return loss; }
  uint32_t GetSendRate() override { return sendRate; }
  float rtt = 0.0f;
  float loss = 0.0f;
  uint32_t sendRate = 0;
};

// Kept outside the drivers, so the order of their destruction can still be read when they are
// gone.
struct DriverLog {
  std::vector<std::string> destroyed;
};

class FakeDriver : public CNetDriver {
 public:
  FakeDriver(uint32_t type, INetDriverOwner* owner, std::string name = "", DriverLog* log = nullptr)
      : CNetDriver(type, owner), name_(std::move(name)), log_(log) {}
  // Connections are closed from the newest to the oldest, and each close shortens the list, which
  // ends the loop. The owner is called for every one, so it must still be usable while its drivers
  // are being destroyed.
  ~FakeDriver() override {
    // Like a real driver: every connection is removed before it is destroyed.
    while (!connections_.empty()) CloseConnection(connections_.back().get(), kCloseReasonDriverClosing);
    if (log_ != nullptr) log_->destroyed.push_back(name_);
  }

  bool Init() override { return initResult; }
  void Shutdown() override {}
  void Update() override { ++updates; }
  void Pair(CNetDriver*) override {}
  int32_t Host(uint16_t, const char*, uint32_t) override { return 0; }
  int32_t Connect(const char*, ConnectProgressCallback, uint32_t, void*) override { return 0; }
  int32_t OpenClientSocket(uint16_t*) override { return 0; }
  void SetDriverSettings(const DriverSettings& settings) override { settingsSeen.push_back(settings); }
  // The owner is told while the connection still exists; the erase then destroys it. The pointer
  // kept in the record is good only for comparing afterwards and must not be followed.
  void CloseConnection(CNetDriverConnection* connection, uint32_t reason) override {
    closes.push_back({connection, reason});
    GetOwner()->RemoveConnection(connection, reason);
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const auto& owned) { return owned.get() == connection; });
    if (it != connections_.end()) connections_.erase(it);
  }
  // Keeps the length in bits and not the contents, and reports success every time.
  bool SendMessage(const CMessageReader& message, CNetDriverConnection* connection, bool reliable) override {
    sends.push_back({connection, reliable, message.GetLength()});
    return true;
  }
  // Hands out messages in the order they were put in. With an empty inbox both outputs stay as
  // they were.
  bool ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection) override {
    if (inbox.empty()) return false;
    *message = inbox.front().first;
    *connection = inbox.front().second;
    inbox.pop_front();
    return true;
  }

  // Makes a connection and offers it; a refused one is closed as a driver does.
  std::pair<FakeConnection*, AddConnectionResult> Offer(bool local = false) {
    // The driver owns the connection before offering it, so that a refusal can find and destroy it
    // through CloseConnection.
    connections_.push_back(std::make_unique<FakeConnection>(this));
    FakeConnection* connection = connections_.back().get();
    // Has to be set before the offer, during which the listener may be told whether the connection
    // is local.
    connection->SetLocal(local);
    const AddConnectionResult result = GetOwner()->AddConnection(connection);
    // This also calls RemoveConnection for a connection the owner has just turned down, so the
    // owner must accept a removal of something it does not list.
    if (result == AddConnectionResult::kRefused) CloseConnection(connection, kCloseReasonRefused);
    // A refused connection is already destroyed here, so null is returned in place of its pointer.
    return {result == AddConnectionResult::kRefused ? nullptr : connection, result};
  }
  size_t ConnectionCount() const { return connections_.size(); }

  struct Send {
    CNetDriverConnection* connection;
    bool reliable;
    uint32_t bits;
  };
  struct Close {
    CNetDriverConnection* connection;
    uint32_t reason;
  };
  // Read when Init is called, so a test that wants a failure sets it inside the factory.
  bool initResult = true;
  int updates = 0;
  std::vector<DriverSettings> settingsSeen;
  std::vector<Send> sends;
  std::vector<Close> closes;
  std::deque<std::pair<CMessageReader, CNetDriverConnection*>> inbox;

 private:
  std::string name_;
  // May be null, in which case the destruction is not recorded.
  DriverLog* log_;
  std::vector<std::unique_ptr<FakeConnection>> connections_;
};

class FakeListener : public INetConnectionListener {
 public:
  // The offer is recorded before the answer is given, so refused connections appear in the list as
  // well.
  bool OnConnectionAdded(CNetDriverConnection* connection, bool local) override {
    added.push_back({connection, local});
    return accept;
  }
  void OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) override {
    removed.push_back({connection, reason});
  }
  bool accept = true;
  std::vector<std::pair<CNetDriverConnection*, bool>> added;
  std::vector<std::pair<CNetDriverConnection*, uint32_t>> removed;
};

// An environment with no members: these tests never reach the system.
inline const NetEnvironment& NoEnvironment() {
  // One object serves the whole process, so the returned reference stays valid however long a
  // manager uses it.
  static const NetEnvironment environment;
  return environment;
}

// The message has exactly the given number of bits: MakeMessage(5, 12) has a length of 12.
inline CMessageReader MakeMessage(uint32_t value, uint32_t bits = 32) {
  CMessageWriter writer;
  writer.WriteBits(value, bits);
  return CMessageReader(writer);
}

}  // namespace qv::test
