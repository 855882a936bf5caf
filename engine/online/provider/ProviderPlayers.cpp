// The provider's operations on players and the local user: ids, names, sign-in state, account
// type, privileges, chat restriction, friends, overlay, log-on and NAT state. The rows of the
// friends part (lists, watched players, avatars, player info, presence) answer as without services.
#include <cstdio>
#include <cstring>

#include "engine/core/string/TextConvert.h"
#include "engine/online/events/OnlineEvents.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "engine/online/provider/ProviderPut.h"

namespace qv {

namespace {

using provider_detail::Put;

constexpr uint32_t kFriendsCategory = 7;

// Sign-in states.
constexpr uint32_t kSignedOut = 0;
constexpr uint32_t kSignedInOffline = 1;
constexpr uint32_t kSignedIn = 2;

// Chat restrictions: none, voice or group chat restricted, restricted otherwise (also: unknown).
constexpr uint32_t kChatUnrestricted = 0;
constexpr uint32_t kChatPartlyRestricted = 1;
constexpr uint32_t kChatRestrictedOther = 2;

// NAT states.
constexpr uint32_t kNatStateBehind = 2;
constexpr uint32_t kNatStateOpen = 3;

// Local account types.
constexpr uint32_t kAccountIndividual = 2;
constexpr uint32_t kAccountConsoleUser = 1;

// Player names in characters, without the terminator, and the narrow name's buffer in bytes.
constexpr uint32_t kNameCharacters = 30;
constexpr uint32_t kNarrowNameBytes = 40;

// Persona names arrive from other users and may be of any length; this holds more than 30
// characters of any UTF-8 text.
constexpr uint32_t kPersonaBytes = 4 * kNameCharacters + 8;

// A UTF-8 name as UTF-16, at most 30 characters, never splitting a surrogate pair.
void NameToWide(const char* narrow, char16_t* name) {
  Utf8ToUtf16(narrow, std::strlen(narrow), name, kNameCharacters + 1);
}

// The name event: owns its copy of the player and the name.
class PlayerNameEvent final : public OnlineEvent {
 public:
  PlayerNameEvent(IFriendsListener* target, uint8_t tag, const OnlinePlayerId& player, const char16_t* name)
      : OnlineEvent(kFriendsCategory, target), target_(target), tag_(tag), player_(player) {
    std::memcpy(name_, name, sizeof(name_));
    name_[kNameCharacters] = 0;
  }
  bool Fire() override {
    target_->OnPlayerName(tag_, player_, name_, true);
    return true;
  }

