// Whether a mesh node's claim to be an online user is taken (the peer-to-peer mesh's
// "Game: mesh node N is user U" lines). A claim arrives as bytes over an unchecked peer; it is
// taken only when
// - it names a user other than the local one,
// - the online service holds a peer-to-peer session with that user (active or connecting: the
//   service, not the packet, stamps every packet's sender, so a session means that user is a
//   peer), and
// - from the node that admitted this one into a joined mesh, it names the user that was joined.
//
// Threads: any (no state).
#pragma once

#include <cstdint>

namespace game {

struct MeshUserClaim {
  uint64_t user = 0;             // the user the node claims to be
  uint8_t sender = 0;            // the node that claims it
  uint64_t localUser = 0;        // this process's signed-in user
  uint64_t joinedUser = 0;       // the user this process joined; 0 when it hosts
  uint8_t admitter = 0;          // the node that admitted this one (meaningful only with joinedUser)
  bool sessionWithUser = false;  // the service's peer-to-peer session with `user` is active or connecting
};

bool IsUserClaimTaken(const MeshUserClaim& claim);

}  // namespace game
