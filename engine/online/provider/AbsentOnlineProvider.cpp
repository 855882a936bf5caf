// The provider without its services: the service-level operations, the fixed answers and the
// queued operations. The session-record getters are in AbsentProviderSessions.cpp.
#include "engine/online/provider/AbsentOnlineProvider.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/online/events/OnlineEvents.h"

namespace qv {

namespace {

// Event categories.
constexpr uint32_t kSessionCategory = 0;
// Shared by the completions of requests 88, 89, 90 and 92, which differ in the ITicketListener
// method they call.
constexpr uint32_t kFixedTextCategory = 2;
constexpr uint32_t kOfferCategory = 8;
// Used both by the event MakeOnlineEvent builds for request 180 and by Request182DoneEvent.
constexpr uint32_t kFixedRequestCategory = 13;

// An offer with no store page to open (no application id, or no friends or utilities interface).
constexpr uint32_t kOfferResultNotShown = 7;

// Sign-in state 0: no online services.
constexpr uint32_t kSignedOut = 0;
// Chat restriction 2: restricted for any other reason (here: no friends interface).
constexpr uint32_t kChatRestrictedOther = 2;
// NAT state 3: not behind a NAT (nothing is known without the client).
constexpr uint32_t kNatStateOpen = 3;

// Writes an optional output; a null pointer means the caller does not want that value. T is
// deduced from both arguments, so their types must agree exactly: for a uint32_t output the value
// has to be 0u, because a plain 0 would deduce int and not compile.
template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

// The result of request 182: carries its own copy of the data and a zero identifier.
class Request182DoneEvent final : public OnlineEvent {
 public:
  // The bytes are copied here, so once the event is built it no longer depends on the caller's
  // buffer. The listener pointer is not copied in that sense: the listener must still exist when
  // the event fires.
  Request182DoneEvent(IProviderRequestListener* target, const void* data, uint32_t size)
      : OnlineEvent(kFixedRequestCategory, target), target_(target) {
    // Null data or a size of 0 leaves copy_ empty, so the size given for null data is ignored and
    // the listener is told 0 bytes.
    if (data != nullptr && size > 0) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      copy_.assign(bytes, bytes + size);
    }
  }

  // The pointers passed on point into this event, so a listener that needs the bytes after the
  // callback must copy them. For an empty copy data() may or may not be null; the listener should
  // go by the size. There is no null check on target_, so the event must be built with a real
  // listener.
  bool Fire() override {
    target_->OnRequest182Done(copy_.data(), static_cast<uint32_t>(copy_.size()), identifier_, 0);
    return true;
  }

 private:
  // Not owned. The base class receives the same pointer; this typed one is what lets Fire call
  // OnRequest182Done.
  IProviderRequestListener* target_;
  std::vector<uint8_t> copy_;
  uint8_t identifier_[8] = {};
};

}  // namespace

// Both objects are held by reference and neither is owned, so they must outlive the calls made on
// this provider.
CAbsentOnlineProvider::CAbsentOnlineProvider(IOnlineEventSink& sink, OnlinePlatform& platform)
    : sink_(sink), platform_(platform) {}

// Inside a destructor the call resolves to this class's own Shutdown, even if the object is of a
// derived class.
CAbsentOnlineProvider::~CAbsentOnlineProvider() { Shutdown(); }

// Ends whichever request the sink names as current, so the operations need no request id of their
// own. It is therefore right only while the sink is running the operation that calls it.
// Operations that also report a result post their event first and finish afterwards.
void CAbsentOnlineProvider::FinishCurrent() { sink_.FinishRequest(sink_.GetCurrentRequest()); }

// ---- Service ----

bool CAbsentOnlineProvider::Initialize(uint16_t /*gamePort*/, IOnlineServiceListener* /*listener*/) {
  // The services would start over a running platform client. This provider has none to start,
  // so a platform it brought up (never the absent one) is handed back at once.
  if (!platform_.IsClientPresent() && platform_.Init()) platform_.Shutdown();
  // This is the provider's own Shutdown and does not touch the platform. A client that was already
  // present skips the whole condition above, so it is neither initialised again nor shut down
  // here.
  Shutdown();
  // The answer is the same on each path, including the one where platform_.Init succeeded: success
  // there says nothing about the services.
  return false;
}

