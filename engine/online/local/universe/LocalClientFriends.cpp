// The local user's friends, persona, presence and overlay over the universe's users part.
#include "engine/online/local/context/UniverseText.h"
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

namespace {

// Runs `f` on the users part with the universe's lock held.
template <typename F>
auto Users(const LocalClientLink& link, F&& f) {
  // The plain auto return type yields a value, not a reference, so a caller does not end up
  // holding a reference into the users part after the lock is released.
  return link.universe.Locked([&](UniverseState& state, UniverseContext&) { return f(state.users); });
}

// Answers friend, persona and presence queries from the universe's user records, and writes the
// local user's own changes back to them. Calls go through Users, which holds the universe's lock
// for one lookup or change, so two calls in a row may see different states. Lookups by id work for
// any user the universe has a record of, friend or not, and an unknown id gives a neutral answer
// instead of an error. Overlay requests are only recorded.
class LocalFriends final : public PlatformFriends {
 public:
  explicit LocalFriends(const LocalClientLink& link) : link_(link) {}

  bool GetPersonaName(char* name, uint32_t capacity) override {
    return GetFriendPersonaName(link_.user, name, capacity);
  }
  PersonaState GetPersonaState() override { return GetFriendPersonaState(link_.user); }

  // Builds the filtered list just to count it. GetFriendByIndex builds it again, so an index is
  // meaningful only with the same flags and while the list is unchanged.
  uint32_t GetFriendCount(FriendFlags flags) override {
    return Users(link_, [&](UniverseUsers& users) {
      return static_cast<uint32_t>(users.Friends(link_.user, flags).size());
    });
  }
  OnlineId GetFriendByIndex(uint32_t index, FriendFlags flags) override {
    return Users(link_, [&](UniverseUsers& users) {
      const auto friends = users.Friends(link_.user, flags);
      // The list may have shrunk since it was counted: with a count of 3 and one friend removed
      // since, index 2 fails 2 < 2 and gives a default id.
      return index < friends.size() ? friends[index] : OnlineId{};
    });
  }
  bool GetFriendPersonaName(OnlineId user, char* name, uint32_t capacity) override {
    return Users(link_, [&](UniverseUsers& users) {
      const UniverseUser* record = users.Find(user);
      // The copy is made for an unknown user too, with empty text, so the caller's buffer is not
      // left with an older name.
      CopyText(record != nullptr ? record->personaName : std::string(), name, capacity);
      return record != nullptr;
    });
  }
  PersonaState GetFriendPersonaState(OnlineId user) override {
    return Users(link_, [&](UniverseUsers& users) {
      const UniverseUser* record = users.Find(user);
      return record != nullptr ? record->state : PersonaState::kOffline;
    });
  }
  bool GetFriendGamePlayed(OnlineId user, FriendGameInfo* game) override {
    return Users(link_, [&](UniverseUsers& users) {
      const UniverseUser* record = users.Find(user);
      // On false, game is left untouched. A null game is accepted and turns the call into a plain
      // test for whether the user is playing.
      if (record == nullptr || !record->playing) return false;
      if (game != nullptr) *game = record->game;
      return true;
    });
  }
  bool GetFriendRichPresence(OnlineId user, const char* key, char* value, uint32_t capacity) override {
    return Users(link_, [&](UniverseUsers& users) {
      const UniverseUser* record = users.Find(user);
      // The null key must be caught before the find below. Both failure paths still write empty
      // text to value, and an unset key returns false.
      if (record == nullptr || key == nullptr) {
        CopyText({}, value, capacity);
        return false;
      }
      auto found = record->richPresence.find(key);
      const bool set = found != record->richPresence.end();
      CopyText(set ? found->second : std::string(), value, capacity);
      return set;
    });
  }
  bool SetRichPresence(const char* key, const char* value) override {
    return Users(link_, [&](UniverseUsers& users) { return users.SetRichPresence(link_.user, key, value); });
  }
  FriendRelationship GetFriendRelationship(OnlineId user) override {
    // The order of arguments matters: the relationship is asked from the local user's side.
    return Users(link_, [&](UniverseUsers& users) { return users.GetRelationship(link_.user, user); });
  }
  bool HasFriend(OnlineId user, FriendFlags flags) override {
    return Users(link_, [&](UniverseUsers& users) {
      for (const OnlineId& other : users.Friends(link_.user, flags))
        if (other.Equals(user)) return true;
      return false;
    });
  }
  int32_t GetMediumFriendAvatar(OnlineId user) override {
    return Users(link_, [&](UniverseUsers& users) {
      const UniverseUser* record = users.Find(user);
      return record != nullptr ? record->avatarImage : 0;
    });
  }
  uint32_t GetUserRestrictions() override {
    return Users(link_, [&](UniverseUsers& users) {
      const UniverseUser* record = users.Find(link_.user);
      return record != nullptr ? record->restrictions : 0u;
    });
  }

  void SetInGameVoiceSpeaking(OnlineId user, bool speaking) override {
    Users(link_, [&](UniverseUsers& users) {
      // The flag is stored in the local user's record under the other user's 64-bit id, so a later
      // call for the same user replaces it.
      if (UniverseUser* record = users.Find(link_.user)) record->speaking[user.ToU64()] = speaking;
      return 0;
    });
  }
  void SetPlayedWith(OnlineId user) override {
    Users(link_, [&](UniverseUsers& users) {
      // Appends without looking for an earlier entry, so the same user can be listed more than
      // once.
      if (UniverseUser* record = users.Find(link_.user)) record->playedWith.push_back(user.ToU64());
      return 0;
    });
  }
  bool InviteUserToLobby(OnlineId user, OnlineId lobby) override {
    // The invitation is only carried: whether the lobby exists is the invitee's business.
    const uint64_t gameId = link_.universe.Config().appId;
    // Both parts are changed under one hold of the lock, so no other locked call can see the
    // invitation sent but the lobby not yet open to the invitee. A failed send leaves the lobby
    // alone.
    return link_.universe.Locked([&](UniverseState& state, auto&) {
      const bool sent = state.users.InviteToLobby(link_.user, user, lobby, gameId);
      // The invitation also lets the invitee into the inviter's private or friends-only lobby.
      if (sent) state.lobbies.Invite(link_.user, lobby, user);
      return sent;
    });
  }

  void ActivateGameOverlay(const char* dialog) override { Record(dialog, OnlineId{}, 0, 0); }
  void ActivateGameOverlayToUser(const char* dialog, OnlineId user) override { Record(dialog, user, 0, 0); }
  void ActivateGameOverlayToStore(uint32_t appId, uint32_t flag) override {
    Record(nullptr, OnlineId{}, appId, flag);
  }

 private:
  void Record(const char* dialog, OnlineId target, uint32_t appId, uint32_t flag) {
    // The record is built before the lock is taken and then moved in. The dialog name is bounded
    // to 64; a default target or a zero appId marks what the call did not supply.
    OverlayCall call{link_.user, BoundedUtf8(dialog, 64), target, appId, flag};
    Users(link_, [&](UniverseUsers& users) {
      users.RecordOverlay(std::move(call));
      return 0;
    });
  }

  LocalClientLink link_;
};

}  // namespace

std::unique_ptr<PlatformFriends> MakeLocalFriendsInterface(const LocalClientLink& link) {
  return std::make_unique<LocalFriends>(link);
}

}  // namespace qv