 private:
  IFriendsListener* target_;
  uint8_t tag_;
  OnlinePlayerId player_;
  char16_t name_[kNameCharacters + 1] = {};
};

}  // namespace

uint32_t CPlatformOnlineProvider::SignInState(CPlatformServices* services) {
  if (services == nullptr) return kSignedOut;
  bool loggedOn = false, offline = true;
  services->GetOnlineState(&loggedOn, &offline);
  return loggedOn && !offline ? kSignedIn : kSignedInOffline;
}

bool CPlatformOnlineProvider::ReadFriendName(CPlatformServices* services, const OnlinePlayerId* player,
                                             char16_t* name) {
  PlatformFriends* friends = services != nullptr ? services->Platform().Friends() : nullptr;
  if (friends == nullptr || player == nullptr || name == nullptr) return false;
  char narrow[kPersonaBytes] = {};
  friends->GetFriendPersonaName(player->GetStoredUser(), narrow, sizeof(narrow));
  narrow[sizeof(narrow) - 1] = '\0';
  NameToWide(narrow, name);
  return true;
}

bool CPlatformOnlineProvider::GetLocalPlayerId(uint8_t, OnlinePlayerId* player) {
  ServicesReader services(*this);
  PlatformUser* user = services ? services->Platform().User() : nullptr;
  if (user == nullptr || player == nullptr) return false;
  *player = OnlinePlayerId::ForPlatformUser(user->GetUserId());
  // Kind 1 only while signed in; the id is there either way.
  player->kind = SignInState(services.Get()) == kSignedIn ? OnlinePlayerId::kKindPlatform : 0;
  return true;
}

bool CPlatformOnlineProvider::GetPlayerName(uint32_t, const OnlinePlayerId* player, char16_t* name) {
  ServicesReader services(*this);
  return ReadFriendName(services.Get(), player, name);
}

bool CPlatformOnlineProvider::GetLocalPlayerName(uint8_t, char16_t* name) {
  ServicesReader services(*this);
  PlatformFriends* friends = services ? services->Platform().Friends() : nullptr;
  if (friends == nullptr || name == nullptr) return false;
  char narrow[kPersonaBytes] = {};
  friends->GetPersonaName(narrow, sizeof(narrow));
  narrow[sizeof(narrow) - 1] = '\0';
  NameToWide(narrow, name);
  return true;
}

bool CPlatformOnlineProvider::RequestPlayerName(uint8_t tag, const OnlinePlayerId* player,
                                                IFriendsListener* listener) {
  {
    ServicesReader services(*this);
    char16_t name[kNameCharacters + 1] = {};
    if (ReadFriendName(services.Get(), player, name) && listener != nullptr) {
      Sink().PostEvent(new PlayerNameEvent(listener, tag, *player, name));
    }
  }
  FinishCurrent();
  return false;
}

void CPlatformOnlineProvider::GetLocalAccountType(uint8_t, uint32_t* type) {
  ServicesReader services(*this);
  PlatformUser* user = services ? services->Platform().User() : nullptr;
  if (user == nullptr) return;  // left as it was
  const uint32_t account = user->GetUserId().GetAccountType();
  Put(type, account == static_cast<uint32_t>(OnlineAccountType::kIndividual)    ? kAccountIndividual
            : account == static_cast<uint32_t>(OnlineAccountType::kConsoleUser) ? kAccountConsoleUser
                                                                                : 0u);
}

void CPlatformOnlineProvider::GetSignInState(uint8_t, uint32_t* state) {
  ServicesReader services(*this);
  Put(state, SignInState(services.Get()));
}

void CPlatformOnlineProvider::GetOnlinePrivileges(uint8_t, bool* allowed, bool* barred) {
  ServicesReader services(*this);
  PlatformFriends* friends = services ? services->Platform().Friends() : nullptr;
  PlatformApps* apps = services ? services->Platform().Apps() : nullptr;
  if (friends == nullptr || apps == nullptr) {
    Put(allowed, false);
    Put(barred, false);
    return;
  }
  const bool banned = apps->IsAntiCheatBanned();
  Put(allowed, !banned);
  Put(barred, banned);
}

void CPlatformOnlineProvider::IsOnlinePlayAllowed(uint8_t user, bool* allowed) {
  bool barred = false;
  GetOnlinePrivileges(user, allowed, &barred);
}

void CPlatformOnlineProvider::GetChatRestriction(uint8_t, uint32_t* restriction) {
  ServicesReader services(*this);
  PlatformFriends* friends = services ? services->Platform().Friends() : nullptr;
  if (friends == nullptr) {
    Put(restriction, kChatRestrictedOther);
    return;
  }
  // The restriction bits are flags and several may be set: a ban on any chat outweighs the
  // narrower voice and group bans.
  const uint32_t bits = friends->GetUserRestrictions();
  uint32_t answer = kChatRestrictedOther;
  if (bits == 0) {
    answer = kChatUnrestricted;
  } else if ((bits & kRestrictionAnyChat) == 0 &&
             (bits & (kRestrictionVoiceChat | kRestrictionGroupChat)) != 0) {
    answer = kChatPartlyRestricted;
  }
  Put(restriction, answer);
}

bool CPlatformOnlineProvider::ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) {
  // Only the stored platform ids count; the other data bytes and the kind do not.
  const bool equal = a.GetStoredUser().Equals(b.GetStoredUser());
  Put(same, equal);
  return equal;
}

void CPlatformOnlineProvider::IsFriend(uint8_t, OnlinePlayerId player, bool* isFriend) {
  ServicesReader services(*this);
  PlatformFriends* friends = services ? services->Platform().Friends() : nullptr;
  Put(isFriend, friends != nullptr && friends->HasFriend(player.GetStoredUser(), FriendFlags::kImmediate));
}

bool CPlatformOnlineProvider::FormatAccountNumber(const OnlinePlayerId* player, char* text) {
  if (player == nullptr || text == nullptr || player->kind != OnlinePlayerId::kKindPlatform) return false;
  // Unsigned: account numbers above 2^31 would print negative as a signed number.
  std::snprintf(text, 32, "%u", GetAccountNumber(player));
  return true;
}

