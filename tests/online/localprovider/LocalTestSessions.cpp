// The local test provider's sessions: creating and joining lobbies, registering users in them,
// ending them, identities, invitations and voice, answered on the worker pass that runs each
// request.
#include <algorithm>
#include <cstring>

#include "engine/online/events/OnlineEvents.h"
#include "tests/online/localprovider/LocalTestOnline.h"

namespace qv {

namespace {

// The lobby id of a local session: a chat account with the lobby flag, universe 1, the handle as
// its account number.
OnlineId LobbyId(uint32_t session) { return OnlineId{session, (1u << 24) | (8u << 20) | (1u << 18)}; }

}  // namespace

// Reads the handle back from the low half of the lobby id, where LobbyId put it: handle 3 gives
// low 3. A null record gives 0.
uint32_t LocalTestSessionHandle(const SessionRecord* session) {
  return session != nullptr ? session->lobby.low : 0;
}

// A refused request answers false. Creating and joining still answer the listener with a null
// record through Respond, while the requests that register or remove users finish without an
// event.
void CLocalTestOnlineProvider::SetRefuse(LocalTestRequest request, bool refuse) {
  refuse_[static_cast<int>(request)] = refuse;
}

// A failed request is accepted, unlike a refused one: the call answers true and the listener
// learns of the failure from a null record or a false flag.
void CLocalTestOnlineProvider::SetFail(LocalTestRequest request, bool fail) {
  fail_[static_cast<int>(request)] = fail;
}

// Takes effect at the next Respond for this request. Lifting it delivers nothing by itself; the
// held answers leave at the next Update.
void CLocalTestOnlineProvider::SetHold(LocalTestRequest request, bool hold) {
  hold_[static_cast<int>(request)] = hold;
}

// Runs the answer now or stores it with the token of the request in flight, because Update runs
// later, outside that request. The answer does its work when it runs, so a held one sees the
// network and running_ as they are at delivery. kCount marks requests that can't be held.
void CLocalTestOnlineProvider::Respond(LocalTestRequest request, Answer answer) {
  if (request != LocalTestRequest::kCount && Holds(request)) {
    // In flight until the hold is lifted: Update answers it then, and finishes it by its token.
    held_.push_back(HeldAnswer{request, Sink().GetCurrentRequest(), std::move(answer)});
    return;
  }
  if (OnlineEvent* event = answer()) Sink().PostEvent(event);
  FinishCurrent();
}

// With a create and then a join held, lifting the join alone delivers nothing; lifting the create
// as well delivers both, create first. A request that isn't held doesn't queue here, so it can
// overtake held ones.
bool CLocalTestOnlineProvider::Update() {
  // Held answers leave in order: the first one still held keeps the later ones back.
  while (!held_.empty() && !Holds(held_.front().request)) {
    HeldAnswer next = std::move(held_.front());
    held_.pop_front();
    if (OnlineEvent* event = next.answer()) Sink().PostEvent(event);
    Sink().FinishRequest(next.token);
  }
  return true;
}

// The provider owns the record through records_ and hands out a plain pointer, valid until
// FreeRecord. For an unknown session just the lobby fields are filled in.
SessionRecord* CLocalTestOnlineProvider::MakeRecord(uint32_t session) {
  auto record = std::make_unique<SessionRecord>();
  // Taken before the move below, which leaves the unique_ptr empty.
  SessionRecord* made = record.get();
  made->lobby = LobbyId(session);
  made->lobbySession = 1;
  if (const LocalTestSession* found = network_.FindSession(session)) {
    made->server = found->host;
    made->maxPlayers = found->maxMembers;
    // The count is narrowed to 8 bits: 255 members still fit, 256 would read as 0.
    made->players = static_cast<uint8_t>(found->members.size());
    made->owned = found->host.Equals(user_) ? 1 : 0;
  }
  records_[made] = std::move(record);
  return made;
}

// Compares the address without reading through it, so a pointer to a freed record may be asked
// about.
bool CLocalTestOnlineProvider::IsLiveRecord(const SessionRecord* session) const {
  return session != nullptr && records_.count(session) != 0;
}

// Destroys the record; a pointer that isn't in the map, such as one already freed, is ignored.
void CLocalTestOnlineProvider::FreeRecord(SessionRecord* session) { records_.erase(session); }

// Reports 2 while running and 0 otherwise. A test that refuses adding or removing the local user
// also gets 0 here, so both answers agree.
void CLocalTestOnlineProvider::GetSignInState(uint8_t, uint32_t* state) {
  if (state == nullptr) return;
  const bool refusing =
      Refuses(LocalTestRequest::kAddLocalUser) || Refuses(LocalTestRequest::kRemoveLocalUser);
  *state = running_ && !refusing ? 2 : 0;
}

// Takes ownership of the settings, which are gone when this returns, so the values a held answer
// needs are copied first. Null settings mean an open session with maxMembers 0, which joining
// treats as no limit.
bool CLocalTestOnlineProvider::CreateSession(SessionSettings* settings, ISessionListener* listener) {
  const std::unique_ptr<SessionSettings> taken(settings);
  const bool refused = Refuses(LocalTestRequest::kCreateSession);
  const bool fail = refused || Fails(LocalTestRequest::kCreateSession);
  const uint8_t maxMembers = settings != nullptr ? settings->maxMembers : 0;
  const bool open = settings == nullptr || settings->open != 0;
  Respond(LocalTestRequest::kCreateSession, [this, listener, fail, maxMembers, open]() -> OnlineEvent* {
    SessionRecord* record = nullptr;
    // running_ is read when the answer runs: a provider closed during a hold creates nothing and
    // answers with a null record. The session is added even when there is no listener.
    if (!fail && running_) record = MakeRecord(network_.AddSession(user_, maxMembers, open));
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnLobbySessionCreated, record, 0u, 0u);
  });
  return !refused;
}

