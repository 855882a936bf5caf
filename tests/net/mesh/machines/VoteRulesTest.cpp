#include <gtest/gtest.h>

#include <vector>

#include "engine/net/mesh/machines/NSMHostVote.h"

namespace qv {
namespace {

TEST(VoteRulesTest, CandidateIsTheHostWhenMetElseTheLowestId) {
  struct Case {
    std::vector<uint8_t> ids;
    uint8_t host;
    uint8_t expected;
  };
  const Case cases[] = {
      {{2, 4, 1}, 2, 1},
      {{4, 2}, 2, 2},
      {{1, 2}, 2, 2},
      {{5, 3, 7}, kMeshNoNode, 3},
      {{}, 0, kMeshNoNode},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CNSMHostVote::PickCandidate(c.ids.data(), static_cast<uint32_t>(c.ids.size()), c.host), c.expected);
  }
}

TEST(VoteRulesTest, MostVotesWinTiesGoLowNobodyMeansTheInitiator) {
  struct Case {
    std::vector<uint8_t> votes;
    uint8_t expected;
  };
  constexpr uint8_t kInitiator = 9;
  const Case cases[] = {
      {{3, 5, 5}, 5},
      {{3, 5}, 3},
      {{255, 255}, kInitiator},
      {{}, kInitiator},
      {{7, 255, 7, 2, 2}, 2},
      {{253, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CNSMHostVote::CountVotes(c.votes, kInitiator), c.expected);
}

}  // namespace
}  // namespace qv
