// COnlineTalkers: the core's voice-talker registries. Local talkers (the players at this machine,
// by local user index; this engine has one slot, user 0) and remote talkers (other players, by
// OnlinePlayerId) record the sessions each belongs to, which remote talkers the local user hears,
// two mute flags per pair and whether each talker is speaking. The registries decide what the
// provider is told and which talking-started and talking-stopped callbacks the game receives
// (RunVoiceStep, from COnlineService::Update).
//
// Contract
// - User gates are the facade's: these operations assume the gate passed. A local user index
//   other than 0 is refused (nothing is done, no output is written).
// - Remote talkers are found by walking the ring from its oldest entry, asking the provider's
//   ArePlayerIdsEqual; new talkers go to the front.
// - The effective listen value told to the provider is 0 while either mute flag is set.
// - Talking flags change only in RunVoiceStep, so started and stopped callbacks alternate.
//
// Threads: no lock; the thread that calls COnlineService::Update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/online/OnlineProvider.h"

namespace qv {

class COnlineTalkers {
 public:
  explicit COnlineTalkers(IOnlineProvider& provider);
  ~COnlineTalkers();
  COnlineTalkers(const COnlineTalkers&) = delete;
  COnlineTalkers& operator=(const COnlineTalkers&) = delete;

  // Creates the local talker when missing and adds the session (once).
  bool AddLocalUserToSession(SessionRecord* session, uint8_t user);
  // False unless the local talker exists and belongs to the session; removes the session and
  // deletes the talker when it then has no session and is not registered.
  bool RemoveLocalUserFromSession(SessionRecord* session, uint8_t user);
  // Finds or creates (with `user`) the remote talker and adds the session (once).
  void AddRemotePlayerToSession(SessionRecord* session, const OnlinePlayerId& player, uint8_t user);
  // Removes the session from a known talker and deletes it when it has none left.
  void RemoveRemotePlayerFromSession(SessionRecord* session, const OnlinePlayerId& player);
  // Removes the session from local talker 0 and every remote talker (deleting those left without
  // a session, local talker 0 only when not registered). The provider call is the facade's.
  void LeaveSession(SessionRecord* session);

  void SetLocalVoiceListener(uint8_t user, uint32_t channel, IOnlineVoiceListener* listener);
  void ClearLocalVoiceListener(uint8_t user, uint32_t channel);
  void HasLocalVoiceListener(uint8_t user, uint32_t channel, bool* has);
  void RegisterRemoteTalker(const OnlinePlayerId& player, uint32_t word, uint32_t channel);
  void UnregisterRemoteTalker(const OnlinePlayerId& player, uint32_t word, uint32_t channel);
  void SubmitRemoteVoice(const OnlinePlayerId& player, const void* data, uint32_t bytes);
  void SetTalkerListenValue(uint8_t user, const OnlinePlayerId& player, uint32_t value);
  void SetAllTalkersListenValue(uint8_t user, uint32_t value);
  // which: 0 mute A, 1 mute B.
  void SetTalkerMute(uint8_t user, const OnlinePlayerId& player, int which, bool flag);
  void GetTalkerMute(uint8_t user, const OnlinePlayerId& player, int which, bool* flag);
  void SetVoiceChannel(uint32_t a, uint32_t channel);
  uint32_t GetVoiceChannel() const { return voiceChannel_; }
  // At most 2048 characters; valid until the next dump.
  const char* DumpVoiceState();

  // The voice step of COnlineService::Update.
  void RunVoiceStep();

  // For tests: whether local talker 0 exists and is registered.
  bool HasLocalTalker() const;
  bool IsLocalTalkerRegistered() const;
  size_t GetRemoteTalkerCount() const;

 private:
  struct RemoteTalker;
  struct TalkerLink;
  struct LocalTalker;

  RemoteTalker* FindRemote(const OnlinePlayerId& player);
  TalkerLink* FindLink(const RemoteTalker* remote);
  // Local talker 0 for a user index the table holds; null otherwise or when missing.
  LocalTalker* LocalFor(uint8_t user);
  // Deletes local talker 0 when it has no session and is not registered.
  void DropLocalIfUnused();
  // Deletes the remote talker (and local talker 0's link to it).
  void DeleteRemote(RemoteTalker* remote);
  void RemoveLink(const RemoteTalker* remote);
  void TellListenValue(uint8_t user, const RemoteTalker& remote, const TalkerLink& link);

  IOnlineProvider& provider_;
  std::unique_ptr<LocalTalker> local_;
  std::vector<std::unique_ptr<RemoteTalker>> remotes_;  // oldest first; new talkers at the back
  uint32_t voiceChannel_ = 2;
  std::string dump_;
};

}  // namespace qv
