// The session test provider: the platform provider with its session rows answered over the
// universe's lobbies, the scripts tests use, and the carrier pumped around peer-to-peer calls.
#include <algorithm>
#include <cstring>

#include "engine/online/events/OnlineEvents.h"
#include "tests/online/universeusers/UniverseTestUsers.h"

namespace qv {

// Answers session requests over the test universe's lobbies and leaves the rest to the platform
// provider. A request fixes its scripted outcome when called, then gives Respond a closure that
// does the lobby work and builds the event. Respond runs it at once or, while that request is
// held, queues it for Update. Closures can outlive their arguments, so they capture copies and
// session handles, not records, which records_ owns. running_ starts as the network's answer to
// adding the user and ends with Close.
CSessionTestProvider::CSessionTestProvider(IOnlineEventSink& sink, LocalClient& client,
                                           CUniverseTestNetwork& network)
    : CPlatformOnlineProvider(sink, client), client_(client), network_(network), user_(client.GetUser()) {
  running_ = network_.AddUser(user_);
}

CSessionTestProvider::~CSessionTestProvider() { Close(); }

// Runs once: the destructor calls it again after an explicit Close, and the flag turns that into
// nothing. A user the network did not accept is not removed or signed out either.
void CSessionTestProvider::Close() {
  if (!running_) return;
  running_ = false;
  network_.RemoveUser(user_);
  network_.Universe().SignOut(user_);
  // The requests queued before are still answered, as failures where they can fail.
}

bool CSessionTestProvider::IsP2PAvailable() { return running_ && CPlatformOnlineProvider::IsP2PAvailable(); }

bool CSessionTestProvider::SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size,
                                               P2PSendType type, int32_t channel) {
  // Packets above the test limit are refused here, before the platform provider sees them.
  if (!running_ || size > kTestP2PMaxPacketBytes) return false;
  const bool sent = CPlatformOnlineProvider::SendP2PPacketToUser(peer, bytes, size, type, channel);
  // Pumping right after the send puts the packet on its way without waiting for the next Update.
  // The result is still that of the send, not of the delivery.
  network_.Pump();
  return sent;
}

bool CSessionTestProvider::ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                                         OnlineId* sender) {
  if (!running_) return false;
  // Pumped before the read, so that a packet still under way can be picked up by this same call.
  network_.Pump();
  return CPlatformOnlineProvider::ReadP2PPacket(channel, buffer, capacity, size, sender);
}

bool CSessionTestProvider::GetP2PSessionState(OnlineId peer, P2PSessionState* state) {
  // A state forced by a test wins over the real connection, even after Close. With a null state
  // there is nothing to fill, so the call goes on to the platform provider.
  auto forced = forced_.find(peer.ToU64());
  if (forced != forced_.end() && state != nullptr) {
    *state = forced->second;
    return true;
  }
  if (!running_) return false;
  network_.Pump();
  return CPlatformOnlineProvider::GetP2PSessionState(peer, state);
}

// Sends nothing: the packet is copied and kept for the test to inspect, also when the scripted
// result is false.
bool CSessionTestProvider::SendDatagram(const uint8_t* bytes, uint32_t byteCount, const uint8_t address[4],
                                        uint16_t port) {
  UnknownPacket packet;
  packet.bytes.assign(bytes, bytes + byteCount);
  // The array parameter is really a pointer, so sizeof would give the pointer's size; the length 4
  // has to be written out.
  std::memcpy(packet.address, address, 4);
  packet.port = port;
  unknownPackets_.push_back(std::move(packet));
  return takeUnknown_;
}

void CSessionTestProvider::Respond(TestSessionRequest request, Answer answer) {
  // kCount marks requests that have no script of their own, so it can't be held. A request that
  // isn't held is answered at once, even if others are waiting in the queue.
  if (request != TestSessionRequest::kCount && Holds(request)) {
    // In flight until the hold is lifted: Update answers it then, and finishes it by its token.
    held_.push_back(HeldAnswer{request, Sink().GetCurrentRequest(), std::move(answer)});
    return;
  }
  // An answer gives no event when there is no listener; the request must be finished all the same.
  if (OnlineEvent* event = answer()) Sink().PostEvent(event);
  FinishCurrent();
}

