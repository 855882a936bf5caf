#include <algorithm>
#include <cstring>

#include "tests/online/localprovider/LocalTestOnline.h"

namespace qv {

void CLocalTestOnlineService::SetRefuse(LocalTestRequest request, bool refuse) {
  refuse_[static_cast<int>(request)] = refuse;
}

void CLocalTestOnlineService::SetFail(LocalTestRequest request, bool fail) {
  fail_[static_cast<int>(request)] = fail;
}

void CLocalTestOnlineService::SetHold(LocalTestRequest request, bool hold) {
  hold_[static_cast<int>(request)] = hold;
}

void CLocalTestOnlineService::Queue(LocalTestRequest request, INetOnlineServiceListener* listener,
                                    std::function<void()> deliver) {
  pending_.push_back(Completion{request, listener, nullptr, std::move(deliver)});
}

void CLocalTestOnlineService::Update() {
  Pump();
  if (delivering_) return;  // an event handler that calls Update gets nothing more this time
  // Only what was requested before this Update is due; requests made by the handlers wait for the
  // next one.
  std::deque<Completion> due = std::move(pending_);
  pending_.clear();
  // Held completions stay queued ahead of anything requested from here on.
  for (auto it = due.begin(); it != due.end();) {
    if (Holds(it->request)) {
      pending_.push_back(std::move(*it));
      it = due.erase(it);
    } else {
      ++it;
    }
  }
  forgottenDuringDelivery_.clear();
  delivering_ = true;
  for (Completion& completion : due) {
    const void* target = completion.listener != nullptr
                             ? static_cast<const void*>(completion.listener)
                             : static_cast<const void*>(completion.invitationListener);
    if (std::find(forgottenDuringDelivery_.begin(), forgottenDuringDelivery_.end(), target) !=
        forgottenDuringDelivery_.end())
      continue;
    completion.deliver();
  }
  delivering_ = false;
  forgottenDuringDelivery_.clear();
}

void CLocalTestOnlineService::ForgetListener(INetOnlineServiceListener* listener) {
  std::erase_if(pending_, [listener](const Completion& c) { return c.listener == listener; });
  if (delivering_) forgottenDuringDelivery_.push_back(listener);
}

void CLocalTestOnlineService::ForgetInvitationListener(IInvitationListener* listener) {
  std::erase_if(pending_, [listener](const Completion& c) { return c.invitationListener == listener; });
  if (delivering_) forgottenDuringDelivery_.push_back(listener);
}

bool CLocalTestOnlineService::CreateSession(ISessionSettingsSource* source,
                                            INetOnlineServiceListener* listener) {
  if (!running_ || Refuses(LocalTestRequest::kCreateSession)) return false;
  SessionSettings settings;
  if (source != nullptr) source->FillSettings(settings);
  const bool fail = Fails(LocalTestRequest::kCreateSession);
  const uint8_t maxMembers = settings.maxMembers;
  const bool open = settings.open != 0;
  Queue(LocalTestRequest::kCreateSession, listener, [this, listener, fail, maxMembers, open] {
    const uint32_t handle = fail || !running_ ? 0 : network_.AddSession(user_, maxMembers, open);
    if (listener != nullptr) listener->OnSessionCreated(handle);
  });
  return true;
}

bool CLocalTestOnlineService::JoinSearchResult(ISessionSettingsSource* searchResult,
                                               INetOnlineServiceListener* listener) {
  if (!running_ || Refuses(LocalTestRequest::kJoinSearchResult)) return false;
  SessionSettings settings;
  if (searchResult != nullptr) searchResult->FillSettings(settings);
  auto* result = dynamic_cast<CLocalTestSearchResult*>(searchResult);
  const uint32_t wanted = result != nullptr ? result->GetSession() : 0;
  const bool fail = Fails(LocalTestRequest::kJoinSearchResult);
  Queue(LocalTestRequest::kJoinSearchResult, listener, [this, listener, fail, wanted] {
    LocalTestSession* session = fail || !running_ ? nullptr : network_.FindSessionMutable(wanted);
    bool joined = session != nullptr && session->open &&
                  (session->maxMembers == 0 || session->members.size() < session->maxMembers);
    if (joined) {
      auto same = [this](const OnlineId& id) { return id.Equals(user_); };
      if (std::none_of(session->members.begin(), session->members.end(), same))
        session->members.push_back(user_);
    }
    if (listener != nullptr) listener->OnSessionJoined(joined ? wanted : 0);
  });
  return true;
}

void CLocalTestOnlineService::GetSessionIdChecked(uint32_t session, OnlineId* id) {
  if (const LocalTestSession* found = network_.FindSession(session)) *id = found->host;
}

bool CLocalTestOnlineService::RequestAuthTicket(uint32_t session, uint8_t userIndex, uint32_t,
                                                INetOnlineServiceListener* listener) {
  if (!running_ || Refuses(LocalTestRequest::kRequestAuthTicket)) return false;
  const bool fail = Fails(LocalTestRequest::kRequestAuthTicket);
  Queue(LocalTestRequest::kRequestAuthTicket, listener, [this, listener, fail, session, userIndex] {
    LocalTestSession* found = fail || !running_ ? nullptr : network_.FindSessionMutable(session);
    auto same = [this](const OnlineId& id) { return id.Equals(user_); };
    const bool member = found != nullptr && std::any_of(found->members.begin(), found->members.end(), same);
    if (member && std::none_of(found->registered.begin(), found->registered.end(), same))
      found->registered.push_back(user_);
    if (listener != nullptr) listener->OnLocalUserRegistered(userIndex, member);
  });
  return true;
}

void CLocalTestOnlineService::SetPlayedWith(uint32_t, OnlinePlayerId player) {
  playedWith_.push_back(player);
}

bool CLocalTestOnlineService::CheckPlayerCompatibility(uint32_t session, uint8_t userIndex,
                                                       INetOnlineServiceListener* listener) {
  if (!running_ || Refuses(LocalTestRequest::kCheckPlayerCompatibility)) return false;
  Queue(LocalTestRequest::kCheckPlayerCompatibility, listener, [this, listener, session, userIndex] {
    if (LocalTestSession* found = network_.FindSessionMutable(session))
      std::erase_if(found->registered, [this](const OnlineId& id) { return id.Equals(user_); });
    if (listener != nullptr) listener->OnLocalUserUnregistered(userIndex);
  });
  return true;
}

bool CLocalTestOnlineService::QueueProviderRequest72(uint32_t session, OnlinePlayerId player,
                                                     INetOnlineServiceListener* listener) {
  if (!running_ || Refuses(LocalTestRequest::kQueueProviderRequest72)) return false;
  Queue(LocalTestRequest::kQueueProviderRequest72, listener, [this, listener, session, player] {
    if (LocalTestSession* found = network_.FindSessionMutable(session)) {
      const OnlineId who = player.GetPlatformUser();
      std::erase_if(found->registered, [who](const OnlineId& id) { return id.Equals(who); });
    }
    if (listener != nullptr) listener->OnPlayerUnregistered(player);
  });
  return true;
}

void CLocalTestOnlineService::LeaveSession(uint32_t session) { network_.RemoveMember(session, user_); }

void CLocalTestOnlineService::EndSession(uint32_t session, INetOnlineServiceListener* listener) {
  // Nothing can refuse it: a service that shut down still reports the session ended.
  Queue(LocalTestRequest::kCount, listener, [this, listener, session] {
    network_.RemoveMember(session, user_);
    if (listener != nullptr) listener->OnSessionEnded();
  });
}

bool CLocalTestOnlineService::ProviderQuery98(uint8_t, OnlinePlayerId* player) {
  if (!running_) return false;
  *player = OnlinePlayerId::ForPlatformUser(user_);
  return true;
}

void CLocalTestOnlineService::ProviderOp107(const OnlinePlayerId& a, const OnlinePlayerId& b, bool* same) {
  if (a.kind == OnlinePlayerId::kKindPlatform && b.kind == OnlinePlayerId::kKindPlatform) {
    if (a.GetPlatformUser().IsValid() && a.GetPlatformUser().Equals(b.GetPlatformUser())) *same = true;
    return;
  }
  if (a.kind == b.kind && std::memcmp(a.data, b.data, sizeof a.data) == 0 && a.trailing == b.trailing)
    *same = true;
}

void CLocalTestOnlineService::InviteToSession(uint8_t, uint32_t, const OnlinePlayerId&, uint32_t, uint32_t,
                                              IInvitationListener* listener) {
  ++invitations_;
  if (!running_ || listener == nullptr) return;
  const auto event = invitationEvent_;
  pending_.push_back(Completion{
      LocalTestRequest::kCount, nullptr, listener, [listener, event] { listener->OnInvitationEvent(event.first, event.second); }});
}

void CLocalTestOnlineService::UnsupportedOp171(bool* flag) {
  if (flag != nullptr) *flag = voiceOffered_;
}

void CLocalTestOnlineService::GetVoiceSampleRate(uint32_t, uint32_t, uint32_t) { ++voiceSampleRateCalls_; }

void CLocalTestOnlineService::SetSpeaking(uint32_t speaking) { speaking_ = speaking; }

}  // namespace qv