bool CLocalTestOnlineProvider::JoinSearchResult(SessionSettings* searchResult, ISessionListener* listener) {
  const std::unique_ptr<SessionSettings> taken(searchResult);  // the facade hands it over
  // Settings without the local info type, or null settings, give handle 0. The handle is read now
  // because the settings are freed on return.
  const auto* info = searchResult != nullptr
                         ? dynamic_cast<const CLocalTestSessionInfo*>(searchResult->info.get())
                         : nullptr;
  const uint32_t wanted = info != nullptr ? info->GetSession() : 0;
  const bool refused = Refuses(LocalTestRequest::kJoinSearchResult);
  const bool fail = refused || Fails(LocalTestRequest::kJoinSearchResult);
  Respond(LocalTestRequest::kJoinSearchResult, [this, listener, fail, wanted]() -> OnlineEvent* {
    // Looked up when the answer runs, so a session that ended, closed or filled up during a hold
    // is not joined.
    LocalTestSession* session = fail || !running_ ? nullptr : network_.FindSessionMutable(wanted);
    // With maxMembers 2, one member passes (1 < 2) and two don't. This also turns away a user who
    // is already in a full session.
    const bool joined = session != nullptr && session->open &&
                        (session->maxMembers == 0 || session->members.size() < session->maxMembers);
    if (joined) {
      auto same = [this](const OnlineId& id) { return id.Equals(user_); };
      // Joining again adds no second entry, but still makes a new record.
      if (std::none_of(session->members.begin(), session->members.end(), same))
        session->members.push_back(user_);
    }
    SessionRecord* record = joined ? MakeRecord(wanted) : nullptr;
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnSearchResultJoined, record);
  });
  return !refused;
}

// Answers the host's id, and just while both the record and the session exist.
bool CLocalTestOnlineProvider::GetSessionIdChecked(const SessionRecord* session, OnlineId* id) {
  if (id == nullptr || !IsLiveRecord(session)) return false;
  const LocalTestSession* found = network_.FindSession(LocalTestSessionHandle(session));
  if (found == nullptr) return false;
  *id = found->host;
  return true;
}

// Frees the record alone; the user stays a member of the session.
bool CLocalTestOnlineProvider::ReleaseSessionInfo(SessionRecord* session) {
  FreeRecord(session);
  return true;
}

// Registers the local user in the session. The handle is read now, since the record may be freed
// before a held answer runs.
bool CLocalTestOnlineProvider::RequestAuthTicket(SessionRecord* session, uint32_t tag, uint32_t,
                                                 ISessionListener* listener) {
  if (Refuses(LocalTestRequest::kAddLocalUser)) {
    FinishCurrent();
    return false;
  }
  const bool fail = Fails(LocalTestRequest::kAddLocalUser);
  const uint32_t handle = LocalTestSessionHandle(session);
  Respond(LocalTestRequest::kAddLocalUser, [this, listener, fail, handle, tag]() -> OnlineEvent* {
    LocalTestSession* found = fail || !running_ ? nullptr : network_.FindSessionMutable(handle);
    auto same = [this](const OnlineId& id) { return id.Equals(user_); };
    const bool member = found != nullptr && std::any_of(found->members.begin(), found->members.end(), same);
    // Just members are registered, and each once; repeating the request still reports success to a
    // member.
    if (member && std::none_of(found->registered.begin(), found->registered.end(), same))
      found->registered.push_back(user_);
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnLocalPlayerRegistered, tag, member);
  });
  return true;
}

bool CLocalTestOnlineProvider::SetPlayedWith(SessionRecord*, OnlinePlayerId player, uint32_t, uint32_t tag,
                                             ISessionListener* listener) {
  // Noted at once for the test to inspect, whatever happens to the event.
  playedWith_.push_back(player);
  Respond(LocalTestRequest::kCount, [listener, player, tag]() -> OnlineEvent* {
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnRemotePlayerAdded, player, tag, true);
  });
  return true;
}

