// The records behind COnlineTalkers: remote talkers, local talker 0 and the links between them.
// Shared by the registry operations and the voice-state dump.
//
// Threads: as COnlineTalkers (no lock).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/online/talkers/OnlineTalkers.h"
#include "engine/online/talkers/TalkerSessionSet.h"

namespace qv {

inline constexpr uint32_t kTalkerChannelCount = 2;

struct COnlineTalkers::RemoteTalker {
  OnlinePlayerId id;
  uint8_t user = 0;
  bool registered = false;
  bool talking = false;
  bool channels[2] = {};
  TalkerSessionSet sessions;
};

struct COnlineTalkers::TalkerLink {
  RemoteTalker* remote = nullptr;
  uint32_t listenValue = 0;  // 1 means listening
  bool muteA = false;
  bool muteB = false;

  bool Muted() const { return muteA || muteB; }
};

struct COnlineTalkers::LocalTalker {
  uint8_t user = 0;
  IOnlineVoiceListener* voiceListeners[2] = {};
  bool talking = false;
  bool registered = false;                         // the provider was told (EnableVoicePackets)
  std::vector<std::unique_ptr<TalkerLink>> links;  // ring order, oldest first
  TalkerSessionSet sessions;
};

}  // namespace qv
