// A scripted user of a local universe.
#include "tests/online/puppets/LocalPuppet.h"

#include <stdexcept>

namespace qv {

// Creates the user first and signs it in only if the universe gave a valid id. When the
// constructor throws, the destructor does not run, so a refused user is never signed out.
LocalPuppet::LocalPuppet(LocalUniverse& universe, const std::string& personaName, OnlineId wanted)
    : universe_(universe), id_(universe.CreateUser(personaName, wanted)) {
  if (!id_.IsValid()) throw std::invalid_argument("LocalPuppet: the universe refused the user's id");
  universe_.SignIn(id_);
}

LocalPuppet::~LocalPuppet() { universe_.SignOut(id_); }

void LocalPuppet::SetPersonaName(const std::string& name) {
  // Users returns whatever the lambda returns. This setter has nothing to report, so the 0 is a
  // dummy that is dropped, as in the setters below.
  Users([&](UniverseUsers& users) {
    users.SetPersonaName(id_, name);
    return 0;
  });
}

void LocalPuppet::SetPersonaState(PersonaState state) {
  Users([&](UniverseUsers& users) {
    users.SetPersonaState(id_, state);
    return 0;
  });
}

bool LocalPuppet::SetRichPresence(const char* key, const char* value) {
  return Users([&](UniverseUsers& users) { return users.SetRichPresence(id_, key, value); });
}

void LocalPuppet::SetGamePlayed(const FriendGameInfo* game) {
  Users([&](UniverseUsers& users) {
    users.SetGamePlayed(id_, game);
    return 0;
  });
}

void LocalPuppet::Befriend(OnlineId other) {
  Users([&](UniverseUsers& users) {
    users.Befriend(id_, other);
    return 0;
  });
}

void LocalPuppet::SetRelationship(OnlineId other, FriendRelationship relationship) {
  Users([&](UniverseUsers& users) {
    users.SetRelationship(id_, other, relationship);
    return 0;
  });
}

// The mirror of SetRelationship: the holder comes first, so its view of this puppet changes and
// not the puppet's view of the holder.
void LocalPuppet::SetRelationshipOf(OnlineId holder, FriendRelationship relationship) {
  Users([&](UniverseUsers& users) {
    users.SetRelationship(holder, id_, relationship);
    return 0;
  });
}

void LocalPuppet::RaisePersonaChange(uint32_t flags) {
  Users([&](UniverseUsers& users) {
    users.RaisePersonaChange(id_, flags);
    return 0;
  });
}

void LocalPuppet::RaiseContentInstalled(uint32_t appId, OnlineId user) {
  const OnlineId target = user.IsValid() ? user : id_;
  Users([&](UniverseUsers& users) {
    users.RaiseContentInstalled(target, appId);
    return 0;
  });
}

void LocalPuppet::Edit(const std::function<void(UniverseUser&)>& change) {
  Users([&](UniverseUsers& users) {
    // The change runs on the universe's own record while the universe is locked, so the reference
    // should not be kept afterwards. If no record is found, the change is silently skipped.
    if (UniverseUser* record = users.Find(id_)) change(*record);
    return 0;
  });
}

const std::vector<UniverseItem>& LocalPuppet::Items() {
  // The returned reference is to items_, which each later Items or Callbacks call updates, so copy
  // whatever must be compared across calls.
  universe_.TakeItems(id_, items_);
  return items_;
}

}  // namespace qv
