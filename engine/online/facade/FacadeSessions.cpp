// CNetOnlineService 29-87: hosting, lobbies, searches, session records, players of a session and
// the overlay operations.
#include <memory>

#include "engine/online/core/OnlineService.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "engine/online/requests/OnlineRequests.h"
#include "engine/online/talkers/OnlineTalkers.h"

namespace qv {

namespace {

// A fresh settings record (3 properties reserved), filled by the caller's filler when given.
std::unique_ptr<SessionSettings> FillSettings(ISessionSettingsSource* filler) {
  auto settings = std::make_unique<SessionSettings>();
  // The filler runs here, on the caller's thread and before the request is queued. The request
  // receives the finished record and not the filler, so the facade needs the filler no longer than
  // this call.
  if (filler != nullptr) filler->FillSettings(*settings);
  return settings;
}

}  // namespace

// Without a filler the request still gets a record, with its default settings, so the request side
// does not receive a null one from here. Ownership of the record moves into the request.
bool CNetOnlineService::StartHosting(ISessionSettingsSource* filler, ISessionListener* listener) {
  return QueueRequest(MakeStartHostingRequest(FillSettings(filler), listener), false);
}
bool CNetOnlineService::JoinSession(SessionRecord* session, uint8_t user, ISessionListener* listener) {
  // Operations for a local user test the gate before they build anything. On false no request
  // exists and the listener has not been handed on, so the caller must not wait for a callback.
  if (!PassesGate(user)) return false;
  return QueueRequest(MakeJoinSessionRequest(session, user, listener), false);
}
bool CNetOnlineService::CreateLocalSessionInfo(uint8_t user, uint8_t playerLimit,
                                               ISessionListener* listener) {
  if (!PassesGate(user)) return false;
  return QueueRequest(MakeCreateLocalSessionInfoRequest(user, playerLimit, listener), false);
}
bool CNetOnlineService::SetSessionMaxPlayers(SessionRecord* session, uint8_t a, uint8_t b,
                                             ISessionListener* listener) {
  return QueueRequest(MakeSetSessionMaxPlayersRequest(session, a, b, listener), false);
}
bool CNetOnlineService::UnsupportedOp33(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                                        ISessionListener* listener) {
  return QueueRequest(MakeUnsupportedOp33Request(session, a, b, data, listener), false);
}
// Takes its settings the same way as StartHosting, through FillSettings; the two differ in the
// request they queue.
bool CNetOnlineService::CreateSession(ISessionSettingsSource* filler, ISessionListener* listener) {
  return QueueRequest(MakeCreateSessionRequest(FillSettings(filler), listener), false);
}
// What to join is described by the filler's settings record, where JoinSession takes a session
// record. There is no user argument and so no gate.
bool CNetOnlineService::JoinSearchResult(ISessionSettingsSource* filler, ISessionListener* listener) {
  return QueueRequest(MakeJoinSearchResultRequest(FillSettings(filler), listener), false);
}
bool CNetOnlineService::SearchSessions(ISessionFilterSource* filler, ISessionListener* listener) {
  auto filters = std::make_unique<SessionSearchFilters>();
  // Same rule as for settings: the filler is used during this call, and a null one leaves the
  // filters at their defaults, which still makes a valid argument for the request.
  if (filler != nullptr) filler->FillFilters(*filters);
  // The move hands the filters to the request, so the local pointer is empty afterwards and must
  // not be used below this line.
  return QueueRequest(MakeSearchSessionsRequest(std::move(filters), listener), false);
}
bool CNetOnlineService::SearchLanSessions(uint32_t a, ISessionListener* listener) {
  return QueueRequest(MakeSearchLanSessionsRequest(a, listener), false);
}
bool CNetOnlineService::ResetSessionSearch(ISessionListener* listener) {
  return QueueRequest(MakeResetSessionSearchRequest(listener), false);
}
bool CNetOnlineService::UnsupportedOp39(bool* flag) { return Provider().UnsupportedOp39(flag); }
bool CNetOnlineService::SearchSessionsByName(uint32_t a, const char16_t* name, uint8_t b,
                                             ISessionListener* listener) {
  return QueueRequest(MakeSearchSessionsByNameRequest(a, name, b, listener), false);
}
// Encoding and writing an address go straight to the provider, because the message belongs to the
// caller and has to be filled by the time the call returns. Queueing either would change the
// message later, behind the caller's back.
bool CNetOnlineService::EncodeSessionAddress(const SessionRecord* session, CNetMessageWrite* message) {
  return Provider().EncodeSessionAddress(session, message);
}
bool CNetOnlineService::WriteSessionAddress(const SessionRecord* session, CNetMessageWrite* message) {
  return Provider().WriteSessionAddress(session, message);
}
// Unlike the fillers above, the source is not called here but handed to the request as it is. Do
// not assume that it is finished with when this method returns.
bool CNetOnlineService::QuerySessionDetails(ISessionSource* source, ISessionListener* listener) {
  return QueueRequest(MakeQuerySessionDetailsRequest(source, listener), false);
}
bool CNetOnlineService::RefreshSessionInfo(uint8_t user, SessionRecord* session, ISessionListener* listener) {
  if (!PassesGate(user)) return false;
  return QueueRequest(MakeRefreshSessionInfoRequest(user, session, listener), false);
}
// Sent through the provider during the call, so chat does not keep its place among queued
// requests: a message can go out ahead of a session request made before it.
bool CNetOnlineService::SendSessionChat(SessionRecord* session, const char16_t* text,
                                        const char16_t* channel) {
  return Provider().SendSessionChat(session, text, channel);
}
// Listeners set here and in SetAvatarListener are held by the provider and not by a request, so
// they are not tied to the end of any one operation.
bool CNetOnlineService::SetChatListener(ISessionListener* listener) {
  return Provider().SetChatListener(listener);
}
bool CNetOnlineService::SetAvatarListener(IFriendsListener* listener) {
  return Provider().SetAvatarListener(listener);
}
// The session getters from here on read through the provider at once and have no listener. The
// session pointer is passed on unchecked, as are the output and its capacity, so what a null or a
// short buffer leads to is decided by the provider.
bool CNetOnlineService::GetSessionName(const SessionRecord* session, char16_t* text, uint32_t capacity) {
  return Provider().GetSessionName(session, text, capacity);
}
bool CNetOnlineService::GetSessionVersion(const SessionRecord* session, char16_t* text, uint32_t capacity) {
  return Provider().GetSessionVersion(session, text, capacity);
}
bool CNetOnlineService::GetSessionMaxPlayers(const SessionRecord* session, uint8_t* count) {
  return Provider().GetSessionMaxPlayers(session, count);
}
bool CNetOnlineService::GetSessionPlayerCount(const SessionRecord* session, uint8_t* count) {
  return Provider().GetSessionPlayerCount(session, count);
}
bool CNetOnlineService::GetSessionPing(const SessionRecord* session, uint16_t* milliseconds) {
  return Provider().GetSessionPing(session, milliseconds);
}
// A separate provider operation from GetSessionPing with the same signature. Keep the two apart
// when changing either, as the provider may answer them differently.
bool CNetOnlineService::GetSessionQueryPing(const SessionRecord* session, uint16_t* milliseconds) {
  return Provider().GetSessionQueryPing(session, milliseconds);
}
bool CNetOnlineService::IsSessionPasswordProtected(const SessionRecord* session, bool* flag) {
  return Provider().IsSessionPasswordProtected(session, flag);
}
bool CNetOnlineService::GetSessionPrivateAddress(const SessionRecord* session, char* text,
                                                 uint32_t capacity) {
  return Provider().GetSessionPrivateAddress(session, text, capacity);
}
bool CNetOnlineService::GetSessionPublicAddress(const SessionRecord* session, char* text, uint32_t capacity) {
  return Provider().GetSessionPublicAddress(session, text, capacity);
}
bool CNetOnlineService::GetSessionReachableAddress(const SessionRecord* session, char* text,
                                                   uint32_t capacity) {
  return Provider().GetSessionReachableAddress(session, text, capacity);
}
bool CNetOnlineService::GetSessionId(const SessionRecord* session, OnlineId* id) {
  return Provider().GetSessionId(session, id);
}
// Forwards to its own provider operation; the facade adds no check of its own over GetSessionId.
bool CNetOnlineService::GetSessionIdChecked(const SessionRecord* session, OnlineId* id) {
  return Provider().GetSessionIdChecked(session, id);
}
// Setting is queued while both getters below read at once. A get made right after a set can
// therefore still see the old value, so code that needs the new one must not rely on the order of
// the two calls alone.
bool CNetOnlineService::SetSessionProperty(SessionRecord* session, const SessionProperty& property) {
  return QueueRequest(MakeSetSessionPropertyRequest(session, property), false);
}
bool CNetOnlineService::GetSessionPropertyDirect(const SessionRecord* session, SessionProperty* property) {
  return Provider().GetSessionPropertyDirect(session, property);
}
bool CNetOnlineService::GetSessionProperty(const SessionRecord* session, SessionProperty* property) {
  return Provider().GetSessionProperty(session, property);
}
bool CNetOnlineService::UnsupportedOp63(uint32_t a) { return Provider().UnsupportedOp63(a); }
bool CNetOnlineService::UnsupportedOp64(uint32_t a, uint32_t b) { return Provider().UnsupportedOp64(a, b); }
bool CNetOnlineService::UnsupportedOp65(uint32_t a, uint32_t b) { return Provider().UnsupportedOp65(a, b); }
// Not queued: the provider handles the release during this call. Requests queued earlier with the
// same record may still be waiting, so the caller has to consider them before releasing it.
bool CNetOnlineService::ReleaseSessionInfo(SessionRecord* session) {
  return Provider().ReleaseSessionInfo(session);
}
bool CNetOnlineService::SetProviderContext(uint32_t value) { return Provider().SetProviderContext(value); }
bool CNetOnlineService::GetProviderContext(uint32_t* value) { return Provider().GetProviderContext(value); }

// ---- Players of a session: the talkers first, then the provider's request ----

// A local user index the talkers do not hold (1 or more) is refused like a closed gate.
bool CNetOnlineService::AddLocalUserToSession(SessionRecord* session, uint8_t user, uint32_t value,
                                              ISessionListener* listener) {
  // The order matters: a closed gate stops before the talkers are touched, and a refusal by the
  // talkers stops before a request is queued. With user 1 and an open gate, the talkers refuse and
  // the provider hears nothing.
  if (!PassesGate(user) || !Core().GetTalkers().AddLocalUserToSession(session, user)) return false;
  return QueueRequest(MakeAddLocalUserToSessionRequest(session, user, value, listener), false);
}
// a: the local user index the talker is created with; b and c go to the provider.
bool CNetOnlineService::AddRemotePlayerToSession(SessionRecord* session, OnlinePlayerId player, uint32_t a,
                                                 uint32_t b, uint32_t c, ISessionListener* listener) {
  // The talkers' answer is not consulted for a remote player, so the request is queued in any
  // case. The cast keeps the low 8 bits, so a has to be in the range 0 to 255; 257 would arrive as
  // 1.
  Core().GetTalkers().AddRemotePlayerToSession(session, player, static_cast<uint8_t>(a));
  return QueueRequest(MakeAddRemotePlayerToSessionRequest(session, player, b, c, listener), false);
}
bool CNetOnlineService::RemoveLocalUserFromSession(SessionRecord* session, uint8_t user,
                                                   ISessionListener* listener) {
  // Mirrors the add: both tests must pass before the provider's removal is queued, and the talker
  // is already gone when the request is made.
  if (!PassesGate(user) || !Core().GetTalkers().RemoveLocalUserFromSession(session, user)) return false;
  return QueueRequest(MakeRemoveLocalUserFromSessionRequest(session, user, listener), false);
}
bool CNetOnlineService::RemoveRemotePlayerFromSession(SessionRecord* session, OnlinePlayerId player,
                                                      ISessionListener* listener) {
  // As with adding a remote player, the talkers are told first and the request follows whatever
  // they did.
  Core().GetTalkers().RemoveRemotePlayerFromSession(session, player);
  return QueueRequest(MakeRemoveRemotePlayerFromSessionRequest(session, player, listener), false);
}
bool CNetOnlineService::UnsupportedOp73(uint32_t a, const void* data, uint32_t bytes, uint32_t b) {
  return QueueRequest(MakeUnsupportedOp73Request(a, data, bytes, b), false);
}
bool CNetOnlineService::QueueProviderRequest74(uint32_t a, ISessionListener* listener) {
  return QueueRequest(MakeQueueProviderRequest74Request(a, listener), false);
}
bool CNetOnlineService::QueueProviderRequest75(uint32_t a, ISessionListener* listener) {
  return QueueRequest(MakeQueueProviderRequest75Request(a, listener), false);
}
// Leaves within the call and has no listener, so the result is the provider's immediate answer.
// EndSession below is queued instead and takes a listener.
bool CNetOnlineService::LeaveSession(SessionRecord* session) {
  // Refused here because the same pointer goes to both the talkers and the provider; this way
  // neither is called for a null session.
  if (session == nullptr) return false;
  // Talkers go first, while the provider has not yet been told to leave the session they belong
  // to.
  Core().GetTalkers().LeaveSession(session);
  return Provider().LeaveSession(session);
}
// Goes to the queue alone; unlike LeaveSession, nothing is done with the talkers in this method.
bool CNetOnlineService::EndSession(SessionRecord* session, ISessionListener* listener) {
  return QueueRequest(MakeEndSessionRequest(session, listener), false);
}
void CNetOnlineService::UnsupportedOp78(bool* flag) { Provider().UnsupportedOp78(flag); }
bool CNetOnlineService::UnsupportedOp79(SessionRecord* session, uint32_t a, ISessionListener* listener) {
  return QueueRequest(MakeUnsupportedOp79Request(session, a, listener), false);
}
bool CNetOnlineService::UnsupportedOp80(SessionRecord* session, uint32_t a, const void* data, uint32_t bytes,
                                        ISessionListener* listener) {
  return QueueRequest(MakeUnsupportedOp80Request(session, a, data, bytes, listener), false);
}
void CNetOnlineService::UnsupportedOp81(bool* flag) { Provider().UnsupportedOp81(flag); }
bool CNetOnlineService::UnsupportedOp82(uint8_t user, OnlinePlayerId player) {
  if (!PassesGate(user)) return false;
  // The provider takes the player before the user, the reverse of this method and of
  // ShowPlayerProfile, so the arguments are swapped on purpose.
  Provider().UnsupportedOp82(player, user);
  return true;
}
void CNetOnlineService::UnsupportedOp83(bool* flag) { Provider().UnsupportedOp83(flag); }
// True says that the gate passed and the provider was asked, not that a profile was shown. The
// same reading applies to ShowAchievements.
bool CNetOnlineService::ShowPlayerProfile(uint8_t user, OnlinePlayerId player) {
  if (!PassesGate(user)) return false;
  Provider().ShowPlayerProfile(user, player);
  return true;
}
void CNetOnlineService::UnsupportedOp85(bool* flag) { Provider().UnsupportedOp85(flag); }
bool CNetOnlineService::ShowAchievements(uint8_t user) {
  if (!PassesGate(user)) return false;
  Provider().ShowAchievements(user);
  return true;
}
// Like the other void flag operations here, it has no gate and reports through the flag alone,
// which is passed on without a value being set first.
void CNetOnlineService::UnsupportedOp87(bool* flag) { Provider().UnsupportedOp87(flag); }

}  // namespace qv