// Holds no state to undo, so it may be called repeatedly and in any order, as Initialize and the
// destructor both do.
bool CAbsentOnlineProvider::Shutdown() { return true; }
// The answer comes from the platform, not from the outcome of Initialize, which is false in any
// case.
bool CAbsentOnlineProvider::IsServiceRunning() { return platform_.IsRunning(); }
bool CAbsentOnlineProvider::Update() { return true; }

// The datagram is discarded. True here must not be read as proof that anything was sent.
bool CAbsentOnlineProvider::SendDatagram(const uint8_t*, uint32_t, const uint8_t*, uint16_t) { return true; }

// ---- Offers and content ----

bool CAbsentOnlineProvider::UnsupportedOp13(const OfferQueryRecord*) { return false; }
// False leaves the output untouched, so a caller may read it only after a true answer.
// UnsupportedOp25 to UnsupportedOp28 work the other way: they answer true and store a fixed flag.
bool CAbsentOnlineProvider::UnsupportedOp14(uint32_t*) { return false; }

// The outcome reaches the caller twice: the return value is false, and the listener, if there is
// one, gets an event with result 7. A caller that passed a listener should expect that callback
// despite the false.
bool CAbsentOnlineProvider::ShowOfferInStore(const OfferPurchaseRecord* purchase) {
  if (purchase != nullptr && purchase->listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kOfferCategory, purchase->listener, &IOfferListener::OnOfferShown,
                                    *purchase, kOfferResultNotShown, false));
  }
  // Outside the condition on purpose: a null purchase or a null listener only drops the event,
  // while the request itself still has to end.
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::UnsupportedOp16(uint8_t, uint64_t, uint32_t*) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp17(const OfferQueryRecord*) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp18(bool*) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp19(const InstalledContentRecord*) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp20(const ContentValueRecord*) { return false; }
bool CAbsentOnlineProvider::ReservedFalse(uint32_t) { return false; }

