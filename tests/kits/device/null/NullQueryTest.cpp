// Event and occlusion queries.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

using NullQueries = NullDeviceTest;

TEST_F(NullQueries, EventSignalsAfterItsEndUnlessScriptedNeverTo) {
  IQuery* query = nullptr;
  ASSERT_EQ(device_->CreateQuery(QueryType::Event, &query), kOk);
  EXPECT_EQ(query->GetType(), QueryType::Event);
  EXPECT_EQ(query->Issue(issue::kBegin), kErrInvalidCall);  // events only end
  ASSERT_EQ(query->Issue(issue::kEnd), kOk);
  uint32_t signalled = 0;
  EXPECT_EQ(query->GetData(&signalled, 4, kGetDataFlush), kOk);
  EXPECT_EQ(signalled, 1u);
  // Polling without data answers the state only.
  EXPECT_EQ(query->GetData(nullptr, 0, 0), kOk);
  EXPECT_EQ(query->GetData(&signalled, 2, 0), kErrInvalidCall);

  control_->Script().eventQueriesNeverSignal = true;
  ASSERT_EQ(query->Issue(issue::kEnd), kOk);
  for (int poll = 0; poll < 1000; ++poll) {
    signalled = 7;
    ASSERT_EQ(query->GetData(&signalled, 4, kGetDataFlush), kFalse);
    ASSERT_EQ(signalled, 7u);  // nothing written while not ready
  }
  query->Release();

  control_->Script().refuseEventQueries = true;
  EXPECT_EQ(device_->CreateQuery(QueryType::Event, nullptr), kErrNotAvailable);
  EXPECT_EQ(device_->CreateQuery(QueryType::Event, &query), kErrNotAvailable);
  EXPECT_EQ(device_->CreateQuery(QueryType::Occlusion, nullptr), kOk);
}

TEST_F(NullQueries, OcclusionAnswersScriptedCountsInOrder) {
  NullScript script;
  script.occlusionResults = {120, 0, 4096};
  MakeDevice(script);
  IQuery* visible = nullptr;
  IQuery* all = nullptr;
  ASSERT_EQ(device_->CreateQuery(QueryType::Occlusion, &visible), kOk);
  ASSERT_EQ(device_->CreateQuery(QueryType::Occlusion, &all), kOk);
  // Counts go to queries in the order they end, whichever query it is.
  std::vector<uint32_t> answers;
  for (IQuery* query : {visible, all, visible, all}) {
    ASSERT_EQ(query->Issue(issue::kBegin), kOk);
    uint32_t pixels = 99;
    EXPECT_EQ(query->GetData(&pixels, 4, 0), kFalse);  // not ended yet
    ASSERT_EQ(query->Issue(issue::kEnd), kOk);
    ASSERT_EQ(query->GetData(&pixels, 4, kGetDataFlush), kOk);
    answers.push_back(pixels);
    // Reading again answers the same count.
    uint32_t again = 0;
    ASSERT_EQ(query->GetData(&again, 4, 0), kOk);
    EXPECT_EQ(again, pixels);
  }
  EXPECT_EQ(answers, (std::vector<uint32_t>{120, 0, 4096, 0}));  // 0 once used up
  EXPECT_EQ(control_->CountResetBlockers(), 2u);
  visible->Release();
  all->Release();
  EXPECT_EQ(control_->CountResetBlockers(), 0u);
}

}  // namespace
}  // namespace devicekit::null
