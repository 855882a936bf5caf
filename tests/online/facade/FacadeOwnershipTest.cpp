// Records the facade builds and the provider takes over: over the provider of a machine without
// the services, each session-settings record is freed exactly once, whether its request runs or
// is still waiting when the core goes away.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/online/core/OnlineService.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "engine/online/platform/AbsentPlatform.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "tests/online/facade/FacadeTestKit.h"

namespace qv::test {
namespace {

// Counts the destruction of the record it rides in.
struct CountedInfo : ISessionInfo {
  explicit CountedInfo(int& freed) : freed(freed) {}
  ~CountedInfo() override { ++freed; }
  int& freed;
};

struct CountingFiller : ISessionSettingsSource {
  void FillSettings(SessionSettings& settings) override {
    settings.info = std::make_unique<CountedInfo>(freed);
  }
  int freed = 0;
};

struct SettingsCase {
  const char* operation;
  std::function<bool(CNetOnlineService&, ISessionSettingsSource*, ISessionListener*)> call;
};

TEST(FacadeOwnership, SettingsTakenOverAreFreedOnceWhetherRunOrDropped) {
  const SettingsCase cases[] = {
      {"StartHosting", [](CNetOnlineService& s, ISessionSettingsSource* f,
                          ISessionListener* l) { return s.StartHosting(f, l); }},
      {"CreateSession", [](CNetOnlineService& s, ISessionSettingsSource* f,
                           ISessionListener* l) { return s.CreateSession(f, l); }},
      {"JoinSearchResult", [](CNetOnlineService& s, ISessionSettingsSource* f,
                              ISessionListener* l) { return s.JoinSearchResult(f, l); }},
  };
  for (const SettingsCase& c : cases) {
    for (const bool run : {true, false}) {
      SCOPED_TRACE(std::string(c.operation) + (run ? " run" : " dropped with the core"));
      CountingFiller filler;
      NotedSessionListener listener;
      {
        ManualClock clock;
        COnlineService core(
            [](IOnlineEventSink& sink) {
              return std::make_unique<CPlatformOnlineProvider>(sink, GetAbsentPlatform());
            },
            &clock);
        CNetOnlineService facade(core);
        ASSERT_TRUE(c.call(facade, &filler, &listener));
        if (run) {
          core.RunWorkerPass();
          uint32_t pending = 99;
          core.GetPendingRequestCount(&pending, true);
          EXPECT_EQ(pending, 0u);
          EXPECT_EQ(filler.freed, 1);
        }
      }
      EXPECT_EQ(filler.freed, 1);
    }
  }
}

}  // namespace
}  // namespace qv::test
