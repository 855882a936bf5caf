// The candidate and counting rules of the host vote, apart from the machine so that they can be
// checked alone.
#include "engine/net/mesh/machines/NSMHostVote.h"

namespace qv {

uint8_t CNSMHostVote::PickCandidate(const uint8_t* ids, uint32_t count, uint8_t host) {
  uint8_t candidate = kMeshNoNode;
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] == host || ids[i] < candidate) candidate = ids[i];
  }
  return candidate;
}

uint8_t CNSMHostVote::CountVotes(const std::vector<uint8_t>& votes, const std::vector<uint8_t>& candidates,
                                 uint8_t fallback) {
  bool eligible[256] = {};
  for (uint8_t candidate : candidates) eligible[candidate] = candidate != kMeshNoNode;
  uint32_t counts[256] = {};
  for (uint8_t vote : votes) {
    if (eligible[vote]) ++counts[vote];
  }
  uint8_t winner = kMeshNoNode;
  uint32_t best = 0;
  for (uint32_t id = 0; id < kMeshNoNode; ++id) {
    if (counts[id] > best) {
      best = counts[id];
      winner = static_cast<uint8_t>(id);
    }
  }
  return winner != kMeshNoNode ? winner : fallback;
}

}  // namespace qv