bool CSessionTestProvider::Update() {
  network_.Pump();
  const bool updated = CPlatformOnlineProvider::Update();
  // Held answers leave in order: the first one still held keeps the later ones back.
  while (!held_.empty() && !Holds(held_.front().request)) {
    // Taken out of the queue before its answer runs, so the entry can't be answered twice.
    HeldAnswer next = std::move(held_.front());
    held_.pop_front();
    if (OnlineEvent* event = next.answer()) Sink().PostEvent(event);
    // Finished by the token saved in Respond, because the request current at that time is not the
    // one current now.
    Sink().FinishRequest(next.token);
  }
  return updated;
}

SessionRecord* CSessionTestProvider::MakeRecord(uint32_t session) {
  const TestSession* found = network_.FindSession(session);
  if (found == nullptr) return nullptr;
  auto record = std::make_unique<SessionRecord>();
  SessionRecord* made = record.get();
  made->lobby = network_.Side(session)->lobby;
  made->lobbySession = 1;
  made->server = found->host;
  made->maxPlayers = found->maxMembers;
  made->players = static_cast<uint8_t>(found->members.size());
  made->owned = found->host.Equals(user_) ? 1 : 0;
  // The map owns the record and is keyed by its address. The raw pointer was taken earlier because
  // record is empty after the move.
  records_[made] = std::move(record);
  return made;
}

bool CSessionTestProvider::IsLiveRecord(const SessionRecord* session) const {
  // Looks the address up without reading through it, so a pointer to a released record can still
  // be asked about.
  return session != nullptr && records_.count(session) != 0;
}

void CSessionTestProvider::GetSignInState(uint8_t, uint32_t* state) {
  if (state == nullptr) return;
  // A script that refuses either local-user request also makes the user look signed out: the state
  // is 2 only while running with neither refused, otherwise 0.
  const bool refusing =
      Refuses(TestSessionRequest::kAddLocalUser) || Refuses(TestSessionRequest::kRemoveLocalUser);
  *state = running_ && !refusing ? 2 : 0;
}

bool CSessionTestProvider::CreateSession(SessionSettings* settings, ISessionListener* listener) {
  // Takes ownership, so the settings are freed on return. A held answer runs later, which is why
  // the values it needs are copied out below.
  const std::unique_ptr<SessionSettings> taken(settings);
  const bool refused = Refuses(TestSessionRequest::kCreateSession);
  // A refusal counts as a failure too: the caller gets false and the listener still gets its
  // event, with a null record.
  const bool fail = refused || Fails(TestSessionRequest::kCreateSession);
  const uint8_t maxMembers = settings != nullptr ? settings->maxMembers : 0;
  const bool open = settings == nullptr || settings->open != 0;
  Respond(TestSessionRequest::kCreateSession, [this, listener, fail, maxMembers, open]() -> OnlineEvent* {
    SessionRecord* record = nullptr;
    // The script was read at the call but running_ is read now, so a Close while the answer was
    // held turns it into a failure.
    if (!fail && running_) {
      const uint32_t session = network_.AddSession(user_, maxMembers, open);
      if (session != 0) record = MakeRecord(session);
    }
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnLobbySessionCreated, record, 0u, 0u);
  });
  return !refused;
}

bool CSessionTestProvider::JoinSearchResult(SessionSettings* searchResult, ISessionListener* listener) {
  const std::unique_ptr<SessionSettings> taken(searchResult);  // the facade hands it over
  // A missing result, or one with another kind of session info, gives a null pointer here and
  // session 0 below.
  const auto* info =
      searchResult != nullptr ? dynamic_cast<const CTestSessionInfo*>(searchResult->info.get()) : nullptr;
  const uint32_t wanted = info != nullptr ? info->GetSession() : 0;
  const bool refused = Refuses(TestSessionRequest::kJoinSearchResult);
  const bool fail = refused || Fails(TestSessionRequest::kJoinSearchResult);
  Respond(TestSessionRequest::kJoinSearchResult, [this, listener, fail, wanted]() -> OnlineEvent* {
    // The checks run left to right, so a join that is scripted to fail never enters the lobby.
    const bool joined = !fail && running_ && network_.Enter(wanted, user_);
    SessionRecord* record = joined ? MakeRecord(wanted) : nullptr;
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnSearchResultJoined, record);
  });
  return !refused;
}

