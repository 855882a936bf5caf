/*
 * Turns join requests, join replies, control messages, end reasons and node records into
 * bit-stream fields and back. Each writer fixes a field order that its reader must follow exactly,
 * so a change to one side needs the same change to the other. The readers compare the bits left
 * with what they need before fixed-size fields, and check texts afterwards by how far the position
 * moved. A reader that fails may already have filled part of its output.
 */
#include "engine/net/mesh/core/MeshWire.h"

#include <cstring>

#include "engine/net/mesh/connection/NetConnectionMgr.h"

namespace qv {

namespace {

// Writer and reader both ask this, which keeps them agreed on whether a second byte follows the
// type.
bool HasDetail(uint8_t type) { return type == kMeshEndRemoved || type == kMeshEndJoinRefused; }

void WriteText(CMessageWriter& writer, const char* text) { writer.WriteString(text); }

}  // namespace

void WriteEndReason(CMessageWriter& writer, const MeshEndReason& reason) {
  writer.WriteBits(reason.type, 8);
  if (HasDetail(reason.type)) writer.WriteBits(reason.detail, 8);
}

bool ReadEndReason(CMessageReader& reader, MeshEndReason* reason) {
  if (reader.GetBitsLeft() < 8) return false;
  reason->type = static_cast<uint8_t>(reader.ReadBits(8));
  // A detail given for a type without one is not sent, so the reader reports 0 for it.
  reason->detail = 0;
  if (HasDetail(reason->type)) {
    if (reader.GetBitsLeft() < 8) return false;
    reason->detail = static_cast<uint8_t>(reader.ReadBits(8));
  }
  return true;
}

bool ReadMeshText(CMessageReader& reader, char* text) {
  const uint32_t before = reader.GetPosition();
  // For UNKNOWN the count is 7 and the position must move (7 + 1) * 8 = 64 bits; without the 0
  // byte it moves only 56 and the text is refused.
  const uint32_t count = reader.ReadString(text, kMeshTextBytes);
  // A terminated text takes its characters and the 0 byte; anything less ran into the end.
  return reader.GetPosition() - before == (count + 1) * 8;
}

// Without data the request takes 32 + 1 + 32 + 64 + 64 + 64 + 1 = 258 bits, each UNKNOWN text
// being 8 bytes with its terminator.
void WriteJoinRequest(CMessageWriter& writer, uint32_t joinTime, uint64_t meshId, const CMessageReader* data) {
  writer.WriteBits(kMeshProtocolWord, 32);
  writer.WriteBits(kMeshJoinRequestKind, 1);
  writer.WriteBits(joinTime, 32);
  writer.WriteBits64(meshId, 64);
  WriteText(writer, kMeshUnknownText);
  WriteText(writer, kMeshUnknownText);
  writer.WriteBits(data != nullptr ? 1 : 0, 1);
  if (data != nullptr) {
    // The length is in bits, not bytes, so data that ends inside a byte keeps its exact size.
    writer.WriteBits(data->GetLength(), 32);
    writer.WriteMessage(*data);
  }
}

bool ReadJoinRequest(CMessageReader& reader, JoinRequest* request) {
  // 96 bits cover the join time (32) and the mesh id (64).
  if (reader.GetBitsLeft() < 96) return false;
  request->joinTime = reader.ReadBits(32);
  request->meshId = reader.ReadBits64(64);
  if (!ReadMeshText(reader, request->text1) || !ReadMeshText(reader, request->text2)) return false;
  if (reader.GetBitsLeft() < 1) return false;
  request->hasData = reader.ReadBit();
  request->data.InitEmpty();
  if (request->hasData) {
    if (reader.GetBitsLeft() < 32) return false;
    const uint32_t bits = reader.ReadBits(32);
    // The length comes from the sender, so it is compared with what is really there before a range
    // is made from it.
    if (bits > reader.GetBitsLeft()) return false;
    request->data.InitRange(reader, reader.GetPosition(), bits);
    request->data.Seek(0);
    // InitRange gave the data its own reader; this one must still be moved past those bits.
    reader.Skip(bits);
  }
  return true;
}

void WriteJoinReplyAccepted(CMessageWriter& writer, uint8_t hostId, uint8_t newId, uint32_t hostTime,
                            uint32_t maxNodes) {
  writer.WriteBits(kMeshProtocolWord, 32);
  writer.WriteBits(kMeshJoinReplyKind, 1);
  writer.WriteBits(1, 1);
  writer.WriteBits(hostId, 8);
  writer.WriteBits(newId, 8);
  writer.WriteBits(hostTime, 32);
  writer.WriteBits(maxNodes, 32);
  WriteText(writer, kMeshUnknownText);
  WriteText(writer, kMeshUnknownText);
  // The closing bit has to be written even though it is 0, because ReadJoinReply refuses an
  // accepted reply that lacks it.
  writer.WriteBits(0, 1);
}

// The length depends on the reason: 32 + 1 + 1 + 8 + 64 = 106 bits, or 114 when the type carries a
// detail byte.
void WriteJoinReplyRefused(CMessageWriter& writer, const MeshEndReason& reason, uint64_t meshId) {
  writer.WriteBits(kMeshProtocolWord, 32);
  writer.WriteBits(kMeshJoinReplyKind, 1);
  writer.WriteBits(0, 1);
  WriteEndReason(writer, reason);
  writer.WriteBits64(meshId, 64);
}

bool ReadJoinReply(CMessageReader& reader, JoinReply* reply) {
  if (reader.GetBitsLeft() < 1) return false;
  reply->accepted = reader.ReadBit();
  if (reply->accepted) {
    // 80 bits cover the two ids (8 each), the host time and the node limit (32 each).
    if (reader.GetBitsLeft() < 80) return false;
    reply->hostId = static_cast<uint8_t>(reader.ReadBits(8));
    reply->newId = static_cast<uint8_t>(reader.ReadBits(8));
    reply->hostTime = reader.ReadBits(32);
    reply->maxNodes = reader.ReadBits(32);
    if (!ReadMeshText(reader, reply->text1) || !ReadMeshText(reader, reply->text2)) return false;
    if (reader.GetBitsLeft() < 1) return false;
    reader.ReadBits(1);  // the trailing bit
    return true;
  }
  if (!ReadEndReason(reader, &reply->reason)) return false;
  if (reader.GetBitsLeft() < 64) return false;
  reply->meshId = reader.ReadBits64(64);
  return true;
}

void WriteControlMessage(CMessageWriter& writer, uint32_t code, uint8_t node, const MeshEndReason& reason) {
  writer.WriteBits(kMeshMessageControl, 4);
  writer.WriteBits(code, 32);
  // For other codes the node and reason arguments are not written, and the message ends after 4 +
  // 32 = 36 bits.
  if (code == kMeshNodeRemoved || code == kMeshNodeLost) {
    writer.WriteBits(node, 8);
    WriteEndReason(writer, reason);
  }
}

bool ReadControlMessage(CMessageReader& reader, ControlMessage* message) {
  if (reader.GetBitsLeft() < 32) return false;
  message->code = reader.ReadBits(32);
  switch (message->code) {
    case kMeshJoinConfirm:
    case kMeshLeaveNotice:
      // These codes have no payload, so node and reason keep whatever the caller's structure held.
      return true;
    case kMeshNodeRemoved:
    case kMeshNodeLost:
      if (reader.GetBitsLeft() < 8) return false;
      message->node = static_cast<uint8_t>(reader.ReadBits(8));
      return ReadEndReason(reader, &message->reason);
    default:
      return false;
  }
}

// The record does not say which address form it uses, so both ends must pass the same
// socketAddress.
void WriteNodeInfo(CMessageWriter& writer, const NodeInfo& info, bool socketAddress) {
  writer.WriteBits(info.id, 8);
  if (socketAddress) {
    writer.WriteBits(info.address.GetIpv4(), 32);
    writer.WriteBits(info.address.GetPort(), 16);
  } else {
    writer.WriteBits64(info.address.ToU64(), 64);
  }
  writer.WriteBits(info.joinTime, 32);
  WriteText(writer, info.text1);
  WriteText(writer, info.text2);
}

bool ReadNodeInfo(CMessageReader& reader, NodeInfo* info, bool socketAddress) {
  const uint32_t addressBits = socketAddress ? 48 : 64;
  // The part before the texts is 8 + 48 + 32 = 88 bits with a socket address and 8 + 64 + 32 = 104
  // with a platform id.
  if (reader.GetBitsLeft() < 8 + addressBits + 32) return false;
  info->id = static_cast<uint8_t>(reader.ReadBits(8));
  if (socketAddress) {
    const uint32_t ipv4 = reader.ReadBits(32);
    const uint16_t port = static_cast<uint16_t>(reader.ReadBits(16));
    info->address = MeshAddress::FromSocket(ipv4, port);
  } else {
    info->address = MeshAddress::FromU64(reader.ReadBits64(64));
  }
  info->joinTime = reader.ReadBits(32);
  return ReadMeshText(reader, info->text1) && ReadMeshText(reader, info->text2);
}

}  // namespace qv
