// The voice-talker registries: local talker 0, the remote talkers, their sessions, links, mute
// flags, and the voice step that reports talking changes to the game.
#include "engine/online/talkers/OnlineTalkers.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/online/talkers/TalkerRecords.h"

namespace qv {

COnlineTalkers::COnlineTalkers(IOnlineProvider& provider) : provider_(provider) {}

// Defined here because the unique_ptr members need the complete record types to delete them, and
// the class header only declares those types.
COnlineTalkers::~COnlineTalkers() = default;

COnlineTalkers::LocalTalker* COnlineTalkers::LocalFor(uint8_t user) {
  return user == 0 ? local_.get() : nullptr;
}

COnlineTalkers::RemoteTalker* COnlineTalkers::FindRemote(const OnlinePlayerId& player) {
  for (const std::unique_ptr<RemoteTalker>& remote : remotes_) {
    // Reset for each candidate, so a comparison that leaves the output unwritten counts as no
    // match.
    bool same = false;
    provider_.ArePlayerIdsEqual(remote->id, player, &same);
    if (same) return remote.get();
  }
  return nullptr;
}

COnlineTalkers::TalkerLink* COnlineTalkers::FindLink(const RemoteTalker* remote) {
  // Accepting null lets callers pass FindRemote's result straight in and test only the link.
  if (local_ == nullptr || remote == nullptr) return nullptr;
  for (const std::unique_ptr<TalkerLink>& link : local_->links) {
    if (link->remote == remote) return link.get();
  }
  return nullptr;
}

void COnlineTalkers::RemoveLink(const RemoteTalker* remote) {
  if (local_ == nullptr) return;
  std::vector<std::unique_ptr<TalkerLink>>& links = local_->links;
  links.erase(
      std::remove_if(links.begin(), links.end(),
                     [remote](const std::unique_ptr<TalkerLink>& link) { return link->remote == remote; }),
      links.end());
}

void COnlineTalkers::DropLocalIfUnused() {
  // The local talker owns its links, so dropping it also discards every listen value and mute
  // flag. Either a session or the registration is enough to keep it.
  if (local_ != nullptr && local_->sessions.IsEmpty() && !local_->registered) local_.reset();
}

void COnlineTalkers::DeleteRemote(RemoteTalker* remote) {
  // Links hold raw pointers to remote talkers, so the link must go before the record is freed. The
  // caller's pointer dangles once this method returns.
  RemoveLink(remote);
  // The talker must be in remotes_: erasing the end iterator is undefined.
  remotes_.erase(
      std::find_if(remotes_.begin(), remotes_.end(),
                   [remote](const std::unique_ptr<RemoteTalker>& r) { return r.get() == remote; }));
}

void COnlineTalkers::TellListenValue(uint8_t user, const RemoteTalker& remote, const TalkerLink& link) {
  // Muting changes only what the provider hears, not the stored value. With listenValue 1 and
  // muteB set it is told 0; once both flags are clear it is told 1 again.
  provider_.SetTalkerEnabled(user, remote.id, remote.user, link.Muted() ? 0 : link.listenValue);
}

// ---- Sessions ----

bool COnlineTalkers::AddLocalUserToSession(SessionRecord* session, uint8_t user) {
  if (user != 0) return false;
  if (local_ == nullptr) {
    local_ = std::make_unique<LocalTalker>();
    local_->user = user;
  }
  local_->sessions.Add(session);
  return true;
}

bool COnlineTalkers::RemoveLocalUserFromSession(SessionRecord* session, uint8_t user) {
  LocalTalker* local = LocalFor(user);
  // The null test comes first; a failed removal returns before the talker can be dropped.
  if (local == nullptr || !local->sessions.Remove(session)) return false;
  DropLocalIfUnused();
  return true;
}

void COnlineTalkers::AddRemotePlayerToSession(SessionRecord* session, const OnlinePlayerId& player,
                                              uint8_t user) {
  RemoteTalker* remote = FindRemote(player);
  // `user` is used only for a new record; a talker already known keeps the index it was created
  // with.
  if (remote == nullptr) {
    auto created = std::make_unique<RemoteTalker>();
    created->id = player;
    created->user = user;
    remote = created.get();
    remotes_.push_back(std::move(created));
  }
  remote->sessions.Add(session);
}

void COnlineTalkers::RemoveRemotePlayerFromSession(SessionRecord* session, const OnlinePlayerId& player) {
  RemoteTalker* remote = FindRemote(player);
  if (remote == nullptr || !remote->sessions.Remove(session)) return;
  if (remote->sessions.IsEmpty()) DeleteRemote(remote);
}

void COnlineTalkers::LeaveSession(SessionRecord* session) {
  if (session == nullptr) return;
  if (local_ != nullptr) {
    local_->sessions.Remove(session);
    DropLocalIfUnused();
  }
  for (size_t i = 0; i < remotes_.size();) {
    RemoteTalker* remote = remotes_[i].get();
    // Remove must succeed first, so only a talker that really left this session can be deleted
    // here.
    if (remote->sessions.Remove(session) && remote->sessions.IsEmpty()) {
      // The index stays put because erasing shifts the later entries down. If the second of three
      // talkers goes at i = 1, the third moves to index 1 and is examined next.
      DeleteRemote(remote);
    } else {
      ++i;
    }
  }
}

// ---- Local voice listeners ----

void COnlineTalkers::SetLocalVoiceListener(uint8_t user, uint32_t channel, IOnlineVoiceListener* listener) {
  if (user != 0 || channel >= kTalkerChannelCount) return;
  if (local_ == nullptr) {
    local_ = std::make_unique<LocalTalker>();
    local_->user = user;
  }
  local_->voiceListeners[channel] = listener;
  // The provider is told once per registration: a listener on the second channel, or a replacement
  // on the same one, only changes the pointer.
  if (!local_->registered) {
    provider_.EnableVoicePackets(user);
    local_->registered = true;
  }
}

void COnlineTalkers::ClearLocalVoiceListener(uint8_t user, uint32_t channel) {
  if (user != 0 || channel >= kTalkerChannelCount) return;
  if (local_ != nullptr) {
    local_->voiceListeners[channel] = nullptr;
    // 1 - channel is the other channel (0 gives 1, 1 gives 0). While it has a listener, the user
    // stays registered.
    if (local_->voiceListeners[1 - channel] != nullptr) return;
  }
  // Also reached when there is no local talker, so the provider is told even without a record
  // here.
  provider_.UnregisterTalker(user);
  if (local_ != nullptr) {
    local_->registered = false;
    DropLocalIfUnused();
  }
}

void COnlineTalkers::HasLocalVoiceListener(uint8_t user, uint32_t channel, bool* has) {
  if (user != 0 || has == nullptr) return;
  if (local_ != nullptr) {
    *has = channel < kTalkerChannelCount && local_->voiceListeners[channel] != nullptr;
  } else {
    // Without a local talker the provider answers for the user as a whole, and `channel` plays no
    // part.
    provider_.IsVoicePacketsEnabled(user, has);
  }
}

// ---- Remote talkers ----

void COnlineTalkers::RegisterRemoteTalker(const OnlinePlayerId& player, uint32_t word, uint32_t channel) {
  if (channel >= kTalkerChannelCount) return;
  RemoteTalker* remote = FindRemote(player);
  // Only players already added to a session have a record, so AddRemotePlayerToSession has to come
  // first.
  if (remote == nullptr) return;
  provider_.RegisterTalker(remote->id, remote->user, word, channel);
  // The link is made only while a local talker exists. Registering the second channel finds the
  // existing link and keeps its listen value and mute flags.
  if (local_ != nullptr && FindLink(remote) == nullptr) {
    auto link = std::make_unique<TalkerLink>();
    link->remote = remote;
    local_->links.push_back(std::move(link));
    // A new link starts with listenValue 0, and this brings the provider into step with it.
    provider_.SetTalkerEnabled(0, remote->id, remote->user, 0);
  }
  remote->registered = true;
  remote->channels[channel] = true;
}

void COnlineTalkers::UnregisterRemoteTalker(const OnlinePlayerId& player, uint32_t word, uint32_t channel) {
  if (channel >= kTalkerChannelCount) return;
  RemoteTalker* remote = FindRemote(player);
  if (remote == nullptr) return;
  remote->channels[channel] = false;
  // The link lasts until both channels are off; its listen value and mute flags go with it, and a
  // later registration starts from the defaults.
  if (!remote->channels[0] && !remote->channels[1]) {
    RemoveLink(remote);
    remote->registered = false;
  }
  provider_.UnregisterTalkerForUser(remote->id, remote->user, word, channel);
}

void COnlineTalkers::SubmitRemoteVoice(const OnlinePlayerId& player, const void* data, uint32_t bytes) {
  RemoteTalker* remote = FindRemote(player);
  if (remote == nullptr || !remote->registered) return;
  provider_.SubmitRemoteVoice(remote->id, remote->user, data, bytes);
}

// ---- Listen values and mute flags ----

void COnlineTalkers::SetTalkerListenValue(uint8_t user, const OnlinePlayerId& player, uint32_t value) {
  if (LocalFor(user) == nullptr) return;
  RemoteTalker* remote = FindRemote(player);
  TalkerLink* link = FindLink(remote);
  if (link == nullptr) return;
  link->listenValue = value;
  // While muted the value is only stored, since the provider should keep hearing 0; SetTalkerMute
  // sends it after the last flag is cleared.
  if (!link->Muted()) TellListenValue(user, *remote, *link);
}

void COnlineTalkers::SetAllTalkersListenValue(uint8_t user, uint32_t value) {
  LocalTalker* local = LocalFor(user);
  if (local == nullptr) return;
  for (const std::unique_ptr<TalkerLink>& link : local->links) {
    link->listenValue = value;
    if (!link->Muted()) TellListenValue(user, *link->remote, *link);
  }
}

void COnlineTalkers::SetTalkerMute(uint8_t user, const OnlinePlayerId& player, int which, bool flag) {
  if (LocalFor(user) == nullptr || (which != 0 && which != 1)) return;
  RemoteTalker* remote = FindRemote(player);
  TalkerLink* link = FindLink(remote);
  if (link == nullptr) return;
  (which == 0 ? link->muteA : link->muteB) = flag;
  // Sent on every change: clearing muteA while muteB is still set repeats the 0.
  TellListenValue(user, *remote, *link);
}

void COnlineTalkers::GetTalkerMute(uint8_t user, const OnlinePlayerId& player, int which, bool* flag) {
  if (LocalFor(user) == nullptr || flag == nullptr || (which != 0 && which != 1)) return;
  const TalkerLink* link = FindLink(FindRemote(player));
  // Without a link the caller's output is left as it was.
  if (link == nullptr) return;
  *flag = which == 0 ? link->muteA : link->muteB;
}

void COnlineTalkers::SetVoiceChannel(uint32_t a, uint32_t channel) {
  // Stored without a range check; RunVoiceStep tests it, and a value of 2 or more, such as the
  // initial 2, makes that step do nothing.
  voiceChannel_ = channel;
  provider_.SetActiveVoiceUser(a, channel);
}

// ---- The voice step ----

void COnlineTalkers::RunVoiceStep() {
  // Copied so that a callback calling SetVoiceChannel takes effect from the next step, not halfway
  // through this one.
  const uint32_t channel = voiceChannel_;
  if (channel >= kTalkerChannelCount || local_ == nullptr || local_->voiceListeners[channel] == nullptr)
    return;
  // A callback may change the registries: everything is looked up again after each one.
  for (size_t i = 0; i < remotes_.size(); ++i) {
    if (local_ == nullptr || local_->voiceListeners[channel] == nullptr) return;
    RemoteTalker* remote = remotes_[i].get();
    const TalkerLink* link = FindLink(remote);
    // A skipped talker is not polled and keeps its talking flag as it stands.
    if (!remote->channels[channel] || link == nullptr || link->listenValue != 1) continue;
    bool talking = false;
    provider_.IsRemoteTalking(remote->id, remote->user, &talking);
    // Copied because the callback may delete this talker, which would leave a reference to its id
    // dangling.
    const OnlinePlayerId id = remote->id;
    // Muting holds back only the start. A talker muted while speaking still gets its stopped
    // callback when it falls silent, which keeps the pairs complete.
    if (talking && !remote->talking && !link->Muted()) {
      // The flag changes before the callback because `remote` may be gone afterwards; nothing
      // below touches it again in this pass.
      remote->talking = true;
      local_->voiceListeners[channel]->OnRemoteTalkingStarted(id);
    } else if (!talking && remote->talking) {
      remote->talking = false;
      local_->voiceListeners[channel]->OnRemoteTalkingStopped(id);
    }
  }
  // The last remote callback may have removed the local talker or its listener, so both are tested
  // again before use.
  if (local_ == nullptr || local_->voiceListeners[channel] == nullptr) return;
  bool talking = false;
  provider_.IsLocalTalking(0, &talking);
  if (talking && !local_->talking) {
    // As with remote talkers, the flag is set first, since the callback may drop local_.
    local_->talking = true;
    local_->voiceListeners[channel]->OnLocalTalkingStarted();
  } else if (!talking && local_->talking) {
    local_->talking = false;
    local_->voiceListeners[channel]->OnLocalTalkingStopped();
  }
}

// ---- Inspection ----

bool COnlineTalkers::HasLocalTalker() const { return local_ != nullptr; }

bool COnlineTalkers::IsLocalTalkerRegistered() const { return local_ != nullptr && local_->registered; }

size_t COnlineTalkers::GetRemoteTalkerCount() const { return remotes_.size(); }

}  // namespace qv
