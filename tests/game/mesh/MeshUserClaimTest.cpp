// A node's claim to be an online user is taken only for another user with whom the online service
// holds a peer-to-peer session, and from the node that admitted this one only as the user joined.
#include <gtest/gtest.h>

#include "game/MeshUserClaim.h"

namespace game {
namespace {

constexpr uint64_t kLocal = 0x0110000100000002ull;
constexpr uint64_t kJoined = 0x0110000100000001ull;
constexpr uint64_t kOther = 0x0110000100000003ull;

TEST(MeshUserClaim, TakesOnlyConfirmedUsersAndTheJoinedUserFromTheAdmitter) {
  struct Case {
    const char* what;
    uint64_t user;
    uint8_t sender;
    uint64_t joinedUser;  // 0: this process hosts
    bool session;
    bool taken;
  };
  const uint8_t admitter = 0;
  for (const Case& c : {
           Case{"host: a joiner with a session", kOther, 1, 0, true, true},
           Case{"host: a joiner without a session", kOther, 1, 0, false, false},
           Case{"host: node 0 is not special when hosting", kOther, 0, 0, true, true},
           Case{"joiner: the admitter as the user joined", kJoined, admitter, kJoined, true, true},
           Case{"joiner: the admitter as another peer", kOther, admitter, kJoined, true, false},
           Case{"joiner: the admitter as the joined user but no session", kJoined, admitter, kJoined, false,
                false},
           Case{"joiner: another node as another peer", kOther, 2, kJoined, true, true},
           Case{"joiner: another node as the joined user", kJoined, 2, kJoined, true, true},
           Case{"any: the local user", kLocal, 1, 0, true, false},
           Case{"any: the local user from the admitter", kLocal, admitter, kLocal, true, false},
           Case{"any: no user", 0, 1, 0, true, false},
       }) {
    SCOPED_TRACE(c.what);
    MeshUserClaim claim;
    claim.user = c.user;
    claim.sender = c.sender;
    claim.localUser = kLocal;
    claim.joinedUser = c.joinedUser;
    claim.admitter = admitter;
    claim.sessionWithUser = c.session;
    EXPECT_EQ(IsUserClaimTaken(claim), c.taken);
  }
}

}  // namespace
}  // namespace game
