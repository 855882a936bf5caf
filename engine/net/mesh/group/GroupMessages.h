// The net group's own node messages (MeshMessageId 15) and the player identity image they carry.
//
// Layout, bits in order, least significant first:
//   4-bit MeshMessageId 15, 32-bit sub-kind, then
//   0 announce / 1 answer: the identity image (992 bits): 8-bit valid flag, 24 bits of padding
//     (written as 0, ignored on reading), 32-bit kind, 112 data bytes, 32-bit trailing value;
//   2 lock / 3 open: 1 bit (locked / open).
// The image is read field by field; a message too short for its payload, or of another sub-kind,
// is refused whole.
#pragma once

#include <cstdint>

#include "engine/net/online/NetOnlineService.h"

namespace qv {

class CNetMessageRead;
class CNetMessageWrite;

enum GroupMessageKind : uint32_t {
  kGroupAnnounce = 0,  // a newly registered member names itself to every other node
  kGroupAnswer = 1,    // the reply to an announcement, to its sender
  kGroupLock = 2,      // the host locked (1) or unlocked (0) the group
  kGroupOpen = 3,      // the host changed the open flag
};

inline constexpr uint32_t kPlayerIdImageBits = 992;

void WritePlayerIdImage(CNetMessageWrite& message, const OnlinePlayerId& player);
// False, with nothing read, when fewer than 992 bits are left.
bool ReadPlayerIdImage(CNetMessageRead& message, OnlinePlayerId* player);

// A whole group message (id 15 first) as a read message ready for the mesh's send operations,
// with one reference; null only when memory ran out.
CNetMessageRead* MakeGroupIdentityMessage(GroupMessageKind kind, const OnlinePlayerId& player);
CNetMessageRead* MakeGroupFlagMessage(GroupMessageKind kind, bool flag);

struct GroupMessage {
  GroupMessageKind kind = kGroupAnnounce;
  OnlinePlayerId player;  // sub-kinds 0 and 1
  bool flag = false;      // sub-kinds 2 and 3
};

// Reads a group message positioned after its 4-bit id. False for an unknown sub-kind or a payload
// cut short.
bool ReadGroupMessage(CNetMessageRead& message, GroupMessage* out);

}  // namespace qv
