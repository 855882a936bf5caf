// The local user's friends, persona and presence, and the platform's overlay.
// Contract: names and presence texts are UTF-8, copied into the caller's buffer, cut to its
// capacity and terminated (a capacity of 0 writes nothing); nothing returned points into the
// layer. Indices out of range answer an invalid id.
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"
#include "engine/online/platform/PlatformCodes.h"

namespace qv {

// What a friend is playing.
struct FriendGameInfo {
  uint64_t gameId = 0;  // the application id in the low 24 bits
  uint32_t gameIp = 0;
  uint16_t gamePort = 0;
  uint16_t queryPort = 0;
  OnlineId lobby;
};

class PlatformFriends {
 public:
  virtual ~PlatformFriends() = default;

  virtual bool GetPersonaName(char* name, uint32_t capacity) = 0;
  virtual PersonaState GetPersonaState() = 0;

  virtual uint32_t GetFriendCount(FriendFlags flags) = 0;
  virtual OnlineId GetFriendByIndex(uint32_t index, FriendFlags flags) = 0;
  // False (with an empty text) for a user the platform knows nothing of.
  virtual bool GetFriendPersonaName(OnlineId user, char* name, uint32_t capacity) = 0;
  virtual PersonaState GetFriendPersonaState(OnlineId user) = 0;
  virtual bool GetFriendGamePlayed(OnlineId user, FriendGameInfo* game) = 0;
  // False (with an empty text) when the key is not set.
  virtual bool GetFriendRichPresence(OnlineId user, const char* key, char* value, uint32_t capacity) = 0;
  virtual bool SetRichPresence(const char* key, const char* value) = 0;
  virtual FriendRelationship GetFriendRelationship(OnlineId user) = 0;
  virtual bool HasFriend(OnlineId user, FriendFlags flags) = 0;
  // An image handle for GetImageRgba; 0 when there is none.
  virtual int32_t GetMediumFriendAvatar(OnlineId user) = 0;
  // PlatformUserRestriction bits.
  virtual uint32_t GetUserRestrictions() = 0;

  virtual void SetInGameVoiceSpeaking(OnlineId user, bool speaking) = 0;
  virtual void SetPlayedWith(OnlineId user) = 0;
  virtual bool InviteUserToLobby(OnlineId user, OnlineId lobby) = 0;

  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, OnlineId user) = 0;
  virtual void ActivateGameOverlayToStore(uint32_t appId, uint32_t flag) = 0;
};

}  // namespace qv
