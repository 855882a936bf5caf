/*
 * Tests a claim in two stages: refusals for every sender, then the admitter's match when joined.
 */
#include "game/MeshUserClaim.h"

namespace game {

bool IsUserClaimTaken(const MeshUserClaim& claim) {
  if (claim.user == 0 || claim.user == claim.localUser || !claim.sessionWithUser) return false;
  return claim.joinedUser == 0 || claim.sender != claim.admitter || claim.user == claim.joinedUser;
}

}  // namespace game
