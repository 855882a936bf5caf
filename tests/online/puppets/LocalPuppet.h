// LocalPuppet: a user of a LocalUniverse signed in without an engine client, scripted by a test.
// It is made (a fresh user, or a wanted id in a test-mode universe) and signed in by its
// constructor and signed out by its destructor. Its setters change the universe as that user
// would, raising the same notifications; Items/Callbacks read what the universe posted to it.
// Other areas add their puppet operations as free functions or small classes taking a
// LocalPuppet& in their own files of this folder.
//
// Threads: any thread, one puppet at a time per thread (the universe is locked inside).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/platform/PlatformCallbacks.h"
#include "engine/online/platform/PlatformFriends.h"

namespace qv {

class LocalPuppet {
 public:
  LocalPuppet(LocalUniverse& universe, const std::string& personaName, OnlineId wanted = OnlineId{});
  ~LocalPuppet();
  LocalPuppet(const LocalPuppet&) = delete;
  LocalPuppet& operator=(const LocalPuppet&) = delete;

  OnlineId Id() const { return id_; }
  LocalUniverse& Universe() { return universe_; }

  void SetPersonaName(const std::string& name);
  void SetPersonaState(PersonaState state);
  bool SetRichPresence(const char* key, const char* value);
  // Null: plays nothing.
  void SetGamePlayed(const FriendGameInfo* game);
  // Both users become friends (relationship kFriend both ways).
  void Befriend(OnlineId other);
  // What this puppet holds of `other` (0 none, 3 friend, 6 ignored friend, ...).
  void SetRelationship(OnlineId other, FriendRelationship relationship);
  // What `holder` holds of this puppet.
  void SetRelationshipOf(OnlineId holder, FriendRelationship relationship);
  // Raises PersonaStateChanged for this puppet with any flags.
  void RaisePersonaChange(uint32_t flags);
  // Raises ContentInstalled (1005) for `user` (this puppet when invalid).
  void RaiseContentInstalled(uint32_t appId, OnlineId user = OnlineId{});
  // Changes the puppet's record directly (restrictions, flags, ...).
  void Edit(const std::function<void(UniverseUser&)>& change);

  // Everything posted to the puppet so far (taken from the universe on each call).
  const std::vector<UniverseItem>& Items();
  // The callbacks of type T posted so far, in order.
  template <typename T>
  std::vector<T> Callbacks() {
    std::vector<T> out;
    for (const UniverseItem& item : Items()) {
      if (item.kind != UniverseItem::Kind::kCallback || item.id != static_cast<uint32_t>(T::kId) ||
          item.payload.size() < sizeof(T))
        continue;
      T value;
      std::memcpy(&value, item.payload.data(), sizeof(T));
      out.push_back(value);
    }
    return out;
  }

 private:
  template <typename F>
  auto Users(F&& f) {
    return universe_.Locked([&](UniverseState& state, UniverseContext&) { return f(state.users); });
  }

  LocalUniverse& universe_;
  OnlineId id_;
  std::vector<UniverseItem> items_;
};

}  // namespace qv
