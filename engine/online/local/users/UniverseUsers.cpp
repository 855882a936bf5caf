// The universe's users and the notifications their changes raise.
#include "engine/online/local/users/UniverseUsers.h"

#include <cstring>

#include "engine/online/local/context/UniverseText.h"
#include "engine/online/platform/PlatformCallbacks.h"

namespace qv {

namespace {

// Keeps the user records and tells the users concerned when one changes. A setter finds the
// record, returns early if it is missing, stores the new value and then posts a notification
// through the context. Persona changes go through RaisePersonaChange, which reaches the user and
// everyone holding a relationship with them. Relationships are stored only with their holder, so
// finding those holders means walking all users. Avatars are not stored: an image handle leads to
// a user id, from which the pixels are computed.
constexpr uint32_t kIndividualHigh = (1u << 24) | (1u << 20) | 1u;

// Translates a held relationship into the one flag bit that selects it. The blocked and ignored
// kinds share kBlocked, so asking for kImmediate alone leaves them out.
bool Matches(FriendRelationship relationship, FriendFlags flags) {
  const auto bits = static_cast<uint32_t>(flags);
  switch (relationship) {
    case FriendRelationship::kFriend:
      return (bits & static_cast<uint32_t>(FriendFlags::kImmediate)) != 0;
    case FriendRelationship::kBlocked:
    case FriendRelationship::kIgnored:
    case FriendRelationship::kIgnoredFriend:
      return (bits & static_cast<uint32_t>(FriendFlags::kBlocked)) != 0;
    case FriendRelationship::kRequestRecipient:
      return (bits & static_cast<uint32_t>(FriendFlags::kFriendshipRequested)) != 0;
    // Relationships not named above are never listed, even with every flag bit set.
    default:
      return false;
  }
}

}  // namespace

OnlineId UniverseUsers::CreateUser(const std::string& personaName, OnlineId wanted, bool allowWanted) {
  OnlineId id;
  if (wanted.ToU64() != 0) {
    // A refused id returns before anything is stored, and no account number is used up.
    if (!allowWanted || !wanted.IsValid() || wanted.GetAccountType() != 1 || Exists(wanted))
      return OnlineId{};
    id = wanted;
  } else {
    // Skips ids already taken as wanted ones: if account 1 was claimed that way, the first fresh
    // user gets account 2.
    do {
      id = OnlineId{nextAccount_++, kIndividualHigh};
    } while (Exists(id));
  }
  UniverseUser& user = users_[id.ToU64()];
  user.id = id;
  user.personaName = BoundedUtf8(personaName.c_str(), kMaxPersonaBytes);
  user.avatarImage = nextImage_++;
  // Lets GetImageRgba get from the handle back to the user.
  images_[user.avatarImage] = id.ToU64();
  return id;
}

// Map nodes do not move, so the pointer stays good when more users are added.
UniverseUser* UniverseUsers::Find(OnlineId user) {
  auto found = users_.find(user.ToU64());
  return found == users_.end() ? nullptr : &found->second;
}

void UniverseUsers::SetPersonaName(OnlineId user, const std::string& name) {
  UniverseUser* record = Find(user);
  if (record == nullptr) return;
  std::string bounded = BoundedUtf8(name.c_str(), kMaxPersonaBytes);
  // Compared after cutting, so a long name that shortens to the current one raises nothing.
  if (bounded == record->personaName) return;
  record->personaName = std::move(bounded);
  RaisePersonaChange(user, kPersonaChangeName);
}

void UniverseUsers::SetPersonaState(OnlineId user, PersonaState state) {
  UniverseUser* record = Find(user);
  if (record == nullptr || record->state == state) return;
  // Going from offline to online gives 0x0002 | 0x0004 = 0x0006, and going offline gives 0x000A.
  // Equal states returned above, so both extra flags cannot be set together.
  uint32_t flags = kPersonaChangeState;
  if (record->state == PersonaState::kOffline) flags |= kPersonaChangeComeOnline;
  if (state == PersonaState::kOffline) flags |= kPersonaChangeGoneOffline;
  record->state = state;
  RaisePersonaChange(user, flags);
}

bool UniverseUsers::SetRichPresence(OnlineId user, const char* key, const char* value) {
  UniverseUser* record = Find(user);
  if (record == nullptr || key == nullptr) return false;
  // strnlen stops at the limit, so a result of 64 means no terminator was found in range. The
  // longest key accepted is therefore 63 bytes, and by the same test the longest value is 255.
  const size_t keyBytes = strnlen(key, kMaxPresenceKeyBytes);
  if (keyBytes == 0 || keyBytes >= kMaxPresenceKeyBytes) return false;
  const size_t valueBytes = value == nullptr ? 0 : strnlen(value, kMaxPresenceValueBytes);
  if (valueBytes >= kMaxPresenceValueBytes) return false;
  const std::string name(key, keyBytes);
  if (valueBytes == 0) {
    // Removing a key that is not there succeeds without a notification.
    if (record->richPresence.erase(name) == 0) return true;
  } else {
    std::string& slot = record->richPresence[name];
    // A new key starts with an empty slot, which cannot equal the non-empty value here, so only a
    // true repeat returns early.
    if (slot == std::string_view(value, valueBytes)) return true;
    slot.assign(value, valueBytes);
  }
  RaisePersonaChange(user, kPersonaChangeRichPresence);
  return true;
}

void UniverseUsers::SetGamePlayed(OnlineId user, const FriendGameInfo* game) {
  UniverseUser* record = Find(user);
  if (record == nullptr) return;
  record->playing = game != nullptr;
  // Stopping play resets the stored game, so no old details remain. Unlike the name and state
  // setters, this one notifies even when nothing changed.
  record->game = game != nullptr ? *game : FriendGameInfo{};
  RaisePersonaChange(user, kPersonaChangeGamePlayed);
}

void UniverseUsers::SetRelationship(OnlineId user, OnlineId other, FriendRelationship relationship) {
  UniverseUser* record = Find(user);
  // Unknown users and a relationship with oneself are ignored without an error.
  if (record == nullptr || !Exists(other) || user.Equals(other)) return;
  if (relationship == FriendRelationship::kNone)
    record->relationships.erase(other.ToU64());
  else
    record->relationships[other.ToU64()] = relationship;
  // The holder learns that its view of `other` changed.
  context_.Post(user, UniverseItem::Callback(PersonaStateChanged{other, kPersonaChangeRelationship}));
}

// Either both directions are stored or neither is, since each call needs both users to exist and
// to differ.
void UniverseUsers::Befriend(OnlineId a, OnlineId b) {
  SetRelationship(a, b, FriendRelationship::kFriend);
  SetRelationship(b, a, FriendRelationship::kFriend);
}

FriendRelationship UniverseUsers::GetRelationship(OnlineId user, OnlineId other) const {
  auto found = users_.find(user.ToU64());
  if (found == users_.end()) return FriendRelationship::kNone;
  auto rel = found->second.relationships.find(other.ToU64());
  return rel == found->second.relationships.end() ? FriendRelationship::kNone : rel->second;
}

std::vector<OnlineId> UniverseUsers::Friends(OnlineId user, FriendFlags flags) const {
  std::vector<OnlineId> out;
  auto found = users_.find(user.ToU64());
  if (found == users_.end()) return out;
  for (const auto& [other, relationship] : found->second.relationships)
    if (Matches(relationship, flags)) out.push_back(OnlineId::FromU64(other));
  return out;
}

void UniverseUsers::RaisePersonaChange(OnlineId user, uint32_t flags) {
  // The walk below counts a relationship of any kind, blocked included. Nobody holds one with
  // themselves, so the user gets the item once.
  if (!Exists(user)) return;
  const UniverseItem item = UniverseItem::Callback(PersonaStateChanged{user, flags});
  context_.Post(user, item);
  for (const auto& [id, other] : users_)
    if (other.relationships.count(user.ToU64()) != 0) context_.Post(other.id, item);
}

void UniverseUsers::RaiseContentInstalled(OnlineId user, uint32_t appId) {
  // Existence is not checked here; Post drops the item when the user has no mailbox.
  context_.Post(user, UniverseItem::Callback(ContentInstalled{appId}));
}

bool UniverseUsers::InviteToLobby(OnlineId inviter, OnlineId invitee, OnlineId lobby, uint64_t gameId) {
  if (!Exists(invitee) || !Exists(inviter)) return false;
  context_.Post(invitee, UniverseItem::Callback(LobbyInvite{inviter, lobby, gameId}));
  // True means both users exist, not that the invite arrived: Post drops it if the invitee is
  // signed out or their mailbox is full.
  return true;
}

uint8_t UniverseUsers::AvatarPixel(OnlineId user, uint32_t x, uint32_t y, uint32_t channel) {
  if (channel == 3) return 255;
  // A 4x4 checker of two colours drawn from the account number.
  const uint32_t account = user.GetAccountNumber() * 2654435761u;
  // Blocks are 16 pixels wide: (0, 0) sums to 0 and is dark, (16, 0) sums to 1 and takes the
  // inverted colour.
  const bool dark = ((x / 16) + (y / 16)) % 2 == 0;
  const uint32_t colour = dark ? account : ~account;
  // Channel 0 is the lowest byte. For account 1 a dark pixel is 0xB1, 0x79, 0x37.
  return static_cast<uint8_t>(colour >> (8 * channel));
}

bool UniverseUsers::GetImageRgba(int32_t image, uint8_t* pixels, uint32_t bytes) const {
  auto found = images_.find(image);
  // The size must be exactly 64 * 64 * 4 = 16384 bytes; a larger buffer is refused too.
  if (found == images_.end() || pixels == nullptr || bytes != kAvatarBytes) return false;
  const OnlineId user = OnlineId::FromU64(found->second);
  for (uint32_t y = 0; y < kAvatarSide; ++y)
    for (uint32_t x = 0; x < kAvatarSide; ++x)
      for (uint32_t c = 0; c < 4; ++c) pixels[(y * kAvatarSide + x) * 4 + c] = AvatarPixel(user, x, y, c);
  return true;
}

}  // namespace qv
