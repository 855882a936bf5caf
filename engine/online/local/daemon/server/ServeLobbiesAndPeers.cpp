// The daemon's handlers of the lobby calls (matchmaking, search, chat) and the peer-to-peer calls.
// The sender of a packet is the connection's user: the client made for it stamps it, never the
// packet's bytes.
#include <string>

#include "engine/online/local/daemon/server/DaemonCalls.h"

namespace qv::daemon_calls {

namespace {

// Answers lobby and peer-to-peer messages through the client's PlatformMatchmaking and
// PlatformNetworking. ServeLobbiesAndPeers offers a message to ServeLobbies first and to
// ServePeers only on kNotMine; since a switch without a matching case reads nothing, the second
// handler starts at the first argument. A matching case reads its arguments in wire order, then
// gives Serve a lambda that makes the call and writes the reply. No state is kept here between
// messages, so whatever one call builds up for a later one lives behind the client's interfaces.
Served ServeLobbies(PlatformMatchmaking* mm, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using M = DaemonMessage;
  using Mm = PlatformMatchmaking;
  switch (type) {
    case M::kCreateLobby: {
      const auto lobbyType = static_cast<LobbyType>(in.GetU32());
      const uint32_t max = in.GetU32();
      return Serve(mm, in, out, [&](Mm& m) { out.PutU64(m.CreateLobby(lobbyType, max)); });
    }
    case M::kJoinLobby: {
      const OnlineId lobby = in.GetId();
      return Serve(mm, in, out, [&](Mm& m) { out.PutU64(m.JoinLobby(lobby)); });
    }
    case M::kLeaveLobby: {
      const OnlineId lobby = in.GetId();
      return Serve(mm, in, out, [&](Mm& m) { m.LeaveLobby(lobby); });
    }
    case M::kSetLobbyData: {
      const OnlineId lobby = in.GetId();
      const std::string key = in.GetText();
      const std::string value = in.GetText();
      return Serve(mm, in, out, [&](Mm& m) { out.PutBool(m.SetLobbyData(lobby, key.c_str(), value.c_str())); });
    }
    case M::kGetLobbyData: {
      const OnlineId lobby = in.GetId();
      const std::string key = in.GetText();
      // Comes last in the message, after the lobby and the key. What the call writes into this
      // buffer goes back as text after the bool, whether or not the call succeeded.
      std::vector<char> value = Buffer(in.GetU32());
      return Serve(mm, in, out, [&](Mm& m) {
        out.PutBool(m.GetLobbyData(lobby, key.c_str(), value.data(), Capacity(value)));
        PutBufferText(out, value);
      });
    }
    case M::kGetLobbyDataCount: {
      const OnlineId lobby = in.GetId();
      return Serve(mm, in, out, [&](Mm& m) { out.PutU32(m.GetLobbyDataCount(lobby)); });
    }
    case M::kGetLobbyDataByIndex: {
      const OnlineId lobby = in.GetId();
      const uint32_t index = in.GetU32();
      // Two capacities arrive back to back, the key's and then the value's. Swapping these lines
      // would compile and give each buffer the other's size.
      std::vector<char> key = Buffer(in.GetU32());
      std::vector<char> value = Buffer(in.GetU32());
      return Serve(mm, in, out, [&](Mm& m) {
        out.PutBool(m.GetLobbyDataByIndex(lobby, index, key.data(), Capacity(key), value.data(), Capacity(value)));
        PutBufferText(out, key);
        PutBufferText(out, value);
      });
    }
    case M::kSetLobbyGameServer: {
      const OnlineId lobby = in.GetId();
      const uint32_t ip = in.GetU32();
      const uint16_t port = in.GetU16();
      const OnlineId server = in.GetId();
      return Serve(mm, in, out, [&](Mm& m) { m.SetLobbyGameServer(lobby, ip, port, server); });
    }
    case M::kGetLobbyGameServer: {
      const OnlineId lobby = in.GetId();
      return Serve(mm, in, out, [&](Mm& m) {
        // Zeroed because the reply includes them even if the call returns false and leaves them
        // alone; otherwise indeterminate values would go out.
        uint32_t ip = 0;
        uint16_t port = 0;
        OnlineId server;
        out.PutBool(m.GetLobbyGameServer(lobby, &ip, &port, &server));
        out.PutU32(ip);
        out.PutU16(port);
        out.PutId(server);
      });
    }
    case M::kSetLobbyMemberLimit: {
      const OnlineId lobby = in.GetId();
      const uint32_t limit = in.GetU32();
      return Serve(mm, in, out, [&](Mm& m) { out.PutBool(m.SetLobbyMemberLimit(lobby, limit)); });
    }
    case M::kGetLobbyMemberLimit: {
      const OnlineId lobby = in.GetId();
      return Serve(mm, in, out, [&](Mm& m) { out.PutU32(m.GetLobbyMemberLimit(lobby)); });
    }
    case M::kGetNumLobbyMembers: {
      const OnlineId lobby = in.GetId();
      return Serve(mm, in, out, [&](Mm& m) { out.PutU32(m.GetNumLobbyMembers(lobby)); });
    }
    case M::kGetLobbyMemberByIndex: {
      const OnlineId lobby = in.GetId();
      const uint32_t index = in.GetU32();
      return Serve(mm, in, out, [&](Mm& m) { out.PutId(m.GetLobbyMemberByIndex(lobby, index)); });
    }
    case M::kRequestLobbyList:
      // The request takes no arguments: the filters arrive earlier as messages of their own, and
      // the matchmaking object has to remember them until this call.
      return Serve(mm, in, out, [&](Mm& m) { out.PutU64(m.RequestLobbyList()); });
    case M::kAddLobbyNumericalFilter: {
      const std::string key = in.GetText();
      const int32_t value = in.GetI32();
      // Read as a signed I32, while the lobby type and the P2P send type are read as U32. The
      // sender has to match each one.
      const auto comparison = static_cast<LobbyComparison>(in.GetI32());
      return Serve(mm, in, out, [&](Mm& m) { m.AddRequestLobbyListNumericalFilter(key.c_str(), value, comparison); });
    }
    case M::kAddLobbyStringFilter: {
      const std::string key = in.GetText();
      const std::string value = in.GetText();
      const auto comparison = static_cast<LobbyComparison>(in.GetI32());
      return Serve(mm, in, out,
                   [&](Mm& m) { m.AddRequestLobbyListStringFilter(key.c_str(), value.c_str(), comparison); });
    }
    case M::kAddLobbyNearValueFilter: {
      const std::string key = in.GetText();
      const int32_t value = in.GetI32();
      return Serve(mm, in, out, [&](Mm& m) { m.AddRequestLobbyListNearValueFilter(key.c_str(), value); });
    }
    case M::kAddLobbyResultCountFilter: {
      const uint32_t count = in.GetU32();
      return Serve(mm, in, out, [&](Mm& m) { m.AddRequestLobbyListResultCountFilter(count); });
    }
    case M::kGetLobbyByIndex: {
      const uint32_t index = in.GetU32();
      return Serve(mm, in, out, [&](Mm& m) { out.PutId(m.GetLobbyByIndex(index)); });
    }
    case M::kRequestLobbyData: {
      const OnlineId lobby = in.GetId();
      return Serve(mm, in, out, [&](Mm& m) { out.PutBool(m.RequestLobbyData(lobby)); });
    }
    case M::kSendLobbyChatMsg: {
      const OnlineId lobby = in.GetId();
      // Takes kMaxBufferRequest as the limit for the payload. The length passed on below is the
      // size of the vector, so it describes the bytes really held.
      const std::vector<uint8_t> data = in.GetBytes(kMaxBufferRequest);
      return Serve(mm, in, out,
                   [&](Mm& m) { out.PutBool(m.SendLobbyChatMsg(lobby, data.data(), static_cast<uint32_t>(data.size()))); });
    }
    case M::kGetLobbyChatEntry: {
      const OnlineId lobby = in.GetId();
      const uint32_t index = in.GetU32();
      std::vector<char> data = Buffer(in.GetU32());
      return Serve(mm, in, out, [&](Mm& m) {
        OnlineId sender;
        // Given a value up front because it is sent back even when the call finds no entry and
        // does not set it.
        ChatEntryType entryType = ChatEntryType::kInvalid;
        const uint32_t copied = m.GetLobbyChatEntry(lobby, index, &sender, data.data(), Capacity(data), &entryType);
        out.PutU32(copied);
        out.PutId(sender);
        out.PutU8(static_cast<uint8_t>(entryType));
        // The count above is sent as the call reported it, but the bytes are clipped to the buffer
        // so that the read stays within it. With a capacity of 100, a count of 40 sends 40 bytes
        // and a count of 150 sends 100.
        out.PutBytes(data.data(), std::min(copied, Capacity(data)));
      });
    }
    default:
      return Served::kNotMine;
  }
}

// Works like ServeLobbies, on the networking interface. The two sets of cases must stay disjoint:
// a type handled in both would never get here, as ServeLobbies is asked first.
Served ServePeers(PlatformNetworking* net, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using M = DaemonMessage;
  using Net = PlatformNetworking;
  switch (type) {
    case M::kSendP2PPacket: {
      const OnlineId peer = in.GetId();
      const std::vector<uint8_t> data = in.GetBytes(kMaxBufferRequest);
      // The send type and the channel follow the variable-length payload, so they can be found
      // only after the payload has been read in full.
      const auto sendType = static_cast<P2PSendType>(in.GetU32());
      const int32_t channel = in.GetI32();
      return Serve(net, in, out, [&](Net& n) {
        out.PutBool(n.SendP2PPacket(peer, data.data(), static_cast<uint32_t>(data.size()), sendType, channel));
      });
    }
    case M::kReadP2PPacket: {
      std::vector<char> packet = Buffer(in.GetU32());
      const int32_t channel = in.GetI32();
      return Serve(net, in, out, [&](Net& n) {
        // Starts at zero so that a failed read reports size 0 unless the call sets it.
        uint32_t size = 0;
        OnlineId sender;
        const bool ok = n.ReadP2PPacket(packet.data(), Capacity(packet), &size, &sender, channel);
        out.PutBool(ok);
        out.PutU32(size);
        out.PutId(sender);
        // Unlike a chat entry, a packet is sent whole or not at all. With a capacity of 512, a
        // successful read of 300 sends 300 bytes; a size of 800 is still reported above, but no
        // bytes go with it. A failed read sends none either.
        out.PutBytes(packet.data(), ok && size <= Capacity(packet) ? size : 0);
      });
    }
    case M::kAcceptP2PSessionWithUser: {
      const OnlineId peer = in.GetId();
      return Serve(net, in, out, [&](Net& n) { out.PutBool(n.AcceptP2PSessionWithUser(peer)); });
    }
    case M::kGetP2PSessionState: {
      const OnlineId peer = in.GetId();
      return Serve(net, in, out, [&](Net& n) {
        P2PSessionState state;
        // The state's fields are put after the result in both outcomes, which keeps the reply's
        // length the same.
        out.PutBool(n.GetP2PSessionState(peer, &state));
        out.PutBool(state.active);
        out.PutBool(state.connecting);
        out.PutU8(state.error);
      });
    }
    case M::kCloseP2PChannelWithUser: {
      const OnlineId peer = in.GetId();
      const int32_t channel = in.GetI32();
      return Serve(net, in, out, [&](Net& n) { out.PutBool(n.CloseP2PChannelWithUser(peer, channel)); });
    }
    case M::kGetOversizePacketsDropped:
      return Serve(net, in, out, [&](Net& n) { out.PutU64(n.GetOversizePacketsDropped()); });
    default:
      return Served::kNotMine;
  }
}

}  // namespace

Served ServeLobbiesAndPeers(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  const Served served = ServeLobbies(client.Matchmaking(), type, in, out);
  // Any other outcome means that ServeLobbies claimed the message and may have read from it or
  // written to the reply, so ServePeers must not see it.
  if (served != Served::kNotMine) return served;
  return ServePeers(client.Networking(), type, in, out);
}

}  // namespace qv::daemon_calls
