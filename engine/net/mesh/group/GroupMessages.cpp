/*
 * Builds the group's node messages as bit streams and parses them back. Both Make functions run
 * StartGroupMessage, write their payload and end in Finish, with a null writer passing through as
 * a null result. ReadGroupMessage starts at the sub-kind, so its caller must already have consumed
 * the 4-bit id.
 */
#include "engine/net/mesh/group/GroupMessages.h"

#include "engine/net/mesh/NetMeshFace.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

namespace {

constexpr uint32_t kSubKindBits = 32;

CNetMessageWrite* StartGroupMessage(GroupMessageKind kind) {
  CNetMessageWrite* message = CNetMessageWritePlain::Make();
  if (message == nullptr) return nullptr;
  // Finish gives this reference back.
  message->AddRef();
  message->WriteBits(kMeshMessageGroup, 4);
  message->WriteBits(kind, kSubKindBits);
  return message;
}

CNetMessageRead* Finish(CNetMessageWrite* message) {
  if (message == nullptr) return nullptr;
  // The read message is created first, because releasing the writer may destroy it.
  CNetMessageRead* read = message->CreateReadMessage();
  message->Release();
  return read;
}

}  // namespace

void WritePlayerIdImage(CNetMessageWrite& message, const OnlinePlayerId& player) {
  message.WriteBits(player.valid, 8);
  // The three bytes nobody reads go out as zeros, never as whatever memory held.
  message.WriteBits(0, 24);
  message.WriteBits(player.kind, 32);
  for (uint8_t byte : player.data) message.WriteBits(byte, 8);
  message.WriteBits(player.trailing, 32);
}

bool ReadPlayerIdImage(CNetMessageRead& message, OnlinePlayerId* player) {
  // One check covers every read below: 8 + 24 + 32 + 112 * 8 + 32 = 992 bits. On failure the
  // caller's identity stays untouched.
  if (message.BitsLeft() < kPlayerIdImageBits) return false;
  OnlinePlayerId read;
  read.valid = static_cast<uint8_t>(message.ReadBits(8));
  message.Skip(24);
  read.kind = message.ReadBits(32);
  for (uint8_t& byte : read.data) byte = static_cast<uint8_t>(message.ReadBits(8));
  read.trailing = message.ReadBits(32);
  *player = read;
  return true;
}

CNetMessageRead* MakeGroupIdentityMessage(GroupMessageKind kind, const OnlinePlayerId& player) {
  CNetMessageWrite* message = StartGroupMessage(kind);
  if (message != nullptr) WritePlayerIdImage(*message, player);
  return Finish(message);
}

CNetMessageRead* MakeGroupFlagMessage(GroupMessageKind kind, bool flag) {
  CNetMessageWrite* message = StartGroupMessage(kind);
  if (message != nullptr) message->WriteBits(flag ? 1 : 0, 1);
  return Finish(message);
}

bool ReadGroupMessage(CNetMessageRead& message, GroupMessage* out) {
  if (message.BitsLeft() < kSubKindBits) return false;
  const uint32_t kind = message.ReadBits(kSubKindBits);
  // The switch works on the raw number, so only known values are ever cast to the enum.
  switch (kind) {
    case kGroupAnnounce:
    case kGroupAnswer:
      // The kind is stored before the image is read, so the output is meaningful only when the
      // function returns true.
      out->kind = static_cast<GroupMessageKind>(kind);
      return ReadPlayerIdImage(message, &out->player);
    case kGroupLock:
    case kGroupOpen:
      if (message.BitsLeft() < 1) return false;
      out->kind = static_cast<GroupMessageKind>(kind);
      out->flag = message.ReadBits(1) != 0;
      return true;
    default:
      return false;
  }
}

}  // namespace qv
