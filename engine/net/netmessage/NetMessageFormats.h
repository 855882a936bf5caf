// The typed bit formats of message objects, over the bit reader and writer, shared by every kind
// (references, which differ per kind, are in NetObjectRefs.h). See NetMessage.h for the formats.
#pragma once

#include <cstdint>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"
#include "engine/net/compress/ICompress.h"
#include "engine/net/message/Message.h"
#include "engine/net/netmessage/NetReferenceTables.h"

namespace qv {

// The registered "ICompress.Default" (a private stateless instance if none is registered).
const ICompress& GetNetCompress();

// Heading: atan2(forward.x, forward.z) × 40.425354, truncated toward zero (254 steps per turn).
int8_t EncodeYawAngle(float heading);
int8_t EncodeYaw(const Quaternion& rotation);
float DecodeYawAngle(int8_t code);  // code × 0.02473695
Quaternion DecodeYaw(int8_t code);  // rotation about the up axis

// Direction codes: 13-bit yaw, 11-bit pitch, scaled by 8191 and 2047 (decoded over 8192 and
// 2048). Out-of-range or non-finite angles never give out-of-range codes: the codes wrap.
struct DirectionCodes {
  uint32_t yaw = 0;
  uint32_t pitch = 0;
};
DirectionCodes EncodeDirection(float yaw, float pitch);
void DecodeDirection(const DirectionCodes& codes, float& yaw, float& pitch);

void WriteNetYaw(CMessageWriter& writer, const Quaternion& rotation);
Quaternion ReadNetYaw(CMessageReader& reader);
void WriteNetDirection(CMessageWriter& writer, float yaw, float pitch);
void ReadNetDirection(CMessageReader& reader, float& yaw, float& pitch);
void WriteNetCompressedVector(CMessageWriter& writer, const Vec3& v);
// Marks the reader malformed (and gives (0, 0, 0)) for bits no writer makes.
Vec3 ReadNetCompressedVector(CMessageReader& reader);
void WriteNetCompressedRotation(CMessageWriter& writer, const Quaternion& rotation);
Quaternion ReadNetCompressedRotation(CMessageReader& reader);
void WriteNetVector(CMessageWriter& writer, const Vec3& v);
Vec3 ReadNetVector(CMessageReader& reader);

// Nested message: 32-bit size, then the bits of `nested` (null: size 0).
void WriteNetNestedMessage(CMessageWriter& writer, const CMessageReader* nested);
// Reads the size and sets `nested` to the next `size` bits (clamped to what is left), which the
// reader skips.
void ReadNetNestedMessage(CMessageReader& reader, CMessageReader& nested);

void WriteNetRecordRef(CMessageWriter& writer, const void* record);
const void* ReadNetRecordRef(CMessageReader& reader, const NetRecordTable* table);

// Client reference: the record's 32-bit id, −1 for none (or without a table).
void WriteNetClientRef(CMessageWriter& writer, const NetClientRecord* client, const INetClientTable* table);
NetClientRecord* ReadNetClientRef(CMessageReader& reader, const INetClientTable* table);

}  // namespace qv
