// Test kit of the voice-talker registries: registries over a RecordingProvider, a voice listener
// that logs its callbacks, and a session built in one call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/online/talkers/OnlineTalkers.h"
#include "tests/online/fakes/RecordingProvider.h"

namespace qv::test {

class NoEventSink : public IOnlineEventSink {
 public:
  void PostEvent(OnlineEvent* event) override { delete event; }
  OnlineRequestToken GetCurrentRequest() const override { return {}; }
  void FinishRequest(OnlineRequestToken) override {}
};

class LoggingVoiceListener : public IOnlineVoiceListener {
 public:
  void OnLocalTalkingStarted() override { log.push_back("local+"); }
  void OnLocalTalkingStopped() override { log.push_back("local-"); }
  void OnRemoteTalkingStarted(OnlinePlayerId player) override {
    log.push_back("remote+" + std::to_string(AccountOf(player)));
  }
  void OnRemoteTalkingStopped(OnlinePlayerId player) override {
    log.push_back("remote-" + std::to_string(AccountOf(player)));
  }
  // The callbacks since the last call.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
};

struct TalkersUnderTest {
  NoEventSink sink;
  RecordingProvider provider{sink};
  COnlineTalkers talkers{provider};
  SessionRecord session;
  SessionRecord otherSession;

  // Local talker 0 and the remote players (by account number) in `session`, each registered on
  // `channel` (which links them to local talker 0 with listen value 0).
  void Join(const std::vector<uint32_t>& accounts, uint32_t channel = 0) {
    talkers.AddLocalUserToSession(&session, 0);
    for (uint32_t account : accounts) {
      talkers.AddRemotePlayerToSession(&session, PlayerWithAccount(account), 0);
      talkers.RegisterRemoteTalker(PlayerWithAccount(account), 0, channel);
    }
    provider.ClearCalls();
  }

  // The provider's calls (name and words) since the last look, as text.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> text;
    for (const RecordingProvider::Call& call : provider.Calls()) {
      std::string line = call.name;
      for (uint64_t word : call.words) line += " " + std::to_string(word);
      text.push_back(line);
    }
    provider.ClearCalls();
    return text;
  }
};

}  // namespace qv::test
