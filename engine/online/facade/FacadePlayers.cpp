// CNetOnlineService 88-128: text requests and the login ticket, player identities and names,
// privileges, friends, watched players, avatars, invitations and presence.
#include "engine/online/core/OnlineService.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "engine/online/requests/OnlineRequests.h"

namespace qv {

// The requests in this group go on list 0 without a user gate, as they carry no local user index.
// The returned bool is the core's answer to the queueing, and the listener is handed to the
// request.
bool CNetOnlineService::QueueProviderRequest88(const char16_t* a, const char16_t* b,
                                               ITicketListener* listener) {
  return QueueRequest(MakeQueueProviderRequest88Request(a, b, listener), false);
}
bool CNetOnlineService::QueueProviderRequest89(const char16_t* a, ITicketListener* listener) {
  return QueueRequest(MakeQueueProviderRequest89Request(a, listener), false);
}
bool CNetOnlineService::QueueProviderRequest90(const char16_t* a, const char16_t* b,
                                               ITicketListener* listener) {
  return QueueRequest(MakeQueueProviderRequest90Request(a, b, listener), false);
}
// Returns nothing, so the flag is the one way an answer can come back. It is passed on unset, and
// a caller that needs a definite value should initialise it.
void CNetOnlineService::UnsupportedOp91(bool* flag) { Provider().UnsupportedOp91(flag); }
bool CNetOnlineService::QueueProviderRequest92(const char16_t* a, const char16_t* b, const char16_t* c,
                                               ITicketListener* listener) {
  return QueueRequest(MakeQueueProviderRequest92Request(a, b, c, listener), false);
}
void CNetOnlineService::UnsupportedOp93(bool* flag) { Provider().UnsupportedOp93(flag); }
bool CNetOnlineService::UnsupportedOp94(uint32_t a, uint32_t b) {
  return QueueRequest(MakeUnsupportedOp94Request(a, b), false);
}
void CNetOnlineService::UnsupportedOp95(bool* flag) { Provider().UnsupportedOp95(flag); }
// Queues the request for a ticket; GetBackendLoginTicket instead asks the provider directly. A
// true from here therefore does not say that a ticket can be read yet.
bool CNetOnlineService::RequestBackendLoginTicket(ITicketListener* listener) {
  return QueueRequest(MakeRequestBackendLoginTicketRequest(listener), false);
}
// No copy is made here: *data is whatever pointer the provider sets, so how long the bytes stay
// valid is the provider's rule.
bool CNetOnlineService::GetBackendLoginTicket(const uint8_t** data, uint32_t* size) {
  return Provider().GetBackendLoginTicket(data, size);
}

bool CNetOnlineService::GetLocalPlayerId(uint8_t user, OnlinePlayerId* player) {
  return Provider().GetLocalPlayerId(user, player);
}
// The buffer comes without a capacity, so the caller must supply room for the longest name the
// provider writes. The same holds for the other name and number texts in this group.
bool CNetOnlineService::GetPlayerName(uint32_t a, const OnlinePlayerId* player, char16_t* name) {
  return Provider().GetPlayerName(a, player, name);
}
bool CNetOnlineService::GetLocalPlayerName(uint8_t user, char16_t* name) {
  // A closed gate returns before the provider is reached, so the name buffer keeps its old
  // contents. Callers must check the result before reading it.
  if (!PassesGate(user)) return false;
  return Provider().GetLocalPlayerName(user, name);
}
bool CNetOnlineService::RequestPlayerName(uint32_t a, OnlinePlayerId player, IFriendsListener* listener) {
  return QueueRequest(MakeRequestPlayerNameRequest(a, player, listener), false);
}
void CNetOnlineService::GetLocalAccountType(uint8_t user, uint32_t* type) {
  Provider().GetLocalAccountType(user, type);
}
// Goes to the provider's GetSignInState. There is no gate and no return value, so a user the gate
// would refuse can still be asked about.
void CNetOnlineService::GetUserSignInState(uint8_t user, uint32_t* state) {
  Provider().GetSignInState(user, state);
}
// True means that the gate let the user pass, not that anything is allowed. The provider's answer
// is in allowed and barred, and on false neither has been written.
bool CNetOnlineService::GetOnlinePrivileges(uint8_t user, bool* allowed, bool* barred) {
  if (!PassesGate(user)) return false;
  Provider().GetOnlinePrivileges(user, allowed, barred);
  return true;
}
// As with the privileges, the result and the answer are separate: true with *allowed == false is a
// valid outcome and means the user may not play online.
bool CNetOnlineService::IsOnlinePlayAllowed(uint8_t user, bool* allowed) {
  if (!PassesGate(user)) return false;
  Provider().IsOnlinePlayAllowed(user, allowed);
  return true;
}
bool CNetOnlineService::GetChatRestriction(uint8_t user, uint32_t* restriction) {
  if (!PassesGate(user)) return false;
  Provider().GetChatRestriction(user, restriction);
  return true;
}
// The comparison is left to the provider instead of comparing the identities here, so code above
// the facade needs no knowledge of what makes two of them equal.
void CNetOnlineService::ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) {
  Provider().ArePlayerIdsEqual(a, b, same);
}
// Read isFriend after a true result only; the return value says that the gate passed, not that the
// player is a friend.
bool CNetOnlineService::IsFriend(uint8_t user, OnlinePlayerId player, bool* isFriend) {
  if (!PassesGate(user)) return false;
  Provider().IsFriend(user, player, isFriend);
  return true;
}
bool CNetOnlineService::FormatAccountNumber(const OnlinePlayerId* player, char* text) {
  return Provider().FormatAccountNumber(player, text);
}
bool CNetOnlineService::GetPlayerNameNarrow(const OnlinePlayerId* player, char* text) {
  return Provider().GetPlayerNameNarrow(player, text);
}