bool CPlatformOnlineProvider::GetPlayerNameNarrow(const OnlinePlayerId* player, char* text) {
  ServicesReader services(*this);
  PlatformFriends* friends = services ? services->Platform().Friends() : nullptr;
  if (friends == nullptr || player == nullptr || text == nullptr) return false;
  // The name is another user's choice and may be far longer than the caller's 40 bytes: read it
  // whole, then keep at most 39 bytes that end on a character boundary.
  char narrow[256] = {};
  friends->GetFriendPersonaName(player->GetStoredUser(), narrow, sizeof(narrow));
  narrow[sizeof(narrow) - 1] = '\0';
  size_t length = strnlen(narrow, kNarrowNameBytes - 1);
  if (length == kNarrowNameBytes - 1 && narrow[length] != '\0') {
    // Cut: back off over continuation bytes to the start of the character that did not fit.
    size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(narrow[start]) & 0xC0) == 0x80) --start;
    length = start;
  }
  std::memcpy(text, narrow, length);
  text[length] = '\0';
  return true;
}

// Answered without finishing: the request's own failure path posts its empty result.
bool CPlatformOnlineProvider::RequestFriendsList(uint8_t, IFriendsListener*) { return false; }
bool CPlatformOnlineProvider::SetWatchedPlayers(uint8_t, FriendRecord*, uint32_t, IFriendsListener*) {
  return false;
}

bool CPlatformOnlineProvider::ReleaseWatchedPlayers(uint8_t) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::IsAvatarSizeSupported(uint32_t sizeClass) {
  // Classes 0 and 1 are both 64 x 64 RGBA.
  ServicesReader services(*this);
  return services && sizeClass <= 1;
}

bool CPlatformOnlineProvider::RequestAvatarImage(uint32_t, const OnlinePlayerId*, uint32_t, uint32_t,
                                                 uint32_t, IFriendsListener*) {
  return false;
}
bool CPlatformOnlineProvider::RequestAvatarImages(uint32_t, const OnlinePlayerId*, uint32_t, uint32_t,
                                                  IFriendsListener*) {
  return false;
}
bool CPlatformOnlineProvider::RequestPlayerInfo(const OnlinePlayerId*, IFriendsListener*) { return false; }
bool CPlatformOnlineProvider::InviteToSession(uint8_t, const OnlinePlayerId*, const OnlinePlayerId*,
                                              const char16_t*, const char16_t*, ISessionListener*) {
  return false;
}

bool CPlatformOnlineProvider::SetPresenceStatus(uint8_t, IPresenceTextSource*) { return false; }

// ---- Overlay ----

void CPlatformOnlineProvider::ShowPlayerProfile(uint8_t, OnlinePlayerId player) {
  ServicesReader services(*this);
  PlatformFriends* friends = services ? services->Platform().Friends() : nullptr;
  PlatformUtils* utils = services ? services->Platform().Utils() : nullptr;
  if (friends != nullptr && utils != nullptr && utils->IsOverlayEnabled()) {
    friends->ActivateGameOverlayToUser("profile", player.GetStoredUser());
  }
}

void CPlatformOnlineProvider::ShowAchievements(uint8_t) {
  ServicesReader services(*this);
  PlatformFriends* friends = services ? services->Platform().Friends() : nullptr;
  PlatformUtils* utils = services ? services->Platform().Utils() : nullptr;
  if (friends != nullptr && utils != nullptr && utils->IsOverlayEnabled()) {
    friends->ActivateGameOverlay("Achievements");
  }
}

// ---- Log-on and NAT state ----

void CPlatformOnlineProvider::IsLoggedOn(bool* loggedOn) {
  ServicesReader services(*this);
  if (!services) return;  // left as it was: callers initialise it
  bool on = false;
  services->GetOnlineState(&on, nullptr);
  Put(loggedOn, on);
}

uint32_t CPlatformOnlineProvider::GetNatState(uint32_t* state) {
  ServicesReader services(*this);
  PlatformUser* user = services ? services->Platform().User() : nullptr;
  const uint32_t answer = user != nullptr && user->IsBehindNat() ? kNatStateBehind : kNatStateOpen;
  Put(state, answer);
  return answer;
}

uint32_t CPlatformOnlineProvider::GetAccountNumber(const OnlinePlayerId* player) {
  return player != nullptr ? player->GetStoredUser().GetAccountNumber() : 0;
}

}  // namespace qv
