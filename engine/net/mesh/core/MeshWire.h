// The mesh's own wire formats: the connectionless join request and replies, mesh control
// messages (node message id 13), end reasons and node information records. Fields are bit-stream
// fields, least significant bit first; texts are 8-bit characters ending in a 0 byte, of which at
// most kMeshTextBytes (with the terminator) are kept.
//
// Readers are defensive: every one answers false for input that is truncated or that no writer
// makes (a text without its terminator, a data length beyond the bits left, an unknown kind), and
// then its output must not be used.
#pragma once

#include <cstdint>

#include "engine/net/mesh/NetMeshFace.h"
#include "engine/net/message/Message.h"

namespace qv {

inline constexpr uint32_t kMeshTextBytes = 64;
inline constexpr uint64_t kMeshAnyId = ~uint64_t{0};
inline constexpr const char* kMeshUnknownText = "UNKNOWN";

// Mesh control codes (after id 13).
enum MeshControlCode : uint32_t {
  kMeshJoinConfirm = 291,
  kMeshLeaveNotice = 292,
  kMeshNodeRemoved = 293,
  kMeshNodeLost = 294,
};

struct MeshEndReason {
  uint8_t type = kMeshEndNone;
  uint8_t detail = 0;  // on the wire for types 3 and 9 only
};

void WriteEndReason(CMessageWriter& writer, const MeshEndReason& reason);
bool ReadEndReason(CMessageReader& reader, MeshEndReason* reason);

// A text into a kMeshTextBytes buffer; false when no terminator comes before the end.
bool ReadMeshText(CMessageReader& reader, char* text);

// Both connectionless messages begin with the protocol word and a kind bit.
inline constexpr uint32_t kMeshJoinRequestKind = 0;
inline constexpr uint32_t kMeshJoinReplyKind = 1;

struct JoinRequest {
  uint32_t joinTime = 0;
  uint64_t meshId = kMeshAnyId;
  char text1[kMeshTextBytes] = {};
  char text2[kMeshTextBytes] = {};
  bool hasData = false;
  CMessageReader data;  // the join data's bits when hasData
};

// Writes the whole request, protocol word first. `data` may be null.
void WriteJoinRequest(CMessageWriter& writer, uint32_t joinTime, uint64_t meshId, const CMessageReader* data);
// Reads what follows the protocol word and the kind bit.
bool ReadJoinRequest(CMessageReader& reader, JoinRequest* request);

struct JoinReply {
  bool accepted = false;
  // accepted
  uint8_t hostId = kMeshNoNode;
  uint8_t newId = kMeshNoNode;
  uint32_t hostTime = 0;
  uint32_t maxNodes = 0;
  char text1[kMeshTextBytes] = {};
  char text2[kMeshTextBytes] = {};
  // refused
  MeshEndReason reason;
  uint64_t meshId = kMeshAnyId;
};

void WriteJoinReplyAccepted(CMessageWriter& writer, uint8_t hostId, uint8_t newId, uint32_t hostTime,
                            uint32_t maxNodes);
void WriteJoinReplyRefused(CMessageWriter& writer, const MeshEndReason& reason, uint64_t meshId);
// Reads what follows the protocol word and the kind bit.
bool ReadJoinReply(CMessageReader& reader, JoinReply* reply);

// A control message: id 13, the code and its payload (node id and end reason for 293 and 294).
void WriteControlMessage(CMessageWriter& writer, uint32_t code, uint8_t node = kMeshNoNode,
                         const MeshEndReason& reason = {});
struct ControlMessage {
  uint32_t code = 0;
  uint8_t node = kMeshNoNode;
  MeshEndReason reason;
};
// Reads what follows the 4-bit id; false for a truncated message or an unknown code.
bool ReadControlMessage(CMessageReader& reader, ControlMessage* message);

// Node information record. The address is 48 bits (IPv4 address, port) for the socket kind and
// 64 bits (platform id) otherwise.
struct NodeInfo {
  uint8_t id = kMeshNoNode;
  MeshAddress address;
  uint32_t joinTime = 0;
  char text1[kMeshTextBytes] = {};
  char text2[kMeshTextBytes] = {};
};

void WriteNodeInfo(CMessageWriter& writer, const NodeInfo& info, bool socketAddress);
bool ReadNodeInfo(CMessageReader& reader, NodeInfo* info, bool socketAddress);

}  // namespace qv