bool CAbsentOnlineProvider::RaiseContentChanged() {
  // The content notifier that tells the service listener belongs to the missing services.
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::UnsupportedOp23(bool*) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp24(bool) { return false; }
// The return value says that the question was answered; the flag carries the answer. With a null
// flag the call still returns true.
bool CAbsentOnlineProvider::UnsupportedOp25(bool* flag) {
  Put(flag, true);
  return true;
}
bool CAbsentOnlineProvider::UnsupportedOp26(bool* flag) {
  Put(flag, false);
  return true;
}
bool CAbsentOnlineProvider::UnsupportedOp27(bool* flag) {
  Put(flag, false);
  return true;
}
bool CAbsentOnlineProvider::UnsupportedOp28(bool* flag) {
  Put(flag, true);
  return true;
}

// ---- Sessions (queued: finished at once) ----

bool CAbsentOnlineProvider::StartHosting(SessionSettings* settings, ISessionListener*) {
  // Freed although the call answers false, so the caller must not read or free the settings
  // afterwards, whatever the result. They must come from new; null is harmless because delete
  // ignores it.
  delete settings;  // taken over
  FinishCurrent();
  return false;
}

// Unlike the SessionSettings of StartHosting, the record is not taken over and stays with the
// caller. The listener hears nothing; the false answer and the finished request are the only signs
// of the outcome.
bool CAbsentOnlineProvider::JoinSession(SessionRecord*, uint8_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::CreateLocalSessionInfo(uint8_t, uint8_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::SetSessionMaxPlayers(SessionRecord*, uint8_t, uint8_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::UnsupportedOp33(SessionRecord*, uint32_t, uint32_t, uint32_t, ISessionListener*) {
  return false;
}

bool CAbsentOnlineProvider::CreateSession(SessionSettings* settings, ISessionListener*) {
  delete settings;  // taken over
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::JoinSearchResult(SessionSettings* searchResult, ISessionListener*) {
  // The search result is used up by the attempt. A caller that wants to try again needs a fresh
  // object, since this pointer is dangling after the call.
  delete searchResult;  // taken over
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::ResetSessionSearch(uint32_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

// No list request is made to the platform, even when its client is running, and the listener gets
// no "search finished" call. Code that waits for the search has to go by the request ending.
bool CAbsentOnlineProvider::SearchLanSessions(ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::SearchSessions(SessionSearchFilters* filters, ISessionListener*) {
  // Same ownership rule as for session settings: the filters are gone after the call although no
  // search took place.
  delete filters;  // taken over
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::UnsupportedOp39(bool* flag) {
  Put(flag, true);
  return true;
}

bool CAbsentOnlineProvider::SearchSessionsByName(uint32_t, const char16_t*, uint8_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::RefreshSessionInfo(uint8_t, SessionRecord*, ISessionListener*) {
  // Answered without finishing: the request stays in flight until the watchdog ends it.
  return false;
}

// Nothing is read from the message, so its read position is the same after the call.
bool CAbsentOnlineProvider::QuerySessionDetails(CNetMessageRead*, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::SetSessionProperty(SessionRecord*, const SessionProperty&) {
  FinishCurrent();
  return false;
}

// Both getters leave the property as the caller passed it, so its content means nothing after
// false.
bool CAbsentOnlineProvider::GetSessionPropertyDirect(const SessionRecord*, SessionProperty*) { return false; }
bool CAbsentOnlineProvider::GetSessionProperty(const SessionRecord*, SessionProperty*) { return false; }
bool CAbsentOnlineProvider::SendSessionChat(SessionRecord*, const char16_t*, const char16_t*) {
  return false;
}
// The listener is not stored, so this provider holds no pointer to it that would have to be
// cleared before the listener is destroyed. The same goes for SetAvatarListener.
bool CAbsentOnlineProvider::SetChatListener(ISessionListener*) { return false; }
bool CAbsentOnlineProvider::SetAvatarListener(IFriendsListener*) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp63(uint32_t) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp64(uint32_t, uint32_t) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp65(uint32_t, uint32_t) { return false; }

bool CAbsentOnlineProvider::RequestAuthTicket(SessionRecord*, uint32_t, uint32_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::SetPlayedWith(SessionRecord*, OnlinePlayerId, uint32_t, uint32_t,
                                          ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::EndPlayerAuth(SessionRecord*, uint32_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::RemoveRemotePlayer(SessionRecord*, OnlinePlayerId, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::UnsupportedOp73(uint32_t, const void*, uint32_t, uint32_t) {
  FinishCurrent();
  return false;
}

// Unlike the session operations above, this one reports success: the event carries true and the
// call answers true. A null listener loses only the event; the result and the finishing stay the
// same.
bool CAbsentOnlineProvider::QueueProviderRequest74(uint32_t, ISessionListener* listener) {
  if (listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kSessionCategory, listener, &ISessionListener::OnRequest74Done, true));
  }
  FinishCurrent();
  return true;
}

bool CAbsentOnlineProvider::QueueProviderRequest75(uint32_t, ISessionListener* listener) {
  if (listener != nullptr) {
    // OnRequest75Done receives no values, so the arrival of the event is the whole message.
    sink_.PostEvent(MakeOnlineEvent(kSessionCategory, listener, &ISessionListener::OnRequest75Done));
  }
  FinishCurrent();
  return true;
}

// The record is neither changed nor freed, and the sink is not involved.
bool CAbsentOnlineProvider::LeaveSession(SessionRecord*) { return false; }

bool CAbsentOnlineProvider::EndSession(SessionRecord*, ISessionListener*) {
  // The record stays the caller's: only the session part that ends it would free it.
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::UnsupportedOp78(bool* flag) {
  Put(flag, false);
  return true;
}
bool CAbsentOnlineProvider::UnsupportedOp79(SessionRecord*, uint32_t, ISessionListener*) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp80(SessionRecord*, uint32_t, const void*, uint32_t,
                                            ISessionListener*) {
  return false;
}
void CAbsentOnlineProvider::UnsupportedOp81(bool* flag) { Put(flag, false); }
void CAbsentOnlineProvider::UnsupportedOp82(OnlinePlayerId, uint32_t) {}
void CAbsentOnlineProvider::UnsupportedOp83(bool* flag) { Put(flag, true); }
void CAbsentOnlineProvider::ShowPlayerProfile(uint8_t, OnlinePlayerId) {}  // no overlay
void CAbsentOnlineProvider::UnsupportedOp85(bool* flag) { Put(flag, true); }
void CAbsentOnlineProvider::ShowAchievements(uint8_t) {}  // no overlay
bool CAbsentOnlineProvider::UnsupportedOp87(bool* flag) {
  Put(flag, false);
  return true;
}

// ---- Text requests and the login ticket ----

bool CAbsentOnlineProvider::QueueProviderRequest88(const char16_t*, const char16_t*,
                                                   ITicketListener* listener) {
  // False does not mean silence here: when a listener is given, its OnRequest88Done is still
  // posted with the fixed values 0 and 1. Requests 89, 90 and 92 follow the same pattern, and none
  // of them reads or keeps its texts.
  if (listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kFixedTextCategory, listener, &ITicketListener::OnRequest88Done,
                                    uint32_t{0}, uint32_t{1}));
  }
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::QueueProviderRequest89(const char16_t*, ITicketListener* listener) {
  if (listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kFixedTextCategory, listener, &ITicketListener::OnRequest89Done,
                                    uint32_t{0}, uint32_t{1}));
  }
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::QueueProviderRequest90(const char16_t*, const char16_t*,
                                                   ITicketListener* listener) {
  if (listener != nullptr) {
    // This callback takes three values instead of two, here 0, 0 and 1.
    sink_.PostEvent(MakeOnlineEvent(kFixedTextCategory, listener, &ITicketListener::OnRequest90Done,
                                    uint32_t{0}, uint32_t{0}, uint32_t{1}));
  }
  FinishCurrent();
  return false;
}

void CAbsentOnlineProvider::UnsupportedOp91(bool* flag) { Put(flag, false); }

bool CAbsentOnlineProvider::QueueProviderRequest92(const char16_t*, const char16_t*, const char16_t*,
                                                   ITicketListener* listener) {
  if (listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kFixedTextCategory, listener, &ITicketListener::OnRequest92Done,
                                    uint32_t{0}, uint32_t{1}));
  }
  FinishCurrent();
  return false;
}

void CAbsentOnlineProvider::UnsupportedOp93(bool* flag) { Put(flag, false); }

bool CAbsentOnlineProvider::UnsupportedOp94(uint32_t, uint32_t) {
  FinishCurrent();
  return false;
}

void CAbsentOnlineProvider::UnsupportedOp95(bool* flag) { Put(flag, true); }

// Ends without an event, unlike the numbered text requests above. A caller that waits only for its
// listener would not learn the outcome.
bool CAbsentOnlineProvider::RequestBackendLoginTicket(ITicketListener*) {
  FinishCurrent();
  return false;
}

// Neither the ticket pointer nor the size is written, so both must be ignored after false.
bool CAbsentOnlineProvider::GetBackendLoginTicket(const uint8_t**, uint32_t*) { return false; }
bool CAbsentOnlineProvider::ReservedZero(uint32_t, uint32_t, uint32_t* value) {
  Put(value, 0u);
  return true;
}

// ---- Players ----

bool CAbsentOnlineProvider::GetLocalPlayerId(uint8_t, OnlinePlayerId*) { return false; }
// The text buffer is not touched, not even terminated, so a caller must not print it after false.
// GetLocalPlayerName and GetPlayerNameNarrow behave the same way.
bool CAbsentOnlineProvider::GetPlayerName(uint32_t, const OnlinePlayerId*, char16_t*) { return false; }
bool CAbsentOnlineProvider::GetLocalPlayerName(uint8_t, char16_t*) { return false; }

bool CAbsentOnlineProvider::RequestPlayerName(uint8_t, const OnlinePlayerId*, IFriendsListener*) {
  // Without the friends interface there is no name and no event.
  FinishCurrent();
  return false;
}

void CAbsentOnlineProvider::GetLocalAccountType(uint8_t, uint32_t*) {}  // no user interface: left
void CAbsentOnlineProvider::GetSignInState(uint8_t, uint32_t* state) { Put(state, kSignedOut); }

// Two separate answers: the user may not play online, yet is not reported as barred. Code that
// explains the refusal to the user must look at both.
void CAbsentOnlineProvider::GetOnlinePrivileges(uint8_t, bool* allowed, bool* barred) {
  Put(allowed, false);
  Put(barred, false);
}

void CAbsentOnlineProvider::IsOnlinePlayAllowed(uint8_t user, bool* allowed) {
  // A throwaway for the second answer, which this method's caller did not ask for. A null
  // `allowed` can be passed straight on because Put checks it.
  bool barred = false;
  GetOnlinePrivileges(user, allowed, &barred);
}

void CAbsentOnlineProvider::GetChatRestriction(uint8_t, uint32_t* restriction) {
  Put(restriction, kChatRestrictedOther);
}

bool CAbsentOnlineProvider::ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) {
  // Only the stored platform ids count; the other data bytes and the kind do not.
  const bool equal = a.GetStoredUser().Equals(b.GetStoredUser());
  // The result is both stored and returned, so a caller that uses the return value may pass null
  // for `same`.
  Put(same, equal);
  return equal;
}

void CAbsentOnlineProvider::IsFriend(uint8_t, OnlinePlayerId, bool* isFriend) { Put(isFriend, false); }

// The buffer must hold at least 32 characters, as that is the size given to snprintf whatever the
// caller really has. The longest number, 4294967295, takes 11 with its terminator. On false the
// text is left as it was.
bool CAbsentOnlineProvider::FormatAccountNumber(const OnlinePlayerId* player, char* text) {
  if (player == nullptr || text == nullptr || player->kind != OnlinePlayerId::kKindPlatform) return false;
  // Unsigned: account numbers above 2^31 would print negative as a signed number.
  std::snprintf(text, 32, "%u", GetAccountNumber(player));
  return true;
}

bool CAbsentOnlineProvider::GetPlayerNameNarrow(const OnlinePlayerId*, char*) { return false; }

// Answered without finishing: the request's own failure path posts its empty result.
bool CAbsentOnlineProvider::RequestFriendsList(uint8_t, IFriendsListener*) { return false; }
// The array of records is neither kept nor freed and remains the caller's.
bool CAbsentOnlineProvider::SetWatchedPlayers(uint8_t, FriendRecord*, uint32_t, IFriendsListener*) {
  return false;
}

bool CAbsentOnlineProvider::ReleaseWatchedPlayers(uint8_t) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::IsAvatarSizeSupported(uint32_t) { return false; }
bool CAbsentOnlineProvider::RequestAvatarImage(uint32_t, const OnlinePlayerId*, uint32_t, uint32_t, uint32_t,
                                               IFriendsListener*) {
  return false;
}
bool CAbsentOnlineProvider::RequestAvatarImages(uint32_t, const OnlinePlayerId*, uint32_t, uint32_t,
                                                IFriendsListener*) {
  return false;
}
bool CAbsentOnlineProvider::RequestPlayerInfo(const OnlinePlayerId*, IFriendsListener*) { return false; }
bool CAbsentOnlineProvider::InviteToSession(uint8_t, const OnlinePlayerId*, const OnlinePlayerId*,
                                            const char16_t*, const char16_t*, ISessionListener*) {
  return false;
}

// The text source is not called, stored or freed.
bool CAbsentOnlineProvider::SetPresenceStatus(uint8_t, IPresenceTextSource*) { return false; }
bool CAbsentOnlineProvider::ProviderUserOp122(uint8_t, uint32_t) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp123(uint8_t) { return false; }  // left in flight
bool CAbsentOnlineProvider::UnsupportedOp124(bool* flag) {
  Put(flag, false);
  return true;
}
bool CAbsentOnlineProvider::UnsupportedOp125(uint32_t) { return false; }
bool CAbsentOnlineProvider::UnsupportedOp126(uint32_t) { return false; }

bool CAbsentOnlineProvider::UnsupportedOp127(uint8_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::UnsupportedOp128(uint8_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  FinishCurrent();
  return false;
}

// ---- Leaderboards (queued: finished at once) ----

bool CAbsentOnlineProvider::WriteLeaderboard(uint8_t, const char*, OnlinePlayerId, uint32_t, uint32_t,
                                             const LeaderboardDetail*, const OnlineTypedValue*,
                                             ILeaderboardListener*) {
  // The score and its details are dropped, not held back for a later upload, and the listener is
  // not told.
  FinishCurrent();
  return false;
}

void CAbsentOnlineProvider::UnsupportedOp143(bool* flag) { Put(flag, true); }

bool CAbsentOnlineProvider::GetLeaderboardEntryCount(const char*, ILeaderboardListener*) {
  FinishCurrent();
  return false;
}

// The columns are not looked at and the listener gets no rows and no end call, only the request
// finishes. The two readers below do the same.
bool CAbsentOnlineProvider::ReadLeaderboard(const char*, uint32_t, uint32_t, uint32_t,
                                            const StatsColumn* const*, ILeaderboardListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::ReadLeaderboardAroundUser(const char*, OnlinePlayerId, uint32_t, uint32_t,
                                                      const StatsColumn* const*, ILeaderboardListener*) {
  FinishCurrent();
  return false;
}

bool CAbsentOnlineProvider::ReadLeaderboardForUsers(const char*, uint32_t, const OnlinePlayerId*, uint32_t,
                                                    const StatsColumn* const*, ILeaderboardListener*) {
  FinishCurrent();
  return false;
}

void CAbsentOnlineProvider::UnsupportedOp148(bool* flag) { Put(flag, true); }

// ---- Voice (no peer-to-peer part) ----

void CAbsentOnlineProvider::EnableVoicePackets(uint8_t) {}
// No talker is recorded, so the unregister calls have nothing to undo and need no matching
// registration.
bool CAbsentOnlineProvider::RegisterTalker(OnlinePlayerId, uint32_t, uint32_t, uint32_t) { return false; }
void CAbsentOnlineProvider::UnregisterTalker(uint8_t) {}
void CAbsentOnlineProvider::UnregisterTalkerForUser(OnlinePlayerId, uint32_t, uint32_t, uint32_t) {}
// Stays false even after EnableVoicePackets, which stores nothing.
void CAbsentOnlineProvider::IsVoicePacketsEnabled(uint8_t, bool* enabled) { Put(enabled, false); }
void CAbsentOnlineProvider::SetActiveVoiceUser(uint32_t, uint32_t) {}
// Here the return value repeats the refusal instead of saying that the question was answered, as
// it does in the UnsupportedOp calls that return true.
bool CAbsentOnlineProvider::IsVoiceChatAllowed(uint8_t, bool* allowed) {
  Put(allowed, false);
  return false;
}
void CAbsentOnlineProvider::StartVoiceRecording(uint8_t) {}
void CAbsentOnlineProvider::StopVoiceRecording(uint8_t) {}
// With 0 bytes waiting, a capture loop that reads until nothing is left ends at once. GetVoice
// agrees with it: it reports 0 bytes and leaves the buffer alone.
void CAbsentOnlineProvider::GetAvailableVoice(uint8_t, uint32_t* bytes) { Put(bytes, 0u); }
void CAbsentOnlineProvider::GetVoice(uint8_t, void*, uint32_t, uint32_t* bytes) { Put(bytes, 0u); }
void CAbsentOnlineProvider::SubmitRemoteVoice(OnlinePlayerId, uint32_t, const void*, uint32_t) {}
void CAbsentOnlineProvider::SetTalkerEnabled(uint8_t, OnlinePlayerId, uint32_t, uint32_t) {}
void CAbsentOnlineProvider::IsLocalTalking(uint8_t, bool* talking) { Put(talking, false); }
void CAbsentOnlineProvider::IsRemoteTalking(OnlinePlayerId, uint32_t, bool* talking) { Put(talking, false); }
void CAbsentOnlineProvider::UnsupportedOp165(bool* flag) { Put(flag, false); }
void CAbsentOnlineProvider::ProviderUserOp166(uint8_t, OnlinePlayerId, bool* flag) { Put(flag, false); }
void CAbsentOnlineProvider::UnsupportedOp171(bool* flag) { Put(flag, true); }
bool CAbsentOnlineProvider::EnableLocalVoiceUser(uint32_t, uint32_t, uint32_t) { return false; }
void CAbsentOnlineProvider::DisableLocalVoiceUser(uint32_t) {}
void CAbsentOnlineProvider::UnsupportedOp174(uint32_t) {}
void CAbsentOnlineProvider::UnsupportedOp175(uint32_t, uint32_t, uint32_t) {}
void CAbsentOnlineProvider::SendVoicePacket(uint8_t, const void*, uint32_t, uint32_t) {}
void CAbsentOnlineProvider::UnsupportedOp177(bool* flag) { Put(flag, true); }

// ---- Log-on state and fixed-answer requests ----

void CAbsentOnlineProvider::IsLoggedOn(bool*) {}  // no services: left as it was

// The state is returned as well as stored, so the pointer may be null. The platform is not asked,
// even if its client is running.
uint32_t CAbsentOnlineProvider::GetNatState(uint32_t* state) {
  Put(state, kNatStateOpen);
  return kNatStateOpen;
}

bool CAbsentOnlineProvider::QueueProviderRequest180(IProviderRequestListener* listener) {
  if (listener != nullptr) {
    // The three values are fixed zeros, and the call answers true with or without a listener.
    sink_.PostEvent(MakeOnlineEvent(kFixedRequestCategory, listener,
                                    &IProviderRequestListener::OnRequest180Done, uint32_t{0}, uint32_t{0},
                                    uint32_t{0}));
  }
  FinishCurrent();
  return true;
}

bool CAbsentOnlineProvider::UnsupportedOp181(bool* flag) {
  Put(flag, false);
  return true;
}

uint32_t CAbsentOnlineProvider::QueueProviderRequest182(const void* data, uint32_t size,
                                                        IProviderRequestListener* listener) {
  // The event is built only for a real listener, because its Fire calls the target unchecked. The
  // data may be released as soon as this call returns, since the event has its own copy.
  if (listener != nullptr) sink_.PostEvent(new Request182DoneEvent(listener, data, size));
  FinishCurrent();
  // The answer is a number, not a bool, and is 1 even when no listener was there to be told.
  return 1;
}

void CAbsentOnlineProvider::UnsupportedOp183(uint32_t, uint32_t) {}
bool CAbsentOnlineProvider::UnsupportedOp184(uint8_t, uint32_t) { return true; }  // left in flight
bool CAbsentOnlineProvider::UnsupportedOp185(bool* flag) {
  Put(flag, false);
  return true;
}
// Stores a defined 0 although it answers false, unlike UnsupportedOp14, which leaves its output
// alone.
bool CAbsentOnlineProvider::UnsupportedOp186(uint32_t* value) {
  Put(value, 0u);
  return false;
}
bool CAbsentOnlineProvider::UnsupportedOp187(uint8_t, uint32_t) { return false; }  // left in flight
bool CAbsentOnlineProvider::UnsupportedOp188(bool* flag) {
  Put(flag, false);
  return true;
}
void CAbsentOnlineProvider::ProviderUserOp189(uint8_t) {}
bool CAbsentOnlineProvider::UnsupportedOp190(bool* flag) {
  Put(flag, false);
  return true;
}
void CAbsentOnlineProvider::ProviderUserOp191(uint8_t) {}
bool CAbsentOnlineProvider::UnsupportedOp192(bool* flag) {
  Put(flag, false);
  return true;
}
void CAbsentOnlineProvider::ProviderUserOp193(uint8_t) {}
bool CAbsentOnlineProvider::UnsupportedOp194(bool* flag) {
  Put(flag, false);
  return true;
}
void CAbsentOnlineProvider::ProviderUserOp195(uint8_t) {}

// Both getters return the address of the sink given to the constructor. The caller does not own it
// and must not delete it.
IOnlineEventSink* CAbsentOnlineProvider::GetEventSink() { return &sink_; }
IOnlineEventSink* CAbsentOnlineProvider::GetEventSinkAgain() { return &sink_; }

// A null player gives 0. The kind is not checked here, so a caller that needs a platform account
// has to test it first, as FormatAccountNumber does.
uint32_t CAbsentOnlineProvider::GetAccountNumber(const OnlinePlayerId* player) {
  return player != nullptr ? player->GetStoredUser().GetAccountNumber() : 0;
}

// ---- Peer-to-peer: none without the services ----

bool CAbsentOnlineProvider::IsP2PAvailable() { return false; }
OnlineId CAbsentOnlineProvider::GetLocalUserId() { return OnlineId{}; }
bool CAbsentOnlineProvider::SendP2PPacketToUser(OnlineId, const void*, uint32_t, P2PSendType, int32_t) {
  return false;
}
// Size, sender and buffer are left unwritten. A reader that drains a channel until the first false
// stops immediately.
bool CAbsentOnlineProvider::ReadP2PPacket(int32_t, void*, uint32_t, uint32_t*, OnlineId*) { return false; }
bool CAbsentOnlineProvider::GetP2PSessionState(OnlineId, P2PSessionState*) { return false; }
bool CAbsentOnlineProvider::CloseP2PChannelWithUser(OnlineId, int32_t) { return false; }

// The count is atomic, so acceptors may be added and released from different threads without a
// lock. Each add should be paired with one release.
void CAbsentOnlineProvider::AddP2PSessionAcceptor() { acceptors_.fetch_add(1); }

void CAbsentOnlineProvider::ReleaseP2PSessionAcceptor() {
  // An unmatched release leaves the count at 0.
  int32_t held = acceptors_.load();
  // A plain fetch_sub could take the count to -1, and the next add would then give 0 instead of 1.
  // When the exchange fails, it reloads `held` with the current count, so the empty body simply
  // retries. Example: two threads both load 1; one stores 0, the other fails, sees 0 and leaves
  // without subtracting.
  while (held > 0 && !acceptors_.compare_exchange_weak(held, held - 1)) {
  }
}

}  // namespace qv
