// A universe context for testing one part alone: a manual clock, handles counted from 1 and the
// posted items kept per user in order. The other parts are not there (State aborts).
#pragma once

#include <cstdlib>
#include <map>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"

namespace qv::test {

class RecordingContext final : public UniverseContext {
 public:
  uint32_t NowMs() override { return now; }
  PlatformCallHandle NewCallHandle() override { return ++lastHandle; }
  void Post(OnlineId user, UniverseItem item) override { posted[user.ToU64()].push_back(std::move(item)); }
  bool IsSignedIn(OnlineId) override { return true; }
  uint64_t NextRandom() override { return 4; }
  UniverseState& State() override { std::abort(); }

  // Takes the items posted to `user` so far.
  std::vector<UniverseItem> Take(OnlineId user) {
    std::vector<UniverseItem> items = std::move(posted[user.ToU64()]);
    posted.erase(user.ToU64());
    return items;
  }

  uint32_t now = 0;
  PlatformCallHandle lastHandle = 0;
  std::map<uint64_t, std::vector<UniverseItem>> posted;
};

inline OnlineId TestUser(uint32_t account) { return OnlineId{account, (1u << 24) | (1u << 20) | 1u}; }

}  // namespace qv::test
