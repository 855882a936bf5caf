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

// Only votes for listed active nodes count: a vote for one that is gone wins nothing, not even a
// tie (which would otherwise go to its lower id).
TEST(VoteRulesTest, MostVotesWinTiesGoLowNobodyMeansTheInitiator) {
  struct Case {
    std::vector<uint8_t> votes;
    std::vector<uint8_t> candidates;
    uint8_t expected;
  };
  constexpr uint8_t kInitiator = 9;
  const std::vector<uint8_t> all = {0, 2, 3, 5, 7, 253, kInitiator};
  const Case cases[] = {
      {{3, 5, 5}, all, 5},
      {{3, 5}, all, 3},
      {{255, 255}, all, kInitiator},
      {{}, all, kInitiator},
      {{7, 255, 7, 2, 2}, all, 2},
      {{253, 0}, all, 0},
      {{0, 3}, {3, kInitiator}, 3},
      {{0, 0, 3}, {3, kInitiator}, 3},
      {{4, 4}, {3, kInitiator}, kInitiator},
      {{254, 254, 3}, {3, kInitiator}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(CNSMHostVote::CountVotes(c.votes, c.candidates, kInitiator), c.expected);
}

}  // namespace
}  // namespace qv
