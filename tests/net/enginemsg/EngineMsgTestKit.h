// A client and a server net manager joined by paired loopback drivers, and sinks that record the
// decoded messages as text, so a test can send with one side's writers and check what the other
// side's dispatch handed on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/mgr/NetMgr.h"

namespace qv::test {

// Keeps no state. Tests get at the connections through the managers' lists and not through these
// callbacks.
class AcceptAll final : public INetConnectionListener {
 public:
  bool OnConnectionAdded(CNetDriverConnection*, bool) override { return true; }
  void OnConnectionRemoved(CNetDriverConnection*, uint32_t) override {}
};

struct LoopbackPair {
  NetMgr client{NetMgrRole::kClient};
  NetMgr server{NetMgrRole::kServer};
  AcceptAll clientListener;
  AcceptAll serverListener;

  // The listeners are set before the drivers are paired and updated, so a connection reported
  // during either step already has somewhere to go. Both managers are updated once, after which
  // each is expected to hold its end of the pair at index 0.
  LoopbackPair() {
    client.SetListener(&clientListener);
    server.SetListener(&serverListener);
    client.FindOrCreateDriver(kNetDriverLoopback)->Pair(server.FindOrCreateDriver(kNetDriverLoopback));
    client.Update();
    server.Update();
  }
  // Members are destroyed in reverse order, so the listeners go before the managers. Shutting both
  // managers down here lets any removal callback reach a listener that still exists.
  ~LoopbackPair() {
    client.Shutdown();
    server.Shutdown();
  }
  CNetDriverConnection* ClientConnection() const { return client.GetConnections().at(0); }
  CNetDriverConnection* ServerConnection() const { return server.GetConnections().at(0); }
  // Sends what the writer holds and passes on SendMessage's result, so a test can assert it before
  // dispatching on the other side.
  bool ClientSends(CMessageWriter& writer) {
    CMessageReader message(writer);
    return client.SendMessage(ClientConnection(), message, 0);
  }
  bool ServerSends(CMessageWriter& writer) {
    CMessageReader message(writer);
    return server.SendMessage(ServerConnection(), message, 0);
  }
};

// "length:first bits" of a payload or embedded message (up to 32 bits, read from a copy).
inline std::string Describe(const CMessageReader& bits) {
  CMessageReader copy(bits);
  // The rewind makes the text cover the whole message wherever the caller's reader stood. Code
  // that wants only the unread part has to cut it out first, as Rest does.
  copy.Seek(0);
  const uint32_t length = copy.GetLength();
  char text[48];
  // An empty message reads no bits and gives "0:0". Above 32 bits the length is still the true
  // one, but only the first 32 bits are printed.
  std::snprintf(text, sizeof text, "%u:%x", length, copy.ReadBits(length < 32 ? length : 32));
  return text;
}

// Each handler keeps the source, turns its arguments into one line and ends in Log, so `calls`
// holds the messages in the order they were dispatched.
class RecordingServerSink final : public IServerMessageSink {
 public:
  int32_t OnObjectMessage(const ServerMessageSource& source, CEngineObject* object,
                          const CMessageReader& message) override {
    lastSource = source;
    // Kept apart from the text, because tests compare the object by its address.
    lastObject = object;
    return Log("object " + Describe(message));
  }
  int32_t OnRateCode(const ServerMessageSource& source, uint16_t code) override {
    lastSource = source;
    return Log("rate " + std::to_string(code));
  }
  int32_t OnConsoleLine(const ServerMessageSource& source, const char* line) override {
    lastSource = source;
    return Log(std::string("console ") + line);
  }
  // One handler serves two message kinds; the prefix keeps them apart, as in "player 3:5" and
  // "message 16:beef".
  int32_t OnClientMessage(const ServerMessageSource& source, bool withPlayer,
                          const CMessageReader& payload) override {
    lastSource = source;
    return Log(std::string(withPlayer ? "player " : "message ") + Describe(payload));
  }
  int32_t OnBundleReady(const ServerMessageSource& source, uint32_t nameHash, bool flag) override {
    lastSource = source;
    char text[48];
    std::snprintf(text, sizeof text, "bundle %x %d", nameHash, flag ? 1 : 0);
    return Log(text);
  }

  // Every handler returns `result`, so a test can set it to make the sink hand a value other than
  // 0 back to the dispatch.
  int32_t Log(std::string entry) {
    calls.push_back(std::move(entry));
    return result;
  }
  std::vector<std::string> calls;
  ServerMessageSource lastSource;
  CEngineObject* lastObject = nullptr;
  int32_t result = 0;
};

class RecordingClientSink final : public IClientMessageSink {
 public:
  int32_t OnNetVersion(uint32_t version, uint32_t serverRate) override {
    return Log("version " + std::to_string(version) + " " + std::to_string(serverRate));
  }
  int32_t OnServerSignal() override { return Log("signal"); }
  int32_t OnWorldInfo(const char* worldName, double gameTime) override {
    // snprintf cuts a text that does not fit, so a very long world name would lose its end and the
    // time after it.
    char text[320];
    std::snprintf(text, sizeof text, "world %s %.3f", worldName, gameTime);
    return Log(text);
  }
  // The reader arrives already advanced past what the dispatch consumed, so only its remainder is
  // recorded.
  int32_t OnReplication(CMessageReader& records) override {
    return Log("replication " + Describe(Rest(records)));
  }
  int32_t OnObjectUpdates(CMessageReader& records) override {
    return Log("updates " + Describe(Rest(records)));
  }
  int32_t OnServerTime(uint32_t ms) override { return Log("time " + std::to_string(ms)); }
  int32_t OnClientId(uint32_t playerIndex, uint8_t clientId, bool local) override {
    return Log("id " + std::to_string(playerIndex) + " " + std::to_string(clientId) +
               (local ? " local" : " remote"));
  }
  int32_t OnServerMessage(const CMessageReader& payload) override {
    return Log("message " + Describe(payload));
  }
  int32_t OnObjectMessage(CEngineObject* object, const CMessageReader& message) override {
    lastObject = object;
    return Log("object " + Describe(message));
  }

  // Makes a reader that begins at the current position, leaving `records` where it was. Without
  // it, the rewind in Describe would bring back bits that were already read.
  static CMessageReader Rest(const CMessageReader& records) {
    CMessageReader rest;
    rest.InitTail(records, records.GetPosition());
    return rest;
  }
  int32_t Log(std::string entry) {
    calls.push_back(std::move(entry));
    return result;
  }
  std::vector<std::string> calls;
  CEngineObject* lastObject = nullptr;
  int32_t result = 0;
};

// A reader over bits written by `fill`.
template <class Fill>
CMessageReader Bits(Fill fill) {
  CMessageWriter writer;
  fill(writer);
  return CMessageReader(writer);
}

}  // namespace qv::test
