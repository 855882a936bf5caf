// The daemon's handlers of the friends calls (persona, presence, friends, overlay).
#include <string>

#include "engine/online/local/daemon/server/DaemonCalls.h"

namespace qv::daemon_calls {

// Turns one friends message into one call on the client's PlatformFriends and puts the results
// into the reply. A case first reads its arguments from `in`, then hands Serve a lambda that makes
// the call and fills `out`. The order of the reads and of the puts is the wire format, so the
// other side has to write and read in the same order. The lambdas capture the locals of their case
// by reference, so they must not be kept beyond the return of Serve. A type without a case leaves
// both `in` and `out` untouched and gives kNotMine.
Served ServeFriends(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using M = DaemonMessage;
  PlatformFriends* friends = client.Friends();
  switch (type) {
    case M::kGetPersonaName: {
      // The message carries a capacity, not a text. The call is then told Capacity(name), the room
      // in the local buffer, rather than the number from the message, so the two cannot drift
      // apart.
      std::vector<char> name = Buffer(in.GetU32());
      return Serve(friends, in, out, [&](PlatformFriends& f) {
        out.PutBool(f.GetPersonaName(name.data(), Capacity(name)));
        PutBufferText(out, name);
      });
    }
    case M::kGetPersonaState:
      return Serve(friends, in, out, [&](PlatformFriends& f) { out.PutU32(static_cast<uint32_t>(f.GetPersonaState())); });
    case M::kGetFriendCount: {
      const auto flags = static_cast<FriendFlags>(in.GetU32());
      return Serve(friends, in, out, [&](PlatformFriends& f) { out.PutU32(f.GetFriendCount(flags)); });
    }
    case M::kGetFriendByIndex: {
      const uint32_t index = in.GetU32();
      // Named locals keep the index read before the flags; as two arguments of one call, C++ would
      // leave their order unspecified.
      const auto flags = static_cast<FriendFlags>(in.GetU32());
      return Serve(friends, in, out, [&](PlatformFriends& f) { out.PutId(f.GetFriendByIndex(index, flags)); });
    }
    case M::kGetFriendPersonaName: {
      const OnlineId user = in.GetId();
      std::vector<char> name = Buffer(in.GetU32());
      return Serve(friends, in, out, [&](PlatformFriends& f) {
        out.PutBool(f.GetFriendPersonaName(user, name.data(), Capacity(name)));
        PutBufferText(out, name);
      });
    }
    case M::kGetFriendPersonaState: {
      const OnlineId user = in.GetId();
      return Serve(friends, in, out,
                   [&](PlatformFriends& f) { out.PutU32(static_cast<uint32_t>(f.GetFriendPersonaState(user))); });
    }
    case M::kGetFriendGamePlayed: {
      const OnlineId user = in.GetId();
      return Serve(friends, in, out, [&](PlatformFriends& f) {
        FriendGameInfo game;
        // The fields follow the bool even when it is false, so the reply has one fixed layout and
        // the reader need not branch on the result.
        out.PutBool(f.GetFriendGamePlayed(user, &game));
        out.PutU64(game.gameId);
        out.PutU32(game.gameIp);
        out.PutU16(game.gamePort);
        out.PutU16(game.queryPort);
        out.PutId(game.lobby);
      });
    }
    case M::kGetFriendRichPresence: {
      const OnlineId user = in.GetId();
      // Held as a std::string in the case's scope, so that the pointer from c_str() stays valid
      // while the lambda runs.
      const std::string key = in.GetText();
      std::vector<char> value = Buffer(in.GetU32());
      return Serve(friends, in, out, [&](PlatformFriends& f) {
        out.PutBool(f.GetFriendRichPresence(user, key.c_str(), value.data(), Capacity(value)));
        PutBufferText(out, value);
      });
    }
    case M::kSetRichPresence: {
      const std::string key = in.GetText();
      const std::string value = in.GetText();
      return Serve(friends, in, out, [&](PlatformFriends& f) { out.PutBool(f.SetRichPresence(key.c_str(), value.c_str())); });
    }
    case M::kGetFriendRelationship: {
      const OnlineId user = in.GetId();
      return Serve(friends, in, out,
                   [&](PlatformFriends& f) { out.PutU32(static_cast<uint32_t>(f.GetFriendRelationship(user))); });
    }
    case M::kHasFriend: {
      const OnlineId user = in.GetId();
      const auto flags = static_cast<FriendFlags>(in.GetU32());
      return Serve(friends, in, out, [&](PlatformFriends& f) { out.PutBool(f.HasFriend(user, flags)); });
    }
    case M::kGetMediumFriendAvatar: {
      const OnlineId user = in.GetId();
      // Goes out signed, unlike the counts and states of the other cases, so the other side must
      // read it as an I32.
      return Serve(friends, in, out, [&](PlatformFriends& f) { out.PutI32(f.GetMediumFriendAvatar(user)); });
    }
    case M::kGetUserRestrictions:
      return Serve(friends, in, out, [&](PlatformFriends& f) { out.PutU32(f.GetUserRestrictions()); });
    case M::kSetInGameVoiceSpeaking: {
      const OnlineId user = in.GetId();
      const bool speaking = in.GetBool();
      // The call returns nothing, so the lambda puts nothing into the reply.
      return Serve(friends, in, out, [&](PlatformFriends& f) { f.SetInGameVoiceSpeaking(user, speaking); });
    }
    case M::kSetPlayedWith: {
      const OnlineId user = in.GetId();
      return Serve(friends, in, out, [&](PlatformFriends& f) { f.SetPlayedWith(user); });
    }
    case M::kInviteUserToLobby: {
      const OnlineId user = in.GetId();
      const OnlineId lobby = in.GetId();
      return Serve(friends, in, out, [&](PlatformFriends& f) { out.PutBool(f.InviteUserToLobby(user, lobby)); });
    }
    case M::kActivateGameOverlay: {
      const std::string dialog = in.GetText();
      return Serve(friends, in, out, [&](PlatformFriends& f) { f.ActivateGameOverlay(dialog.c_str()); });
    }
    case M::kActivateGameOverlayToUser: {
      const std::string dialog = in.GetText();
      const OnlineId user = in.GetId();
      return Serve(friends, in, out, [&](PlatformFriends& f) { f.ActivateGameOverlayToUser(dialog.c_str(), user); });
    }
    case M::kActivateGameOverlayToStore: {
      const uint32_t app = in.GetU32();
      const uint32_t flag = in.GetU32();
      return Serve(friends, in, out, [&](PlatformFriends& f) { f.ActivateGameOverlayToStore(app, flag); });
    }
    // Reached before any argument is read, so the caller can offer the same reader to another
    // handler.
    default:
      return Served::kNotMine;
  }
}

}  // namespace qv::daemon_calls
