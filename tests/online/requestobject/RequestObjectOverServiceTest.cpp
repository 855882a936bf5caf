// The client's request object over the online service it answers to: a facade over a core of the
// test's own, on the provider of a machine without the platform, delivered on the test's thread
// (no worker is started).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/online/core/OnlineService.h"
#include "engine/online/events/OnlineEvents.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "engine/online/requestobject/ClientRequestObject.h"

namespace qv {
namespace {

class StatusRingCount final : public CListener {
 public:
  void OnEvent(uintptr_t, uintptr_t value) override { values.push_back(value); }
  std::vector<uintptr_t> values;
};

class RequestObjectOverService : public ::testing::Test {
 protected:
  uint32_t Events() {
    uint32_t count = 0;
    service.GetEventCount(&count);
    return count;
  }
  uint32_t Pending() {
    uint32_t count = 0;
    service.GetPendingRequestCount(&count, true);
    return count;
  }
  // The online service's answer to the object's status request, waiting for Update(0).
  void PostAnswer(CClientRequestObject& object) {
    core.PostEvent(
        MakeOnlineEvent(0, object.GetStatusListener(), &IStatusListener::OnStatus, kRequestStateAnswered));
  }

  COnlineService core{[](IOnlineEventSink& sink) { return MakeDefaultOnlineProvider(sink); }};
  CNetOnlineService service{core};
};

TEST_F(RequestObjectOverService, SubmissionSendsNothingToTheService) {
  CClientRequestObject object(nullptr, &service);
  EXPECT_FALSE(object.Submit());
  EXPECT_FALSE(object.Submit2());
  EXPECT_EQ(Events(), 0u);
  EXPECT_EQ(Pending(), 0u);
  service.Update(0);
  // A status request sent through the service is answered at once (state 2): none was sent.
  EXPECT_EQ(object.GetState(), kRequestStateNone);

  StatusRequest request;
  request.listener = object.GetStatusListener();
  ASSERT_TRUE(service.RefreshUserStatus(&request));
  EXPECT_EQ(object.GetState(), kRequestStateAnswered);
}

TEST_F(RequestObjectOverService, TheAnswerArrivesOnSideZeroAndEndsTheActiveRequest) {
  CClientRequestObject object(nullptr, &service);
  StatusRingCount ring;
  object.GetRing(RequestObjectRing::kStatus).Add(&ring);
  object.OnStatus(kRequestStateActive);
  PostAnswer(object);

  service.Update(1);  // the server's side: not the object's
  EXPECT_TRUE(object.IsActive());
  service.Update(0);
  EXPECT_EQ(object.GetState(), kRequestStateAnswered);
  EXPECT_EQ(ring.values, (std::vector<uintptr_t>{kRequestRingAnswered}));
  EXPECT_EQ(Events(), 0u);
}

// An answer still waiting when the object goes away is dropped with it: delivering it would call
// into freed memory (ASan reports it).
TEST_F(RequestObjectOverService, AnAnswerWaitingForADestroyedObjectIsDropped) {
  auto object = std::make_unique<CClientRequestObject>(nullptr, &service);
  CClientRequestObject other(nullptr, &service);
  PostAnswer(*object);
  PostAnswer(other);
  ASSERT_EQ(Events(), 2u);
  object.reset();
  EXPECT_EQ(Events(), 1u);  // only the other object's answer is left
  service.Update(0);
  EXPECT_EQ(other.GetState(), kRequestStateAnswered);
  EXPECT_EQ(Events(), 0u);
}

}  // namespace
}  // namespace qv
