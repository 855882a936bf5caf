// UniverseUsers: the universe's users: ids, persona name and state, rich presence, game played,
// the friends graph, restriction bits, anti-cheat ban, logged-on and behind-NAT flags, avatars,
// the overlay recorder and the notifications these raise.
//
// Contract
// - Ids are individual accounts: universe 1, type 1, instance 1 and an account number given in
//   order from 1. A wanted id is taken only when allowed (test mode), valid, individual and free.
// - Texts are UTF-8 and kept bounded (persona names kMaxPersonaBytes, rich-presence keys below
//   kMaxPresenceKeyBytes, values below kMaxPresenceValueBytes), cut at a sequence boundary.
// - Persona changes raise PersonaStateChanged (304) for the user and for everyone holding a
//   relationship with the user, with the kPersonaChange* flags below.
// - Relationships are directed: SetRelationship(a, b, r) is what `a` holds of `b`. Befriend sets
//   kFriend both ways.
// - Each user has one avatar: a deterministic 64x64 RGBA image (AvatarPixel) whose image handle is
//   never 0.
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/platform/PlatformFriends.h"

namespace qv {

// Flags of PersonaStateChanged::changeFlags as this universe raises them.
enum PersonaChangeFlags : uint32_t {
  kPersonaChangeName = 0x0001,
  kPersonaChangeState = 0x0002,
  kPersonaChangeComeOnline = 0x0004,
  kPersonaChangeGoneOffline = 0x0008,
  kPersonaChangeGamePlayed = 0x0010,
  kPersonaChangeRelationship = 0x0100,
  kPersonaChangeRichPresence = 0x0800,
};

inline constexpr uint32_t kAvatarSide = 64;
inline constexpr uint32_t kAvatarBytes = kAvatarSide * kAvatarSide * 4;

// One overlay call of a client, as recorded for tests.
struct OverlayCall {
  OnlineId user;       // who opened it
  std::string dialog;  // empty for the store
  OnlineId target;     // ActivateGameOverlayToUser
  uint32_t appId = 0;  // ActivateGameOverlayToStore
  uint32_t flag = 0;
};

struct UniverseUser {
  OnlineId id;
  std::string personaName;
  PersonaState state = PersonaState::kOnline;
  std::map<std::string, std::string> richPresence;
  bool playing = false;
  FriendGameInfo game;
  std::map<uint64_t, FriendRelationship> relationships;  // what this user holds of others
  uint32_t restrictions = 0;                             // PlatformUserRestriction bits
  bool antiCheatBanned = false;
  bool loggedOn = true;
  bool behindNat = false;
  int32_t avatarImage = 0;
  std::vector<uint64_t> playedWith;
  std::map<uint64_t, bool> speaking;
};

class UniverseUsers {
 public:
  static constexpr size_t kMaxPersonaBytes = 255;
  static constexpr size_t kMaxPresenceKeyBytes = 64;
  static constexpr size_t kMaxPresenceValueBytes = 256;

  explicit UniverseUsers(UniverseContext& context) : context_(context) {}

  // A new user; an invalid id when `wanted` cannot be taken.
  OnlineId CreateUser(const std::string& personaName, OnlineId wanted, bool allowWanted);
  bool Exists(OnlineId user) const { return users_.count(user.ToU64()) != 0; }
  // Null for a user nobody created.
  UniverseUser* Find(OnlineId user);

  void SetPersonaName(OnlineId user, const std::string& name);
  void SetPersonaState(OnlineId user, PersonaState state);
  // An empty or null value removes the key. False for a bad key or a value too long.
  bool SetRichPresence(OnlineId user, const char* key, const char* value);
  // `game` null: not playing.
  void SetGamePlayed(OnlineId user, const FriendGameInfo* game);
  void SetRelationship(OnlineId user, OnlineId other, FriendRelationship relationship);
  void Befriend(OnlineId a, OnlineId b);
  FriendRelationship GetRelationship(OnlineId user, OnlineId other) const;
  // The others `user` holds a relationship matching `flags` with, in id order.
  std::vector<OnlineId> Friends(OnlineId user, FriendFlags flags) const;

  // Raises PersonaStateChanged with `flags` for `user` (to the user and to those who know it).
  void RaisePersonaChange(OnlineId user, uint32_t flags);
  // Raises ContentInstalled (1005) for `user`.
  void RaiseContentInstalled(OnlineId user, uint32_t appId);
  // Posts LobbyInvite (503) from `inviter` to `invitee`; false when the invitee is unknown.
  bool InviteToLobby(OnlineId inviter, OnlineId invitee, OnlineId lobby, uint64_t gameId);

  // The avatar of an image handle: false when unknown or `bytes` is not kAvatarBytes.
  bool GetImageRgba(int32_t image, uint8_t* pixels, uint32_t bytes) const;
  // The avatar pixel (x, y) of a user, channel 0-3: a fixed function of the account number.
  static uint8_t AvatarPixel(OnlineId user, uint32_t x, uint32_t y, uint32_t channel);

  void RecordOverlay(OverlayCall call) { overlayCalls_.push_back(std::move(call)); }
  const std::vector<OverlayCall>& OverlayCalls() const { return overlayCalls_; }
  void SetOverlayEnabled(bool enabled) { overlayEnabled_ = enabled; }
  bool IsOverlayEnabled() const { return overlayEnabled_; }

 private:
  UniverseContext& context_;
  std::map<uint64_t, UniverseUser> users_;
  std::map<int32_t, uint64_t> images_;  // image handle -> user
  uint32_t nextAccount_ = 1;
  int32_t nextImage_ = 1;
  std::vector<OverlayCall> overlayCalls_;
  bool overlayEnabled_ = true;
};

}  // namespace qv
