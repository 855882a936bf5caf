// The game server a LocalClient runs: a server of the universe's servers part,
// started when the client calls InitGameServer and removed when the interface
// object goes (ShutdownGameServer).
#include <string>

#include "engine/online/local/context/UniverseText.h"
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {
namespace {

// Ties a server entry in the universe to the lifetime of this object: the constructor starts it
// and the destructor stops it. In between, the object holds just the entry's id and looks the
// server up again for its edits, under the universe's lock. Setters change the stored fields
// directly, while rules and auth sessions are handed to the servers part by id.
class LocalGameServer final : public PlatformGameServer {
 public:
  LocalGameServer(const LocalClientLink& link, const GameServerParams& params)
      : universe_(link.universe), user_(link.user) {
    const uint32_t appId = universe_.Config().appId;
    id_ = universe_.Locked(
        [&](UniverseState& state, auto&) { return state.servers.Start(user_, appId, params); });
  }
  ~LocalGameServer() override {
    // Takes the universe's lock, so the object must not be destroyed from code that already runs
    // inside Locked. LocalClient destroys it with its own mutex_ held.
    universe_.Locked([&](UniverseState& state, auto&) { state.servers.Stop(id_); });
  }

  void SetProduct(const char* product) override {
    Edit([&](UniverseServer& server) { server.product = Text(product); });
  }
  void SetGameDescription(const char* description) override {
    Edit([&](UniverseServer& server) { server.description = Text(description); });
  }
  void LogOnAnonymous() override {
    Edit([](UniverseServer& server) { server.loggedOn = true; });
  }
  void LogOff() override {
    Edit([](UniverseServer& server) { server.loggedOn = false; });
  }
  void SetModDir(const char* dir) override {
    Edit([&](UniverseServer& server) { server.modDir = Text(dir); });
  }
  void SetMaxPlayerCount(uint32_t count) override {
    Edit([&](UniverseServer& server) { server.maxPlayers = count; });
  }
  void SetBotPlayerCount(uint32_t count) override {
    Edit([&](UniverseServer& server) { server.botPlayers = count; });
  }
  void SetServerName(const char* name) override {
    Edit([&](UniverseServer& server) { server.name = Text(name); });
  }
  void SetPasswordProtected(bool protectedFlag) override {
    Edit([&](UniverseServer& server) { server.password = protectedFlag; });
  }
  void EnableHeartbeats(bool enable) override {
    Edit([&](UniverseServer& server) { server.heartbeats = enable; });
  }
  // Does not go through Edit: the id is passed on, and key and value reach SetRule as given,
  // without the bounding that Text applies.
  void SetKeyValue(const char* key, const char* value) override {
    universe_.Locked([&](UniverseState& state, auto&) { state.servers.SetRule(id_, key, value); });
  }
  uint32_t GetPublicIp() override {
    // Stays 0 when the server is no longer found, because Edit then skips the lambda.
    uint32_t ip = 0;
    Edit([&](UniverseServer& server) { ip = server.ip; });
    return ip;
  }
  OnlineId GetServerId() override { return id_; }

  BeginAuthResult BeginAuthSession(const void* ticket, uint32_t size, OnlineId user) override {
    // The ticket check and the start of the session share one hold of the lock, so no other locked
    // call can change the tickets or sessions between them. The verdict is passed on, and the
    // servers part gives the final result.
    return universe_.Locked([&](UniverseState& state, auto&) {
      const BeginAuthResult verdict = state.tickets.CheckAuthSessionTicket(ticket, size, user);
      return state.servers.BeginAuthSession(id_, user, verdict);
    });
  }
  void EndAuthSession(OnlineId user) override {
    universe_.Locked([&](UniverseState& state, auto&) { state.servers.EndAuthSession(id_, user); });
  }

 private:
  // Bounds caller text before it is stored; the setters for names and descriptions share this
  // limit.
  static std::string Text(const char* text) { return BoundedUtf8(text, kServerTextMaxBytes); }

  template <typename F>
  void Edit(F&& edit) {
    universe_.Locked([&](UniverseState& state, auto&) {
      // The pointer is used only inside the lock and is not kept. When the id is not found the
      // edit is silently dropped.
      if (UniverseServer* server = state.servers.Find(id_)) edit(*server);
    });
  }

  LocalUniverse& universe_;
  OnlineId user_;
  OnlineId id_;
};

}  // namespace

std::unique_ptr<PlatformGameServer> MakeLocalGameServerInterface(const LocalClientLink& link,
                                                                 const GameServerParams& params) {
  return std::make_unique<LocalGameServer>(link, params);
}

}  // namespace qv