bool CLocalTestOnlineProvider::EndPlayerAuth(SessionRecord* session, uint32_t tag,
                                             ISessionListener* listener) {
  if (Refuses(LocalTestRequest::kRemoveLocalUser)) {
    FinishCurrent();
    return false;
  }
  const uint32_t handle = LocalTestSessionHandle(session);
  // Answers even when the session is gone or the provider has stopped, so the listener isn't left
  // waiting.
  Respond(LocalTestRequest::kRemoveLocalUser, [this, listener, handle, tag]() -> OnlineEvent* {
    if (LocalTestSession* found = network_.FindSessionMutable(handle))
      std::erase_if(found->registered, [this](const OnlineId& id) { return id.Equals(user_); });
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnLocalPlayerUnregistered, tag);
  });
  return true;
}

// Takes the player off the registered list but leaves the member list alone.
bool CLocalTestOnlineProvider::RemoveRemotePlayer(SessionRecord* session, OnlinePlayerId player,
                                                  ISessionListener* listener) {
  if (Refuses(LocalTestRequest::kRemoveRemotePlayer)) {
    FinishCurrent();
    return false;
  }
  const uint32_t handle = LocalTestSessionHandle(session);
  Respond(LocalTestRequest::kRemoveRemotePlayer, [this, listener, handle, player]() -> OnlineEvent* {
    if (LocalTestSession* found = network_.FindSessionMutable(handle)) {
      const OnlineId who = player.GetPlatformUser();
      std::erase_if(found->registered, [who](const OnlineId& id) { return id.Equals(who); });
    }
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnRemotePlayerRemoved, player);
  });
  return true;
}

// Leaves at once and without an event. Unlike EndSession it keeps the record, which the caller
// still has to release.
bool CLocalTestOnlineProvider::LeaveSession(SessionRecord* session) {
  if (session == nullptr) return false;
  network_.RemoveMember(LocalTestSessionHandle(session), user_);
  return true;
}

bool CLocalTestOnlineProvider::EndSession(SessionRecord* session, ISessionListener* listener) {
  // Nothing refuses it: a provider that shut down still reports the session ended. The record
  // ends with the session.
  const uint32_t handle = LocalTestSessionHandle(session);
  // The handle must be read before this line, which destroys the record. The caller's pointer is
  // dead from here on.
  FreeRecord(session);
  Respond(LocalTestRequest::kCount, [this, listener, handle]() -> OnlineEvent* {
    network_.RemoveMember(handle, user_);
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnSessionEnded);
  });
  return true;
}

bool CLocalTestOnlineProvider::GetLocalPlayerId(uint8_t, OnlinePlayerId* player) {
  if (!running_ || player == nullptr) return false;
  *player = OnlinePlayerId::ForPlatformUser(user_);
  return true;
}

// Two platform ids are equal when their user ids are, whatever the other bytes hold, and two
// invalid ones are not equal. Ids of other kinds must match in kind, data and trailing value.
bool CLocalTestOnlineProvider::ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) {
  bool equal = false;
  if (a.kind == OnlinePlayerId::kKindPlatform && b.kind == OnlinePlayerId::kKindPlatform) {
    equal = a.GetPlatformUser().IsValid() && a.GetPlatformUser().Equals(b.GetPlatformUser());
  } else {
    equal = a.kind == b.kind && std::memcmp(a.data, b.data, sizeof a.data) == 0 && a.trailing == b.trailing;
  }
  if (same != nullptr) *same = equal;
  return equal;
}

bool CLocalTestOnlineProvider::InviteToSession(uint8_t user, const OnlinePlayerId* invitee,
                                               const OnlinePlayerId*, const char16_t*, const char16_t*,
                                               ISessionListener* listener) {
  // Counts refused invitations too.
  ++invitations_;
  // Refused: the request posts the listener's empty answer and finishes itself.
  if (!running_ || !invitationsSent_ || invitee == nullptr) return false;
  const OnlinePlayerId who = *invitee;
  Respond(LocalTestRequest::kCount, [listener, user, who]() -> OnlineEvent* {
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnInviteSent, user, who, true);
  });
  return true;
}

void CLocalTestOnlineProvider::UnsupportedOp171(bool* flag) {
  if (flag != nullptr) *flag = voiceOffered_;
}

bool CLocalTestOnlineProvider::EnableLocalVoiceUser(uint32_t, uint32_t, uint32_t) {
  ++voiceEnableCalls_;
  return running_;
}

void CLocalTestOnlineProvider::UnsupportedOp174(uint32_t a) { speaking_ = a; }

// The stack builds and owns the provider through the factory, which makes exactly the type the
// cast names. provider_ refers into stack_, so stack_ has to be initialized first. The network
// must outlive the service, since closing the provider removes the user from it.
CLocalTestOnlineService::CLocalTestOnlineService(CLocalTestOnlineNetwork& network, OnlineId user)
    : stack_(
          [&network, user](IOnlineEventSink& sink) {
            return std::make_unique<CLocalTestOnlineProvider>(sink, network, user);
          },
          &network.Clock()),
      provider_(static_cast<CLocalTestOnlineProvider&>(stack_.Provider())) {}

}  // namespace qv