// This request and those for avatars, player info, friends and invitations are built with the core
// as well as the caller's arguments, unlike the text requests above. Core() is resolved at this
// moment, so the request works with the core that was current when it was made.
bool CNetOnlineService::SetWatchedPlayers(uint32_t a, FriendRecord* players, uint32_t count,
                                          IFriendsListener* listener) {
  return QueueRequest(MakeSetWatchedPlayersRequest(Core(), a, players, count, listener), false);
}
bool CNetOnlineService::ReleaseWatchedPlayers(uint8_t user) {
  return QueueRequest(MakeReleaseWatchedPlayersRequest(Core(), user), false);
}
// Answered at once, so a size class can be tested before an avatar request is queued with it. The
// avatar requests below do not make this test themselves.
bool CNetOnlineService::IsAvatarSizeSupported(uint32_t sizeClass) {
  return Provider().IsAvatarSizeSupported(sizeClass);
}
bool CNetOnlineService::RequestAvatarImage(uint32_t a, OnlinePlayerId player, uint32_t b, uint32_t c,
                                           uint32_t sizeClass, IFriendsListener* listener) {
  return QueueRequest(MakeRequestAvatarImageRequest(Core(), a, player, b, c, sizeClass, listener), false);
}
bool CNetOnlineService::RequestAvatarImages(uint32_t a, const OnlinePlayerId* players, uint32_t count,
                                            uint32_t sizeClass, IFriendsListener* listener) {
  return QueueRequest(MakeRequestAvatarImagesRequest(Core(), a, players, count, sizeClass, listener), false);
}
bool CNetOnlineService::RequestPlayerInfo(OnlinePlayerId player, IFriendsListener* listener) {
  return QueueRequest(MakeRequestPlayerInfoRequest(Core(), player, listener), false);
}
bool CNetOnlineService::RequestFriendsList(uint8_t user, IFriendsListener* listener) {
  // The gate is tested before the request is built, so a refused user leaves no request behind and
  // the listener is not passed on. A caller that waits for a callback must therefore look at the
  // result.
  if (!PassesGate(user)) return false;
  return QueueRequest(MakeRequestFriendsListRequest(Core(), user, listener), false);
}
bool CNetOnlineService::InviteToSession(uint8_t user, OnlinePlayerId invitee, OnlinePlayerId second,
                                        const char16_t* a, const char16_t* b, ISessionListener* listener) {
  return QueueRequest(MakeInviteToSessionRequest(Core(), user, invitee, second, a, b, listener), false);
}
// Goes to the provider within this call instead of through the queue, so the text source is handed
// over before the method returns. The result is the provider's own once the gate has passed.
bool CNetOnlineService::SetPresenceStatus(uint8_t user, IPresenceTextSource* text) {
  if (!PassesGate(user)) return false;
  return Provider().SetPresenceStatus(user, text);
}
bool CNetOnlineService::ProviderUserOp122(uint8_t user, uint32_t a) {
  if (!PassesGate(user)) return false;
  return Provider().ProviderUserOp122(user, a);
}
// Gated and queued, while operations 124 to 126 below are neither: they carry no user and return
// the provider's answer directly.
bool CNetOnlineService::UnsupportedOp123(uint8_t user) {
  if (!PassesGate(user)) return false;
  return QueueRequest(MakeUnsupportedOp123Request(user), false);
}
bool CNetOnlineService::UnsupportedOp124(bool* flag) { return Provider().UnsupportedOp124(flag); }
bool CNetOnlineService::UnsupportedOp125(uint32_t a) { return Provider().UnsupportedOp125(a); }
bool CNetOnlineService::UnsupportedOp126(uint32_t a) { return Provider().UnsupportedOp126(a); }
bool CNetOnlineService::UnsupportedOp127(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (!PassesGate(user)) return false;
  return QueueRequest(MakeUnsupportedOp127Request(user, a, b, c, d), false);
}
bool CNetOnlineService::UnsupportedOp128(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (!PassesGate(user)) return false;
  return QueueRequest(MakeUnsupportedOp128Request(user, a, b, c, d), false);
}

}  // namespace qv
