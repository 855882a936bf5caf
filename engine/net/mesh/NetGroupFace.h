// The face of a net group that the game module calls: the group's operations and its listener's
// events in their slot order. The engine's CNetGroup (group/NetGroup.h) implements it; that
// header tells how the group works.
//
// A net group pairs an online-service session (a lobby) with a peer-to-peer session mesh: it
// keeps one member per player, exchanges member identities, forwards game messages between
// players and keeps a lock that refuses new joiners.
//
// Threads: main thread only; the game module calls Update once per frame, and the listener's
// events are raised inside Update and inside the online service's own update.
#pragma once

#include <cstdint>

#include "engine/net/online/NetOnlineService.h"

namespace qv {

class CNetMessageRead;

// End kinds of a group.
enum NetGroupEndKind : uint32_t {
  kNetGroupEndNone = 0,
  kNetGroupEndCreatingFailed = 1,
  kNetGroupEndJoiningFailed = 2,
  kNetGroupEndSessionEnded = 3,
};

class INetGroupListener {
 public:
  virtual ~INetGroupListener() = default;                                                           // 0
  virtual void OnSessionCreated(bool /*success*/) {}                                                // 1
  virtual void OnSessionJoined(bool /*success*/, uint32_t /*reason*/, uint8_t /*detail*/) {}        // 2
  virtual void OnSessionEnded(uint32_t /*reason*/, uint8_t /*detail*/) {}                           // 3
  virtual void OnMemberJoined(OnlinePlayerId /*player*/) {}                                         // 4
  virtual void OnMemberLeft(OnlinePlayerId /*player*/, uint32_t /*reason*/, uint8_t /*detail*/) {}  // 5
  // `message` is positioned after the 4-bit id.
  virtual void OnMessage(CNetMessageRead* /*message*/, uint32_t /*id*/, OnlinePlayerId /*sender*/) {}  // 6
  virtual void OnUnlocked() {}                                                                         // 7
  virtual void OnLocked() {}                                                                           // 8
  virtual bool AcceptJoin(uint8_t* /*refusalReason*/, CNetMessageRead* /*joinData*/) { return true; }  // 9
  // The online service's answer to InviteToSession: whether the invitation went out.
  virtual void OnInvitationSent(OnlinePlayerId /*invitee*/, bool /*sent*/) {}  // 10
};

class INetGroup {
 public:
  // Destroys the mesh and frees what the group holds.
  virtual ~INetGroup() = default;  // 0
  virtual bool IsInSession() = 0;  // 1
  virtual bool IsIdle() = 0;       // 2
  // Not owned; null for none.
  virtual void SetListener(INetGroupListener* listener) = 0;         // 3
  virtual bool CreateSession(ISessionSettingsSource* settings) = 0;  // 4
  // joinData may be null; the group keeps a clone.
  virtual bool JoinSession(ISessionSettingsSource* searchResult, CNetMessageRead* joinData) = 0;  // 5
  virtual bool Leave() = 0;                                                                       // 6
  virtual void Update() = 0;                                                                      // 7
  virtual void Reserved8() {}                                                                     // 8
  // In session only: invites `invitee`; the texts (UTF-16, may be null) are passed on.
  virtual void InviteToSession(const OnlinePlayerId& invitee, const char16_t* a, const char16_t* b) = 0;  // 9
  virtual void KickPlayer(const OnlinePlayerId& player, uint8_t reason) = 0;              // 10
  virtual bool Reserved11() { return false; }                                             // 11
  virtual bool IsHost() = 0;                                                              // 12
  virtual bool SendToAll(CNetMessageRead* message) = 0;                                   // 13
  virtual bool SendToPlayer(CNetMessageRead* message, const OnlinePlayerId& player) = 0;  // 14
  virtual bool SendToHost(CNetMessageRead* message) = 0;                                  // 15
  virtual bool Lock() = 0;                                                                // 16
  virtual bool Unlock() = 0;                                                              // 17
  virtual bool IsLocked() = 0;                                                            // 18
  virtual bool SetOpen(bool open) = 0;                                                    // 19
  virtual void Reserved20() {}                                                            // 20
  virtual void Reserved21() {}                                                            // 21
  virtual void EnableSessionVoice() = 0;                                                  // 22
  virtual void SetLocalSpeaking() = 0;                                                    // 23
};

}  // namespace qv