bool CSessionTestProvider::GetSessionIdChecked(const SessionRecord* session, OnlineId* id) {
  // Liveness is checked first, because reading the handle goes through the record.
  if (id == nullptr || !IsLiveRecord(session)) return false;
  const TestSession* found = network_.FindSession(TestSessionHandle(session));
  if (found == nullptr) return false;
  *id = found->host;
  return true;
}

bool CSessionTestProvider::ReleaseSessionInfo(SessionRecord* session) {
  // Frees the record, so the caller's pointer must not be used afterwards. An unknown or null
  // pointer erases nothing and still gives true.
  records_.erase(session);
  return true;
}

bool CSessionTestProvider::RequestAuthTicket(SessionRecord* session, uint32_t tag, uint32_t,
                                             ISessionListener* listener) {
  // Unlike create and join, a refusal here posts no event: the request is finished and the caller
  // learns it from the return value alone.
  if (Refuses(TestSessionRequest::kAddLocalUser)) {
    FinishCurrent();
    return false;
  }
  const bool fail = Fails(TestSessionRequest::kAddLocalUser);
  // Read now, since the record may be released before a held answer runs; the answer then looks
  // the session up again.
  const uint32_t handle = TestSessionHandle(session);
  Respond(TestSessionRequest::kAddLocalUser, [this, listener, fail, handle, tag]() -> OnlineEvent* {
    const TestSession* found = fail || !running_ ? nullptr : network_.FindSession(handle);
    auto same = [this](const OnlineId& id) { return id.Equals(user_); };
    // Only a member of the lobby can be registered. Otherwise the listener gets the same event
    // with false.
    const bool member = found != nullptr && std::any_of(found->members.begin(), found->members.end(), same);
    if (member) {
      std::vector<OnlineId>& registered = network_.Side(handle)->registered;
      // Registering the same user twice leaves one entry.
      if (std::none_of(registered.begin(), registered.end(), same)) registered.push_back(user_);
    }
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnLocalPlayerRegistered, tag, member);
  });
  return true;
}

bool CSessionTestProvider::SetPlayedWith(SessionRecord*, OnlinePlayerId player, uint32_t, uint32_t tag,
                                         ISessionListener* listener) {
  // Noted at the call, whether or not a listener is given.
  playedWith_.push_back(player);
  Respond(TestSessionRequest::kCount, [listener, player, tag]() -> OnlineEvent* {
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnRemotePlayerAdded, player, tag, true);
  });
  return true;
}

bool CSessionTestProvider::EndPlayerAuth(SessionRecord* session, uint32_t tag, ISessionListener* listener) {
  if (Refuses(TestSessionRequest::kRemoveLocalUser)) {
    FinishCurrent();
    return false;
  }
  const uint32_t handle = TestSessionHandle(session);
  Respond(TestSessionRequest::kRemoveLocalUser, [this, listener, handle, tag]() -> OnlineEvent* {
    // The session may be gone by the time a held answer runs. Then there is nothing to erase, and
    // the listener is still told that the player is unregistered.
    if (CUniverseTestNetwork::SessionSide* side = network_.Side(handle))
      std::erase_if(side->registered, [this](const OnlineId& id) { return id.Equals(user_); });
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnLocalPlayerUnregistered, tag);
  });
  return true;
}

