// What a puppet (a scripted user signed in without an engine client, tests only) does with lobbies,
// lobby chat, join requests and peer-to-peer packets. Each call takes the universe's lock once and
// acts as the puppet's own user, so what the engine's client sees is what another engine would
// cause: the same results, notifications and stamped senders.
//
// Threads: any thread (the universe is locked inside).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/online/local/universe/LocalUniverse.h"

namespace qv::test {

// A packet a puppet read: its sender as the universe stamped it.
struct PuppetPacket {
  OnlineId sender;
  std::vector<uint8_t> bytes;
};

class PuppetNet {
 private:
  // Each runs `f` on one part with the universe's lock held.
  template <typename F>
  decltype(auto) Lobbies(F&& f) {
    return universe_.Locked([&](UniverseState& state, auto&) -> decltype(auto) { return f(state.lobbies); });
  }
  template <typename F>
  decltype(auto) P2P(F&& f) {
    return universe_.Locked([&](UniverseState& state, auto&) -> decltype(auto) { return f(state.p2p); });
  }

 public:
  // `universe` outlives this object; `user` is the puppet's id (signed in by its owner).
  PuppetNet(LocalUniverse& universe, OnlineId user) : universe_(universe), user_(user) {}

  OnlineId Id() const { return user_; }

  // ---- Lobbies ----

  // A lobby owned by the puppet with `data` set (none when the arguments are refused).
  OnlineId CreateLobby(LobbyType type, uint32_t memberLimit,
                       const std::map<std::string, std::string>& data = {}) {
    return Lobbies([&](UniverseLobbies& lobbies) {
      const OnlineId lobby = lobbies.Open(user_, type, memberLimit);
      for (const auto& [key, value] : data) lobbies.SetData(user_, lobby, key.c_str(), value.c_str());
      return lobby;
    });
  }
  // The enter response (kLobbyEnterSuccess when the puppet is in).
  uint32_t JoinLobby(OnlineId lobby) {
    return Lobbies([&](UniverseLobbies& lobbies) { return lobbies.Enter(user_, lobby); });
  }
  void LeaveLobby(OnlineId lobby) {
    Lobbies([&](UniverseLobbies& lobbies) { lobbies.Leave(user_, lobby); });
  }
  bool SetLobbyData(OnlineId lobby, const std::string& key, const std::string& value) {
    return Lobbies(
        [&](UniverseLobbies& lobbies) { return lobbies.SetData(user_, lobby, key.c_str(), value.c_str()); });
  }
  bool SetLobbyGameServer(OnlineId lobby, uint32_t ip, uint16_t port, OnlineId server) {
    return Lobbies(
        [&](UniverseLobbies& lobbies) { return lobbies.SetGameServer(user_, lobby, ip, port, server); });
  }
  bool SetLobbyMemberLimit(OnlineId lobby, uint32_t limit) {
    return Lobbies([&](UniverseLobbies& lobbies) { return lobbies.SetMemberLimit(user_, lobby, limit); });
  }
  bool SendLobbyChat(OnlineId lobby, const std::string& text) {
    return Lobbies([&](UniverseLobbies& lobbies) {
      return lobbies.SendChat(user_, lobby, text.data(), static_cast<uint32_t>(text.size()));
    });
  }
  // Lets `user` into the puppet's private or friends-only lobby.
  bool InviteToLobby(OnlineId lobby, OnlineId user) {
    return Lobbies([&](UniverseLobbies& lobbies) { return lobbies.Invite(user_, lobby, user); });
  }
  // `user` receives LobbyJoinRequested (333) with `lobby` and the puppet as the friend, and may
  // enter the lobby.
  bool RaiseJoinRequest(OnlineId user, OnlineId lobby) {
    return Lobbies([&](UniverseLobbies& lobbies) { return lobbies.RaiseJoinRequest(user_, lobby, user); });
  }

  // ---- Peer-to-peer ----

  bool SendPacket(OnlineId peer, const std::string& bytes, P2PSendType type = P2PSendType::kReliable,
                  int32_t channel = 0) {
    return P2P([&](UniverseP2P& p2p) {
      return p2p.Send(user_, peer, std::vector<uint8_t>(bytes.begin(), bytes.end()), type, channel);
    });
  }
  // The oldest readable packet of `channel`, whatever its size.
  std::optional<PuppetPacket> ReadPacket(int32_t channel = 0) {
    PuppetPacket packet;
    const bool got = P2P([&](UniverseP2P& p2p) {
      return p2p.Take(user_, channel, UINT32_MAX, &packet.sender, &packet.bytes);
    });
    if (!got) return std::nullopt;
    return packet;
  }
  bool AcceptSession(OnlineId peer) {
    return P2P([&](UniverseP2P& p2p) { return p2p.Accept(user_, peer); });
  }

 private:
  LocalUniverse& universe_;
  OnlineId user_;
};

}  // namespace qv::test
