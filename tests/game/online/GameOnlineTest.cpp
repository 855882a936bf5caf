// The sample game's online component over the engine's facade and core with their worker thread:
// what it reports on a machine without the platform and on a signed-in one, and that nothing due
// to its listeners outlives it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/online/core/OnlineService.h"
#include "engine/online/events/OnlineEvents.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "engine/online/platform/AbsentPlatform.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "engine/online/requestobject/ClientRequestObject.h"
#include "game/GameOnline.h"

namespace game {
namespace {

constexpr uint64_t kPlayer = 0x0110000100000007ull;

// A signed-in user named "Ada" with three friends.
class SignedInProvider final : public qv::CPlatformOnlineProvider {
 public:
  explicit SignedInProvider(qv::IOnlineEventSink& sink)
      : CPlatformOnlineProvider(sink, qv::GetAbsentPlatform()), sink_(sink) {}
  void GetSignInState(uint8_t, uint32_t* state) override { *state = 2; }
  bool GetLocalPlayerName(uint8_t, char16_t* name) override {
    const char16_t ada[] = u"Ada";
    for (size_t i = 0; i < 4; ++i) name[i] = ada[i];
    return true;
  }
  bool GetLocalPlayerId(uint8_t, qv::OnlinePlayerId* player) override {
    *player = qv::OnlinePlayerId::ForPlatformUser(qv::OnlineId::FromU64(kPlayer));
    return true;
  }
  bool RequestFriendsList(uint8_t, qv::IFriendsListener* listener) override {
    sink_.PostEvent(qv::MakeOnlineEvent(7, listener, &qv::IFriendsListener::OnFriendsList,
                                        static_cast<const qv::FriendRecord*>(friends_), 3u));
    sink_.FinishRequest(sink_.GetCurrentRequest());
    return true;
  }

 private:
  qv::IOnlineEventSink& sink_;
  qv::FriendRecord friends_[3];
};

class GameOnlineTest : public ::testing::Test {
 protected:
  using Factory = qv::COnlineService::ProviderFactory;

  void Build(const Factory& factory) {
    core_ = std::make_unique<qv::COnlineService>(factory);
    service_ = std::make_unique<qv::CNetOnlineService>(*core_);
  }
  // Frames until `done` (the worker answers within a few of its passes); bounded.
  bool FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      online_->Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  std::unique_ptr<qv::COnlineService> core_;
  std::unique_ptr<qv::CNetOnlineService> service_;
  std::unique_ptr<CGameOnline> online_ = std::make_unique<CGameOnline>();
};

TEST_F(GameOnlineTest, AMachineWithoutThePlatformAnswersNothingButRunsTheUngatedRequest) {
  Build(&qv::MakeDefaultOnlineProvider);
  qv::CClientRequestObject request(nullptr, service_.get());
  online_->Start(service_.get(), 27960, &request);
  EXPECT_TRUE(core_->IsStarted());
  ASSERT_TRUE(FramesUntil([&] { return online_->GetStats().eventsDelivered == 1; }));
  EXPECT_EQ(online_->GetStats().playerInfoAnswers, 1u);
  EXPECT_EQ(online_->ReportLine(),
            "Game: online service started (running no, sign-in state 0), player name none, player id none, "
            "friends request refused by the user gate; requests queued 1, events delivered 1; request object "
            "state 0");
  online_->Stop();
  EXPECT_FALSE(core_->IsStarted());
}

TEST_F(GameOnlineTest, ASignedInUserGetsItsNameIdentityAndFriends) {
  Build([](qv::IOnlineEventSink& sink) { return std::make_unique<SignedInProvider>(sink); });
  online_->Start(service_.get(), 0, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return online_->GetStats().eventsDelivered == 2; }));
  EXPECT_EQ(online_->ReportLine(),
            "Game: online service started (running no, sign-in state 2), player name \"Ada\", player id "
            "0x0110000100000007, friends request queued (3 listed); requests queued 2, events delivered 2; "
            "no request "
            "object");
}

// Results still waiting when the game stops are dropped with its listeners: delivering them after
// the game's component is gone would call into freed memory (ASan reports it).
TEST_F(GameOnlineTest, ResultsDueAfterTheGameStoppedAreDropped) {
  Build(&qv::MakeDefaultOnlineProvider);
  online_->Start(service_.get(), 0, nullptr);
  uint32_t waiting = 0;
  for (int i = 0; i < 1000 && waiting == 0; ++i) {
    service_->GetEventCount(&waiting);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(waiting, 1u);
  online_.reset();
  EXPECT_FALSE(core_->IsStarted());
  service_->Update(0);
  service_->GetEventCount(&waiting);
  EXPECT_EQ(waiting, 0u);
}

TEST_F(GameOnlineTest, WithoutAServiceNothingIsStartedOrAsked) {
  online_->Start(nullptr, 0, nullptr);
  online_->Frame();
  online_->Stop();
  EXPECT_EQ(online_->ReportLine(), "Game: online service missing");
}

}  // namespace
}  // namespace game