bool CSessionTestProvider::RemoveRemotePlayer(SessionRecord* session, OnlinePlayerId player,
                                              ISessionListener* listener) {
  if (Refuses(TestSessionRequest::kRemoveRemotePlayer)) {
    FinishCurrent();
    return false;
  }
  const uint32_t handle = TestSessionHandle(session);
  Respond(TestSessionRequest::kRemoveRemotePlayer, [this, listener, handle, player]() -> OnlineEvent* {
    if (CUniverseTestNetwork::SessionSide* side = network_.Side(handle)) {
      // The list holds platform ids, so the player is matched by that part of its id.
      const OnlineId who = player.GetPlatformUser();
      std::erase_if(side->registered, [who](const OnlineId& id) { return id.Equals(who); });
    }
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnRemotePlayerRemoved, player);
  });
  return true;
}

bool CSessionTestProvider::LeaveSession(SessionRecord* session) {
  if (session == nullptr) return false;
  // Takes effect at once, posts no event and keeps the record, which lives until EndSession or
  // ReleaseSessionInfo.
  network_.RemoveMember(TestSessionHandle(session), user_);
  return true;
}

bool CSessionTestProvider::EndSession(SessionRecord* session, ISessionListener* listener) {
  // Nothing refuses it: a provider that shut down still reports the session ended. The record
  // ends with the session.
  const uint32_t handle = TestSessionHandle(session);
  // This frees the record, so the handle had to be read before it; the answer works from the
  // handle alone.
  records_.erase(session);
  Respond(TestSessionRequest::kCount, [this, listener, handle]() -> OnlineEvent* {
    network_.RemoveMember(handle, user_);
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnSessionEnded);
  });
  return true;
}

bool CSessionTestProvider::InviteToSession(uint8_t user, const OnlinePlayerId* invitee, const OnlinePlayerId*,
                                           const char16_t*, const char16_t*, ISessionListener* listener) {
  // Counts attempts, so refused invitations are included.
  ++invitations_;
  // Refused: the request posts the listener's empty answer and finishes itself.
  if (!running_ || !invitationsSent_ || invitee == nullptr) return false;
  // Copied so that the answer does not depend on the caller's pointer. No lobby is touched: the
  // listener is simply told that the invitation was sent.
  const OnlinePlayerId who = *invitee;
  Respond(TestSessionRequest::kCount, [listener, user, who]() -> OnlineEvent* {
    if (listener == nullptr) return nullptr;
    return MakeOnlineEvent(0, listener, &ISessionListener::OnInviteSent, user, who, true);
  });
  return true;
}

void CSessionTestProvider::UnsupportedOp171(bool* flag) {
  if (flag != nullptr) *flag = voiceOffered_;
}

bool CSessionTestProvider::EnableLocalVoiceUser(uint32_t, uint32_t, uint32_t) {
  // Counted before the result is known, so calls after Close show up too, although they return
  // false.
  ++voiceEnableCalls_;
  return running_;
}

void CSessionTestProvider::UnsupportedOp174(uint32_t a) { speaking_ = a; }

namespace {

OnlineId MakeUser(CUniverseTestNetwork& network, OnlineId wanted) {
  // An invalid id asks for a fresh one from the network; a valid one creates the user under
  // exactly that id.
  if (!wanted.IsValid()) return network.NewUserId();
  return network.Universe().CreateUser("user", wanted);
}

}  // namespace

CUniverseTestUser::CUniverseTestUser(CUniverseTestNetwork& network, OnlineId user)
    : user_(MakeUser(network, user)), client_(std::make_unique<LocalClient>(network.Universe(), user_)) {
  // The factory captures the heap object behind this reference, not the local name, so it stays
  // valid as long as client_ does.
  LocalClient& client = *client_;
  stack_ = std::make_unique<COnlineTestStack>(
      [&client, &network](IOnlineEventSink& sink) {
        return std::make_unique<CSessionTestProvider>(sink, client, network);
      },
      &network.Clock());
  // The cast holds because the factory above makes exactly this type. The stack keeps ownership;
  // provider_ is just a typed view of it.
  provider_ = static_cast<CSessionTestProvider*>(&stack_->Provider());
  provider_->Initialize(0, nullptr);
}

CUniverseTestUser::~CUniverseTestUser() {
  stack_.reset();  // the provider shuts its services down before the client goes
  client_.reset();
}

}  // namespace qv
