// CNetMessageWrite: the reference-counted write message. The virtual operations are declared in
// their fixed order (see NetMessageRead.h on why no binary slot numbers are promised). See
// NetMessage.h for the contract and the bit formats.
#pragma once

#include <cstdint>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"
#include "engine/net/netmessage/NetReferenceTables.h"

namespace qv {

class CEngineObject;
class CNetMessageRead;

class CNetMessageWrite {
 protected:
  // Releases the writer. Protected: destroyed through Release and Free.
  virtual ~CNetMessageWrite() = default;

 public:
  // As for read messages: counts start at 0, the creator adds the first reference.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual uint32_t GetRefCount() const = 0;
  virtual uint32_t DecRef() = 0;
  virtual void Free() = 0;

  // Drops everything written.
  virtual void Reset() = 0;
  // A read message of the matching kind (plain, client, server, save) over everything written,
  // owner value 2, one reference; the writer is left empty. Null, with the bits kept, only when
  // memory ran out.
  virtual CNetMessageRead* CreateReadMessage() = 0;
  // Bits written.
  virtual uint32_t GetSize() const = 0;

  virtual void WriteBits(uint32_t value, uint32_t count) = 0;                 // count ≤ 32
  virtual void WriteBits64(uint32_t low, uint32_t high, uint32_t count) = 0;  // count ≤ 64
  // `bits` bits from the buffer, least significant bit of the first byte first.
  virtual void WriteData(const void* buffer, uint32_t bits) = 0;
  // The message's 32-bit size, then all its bits (whatever its position); null counts as empty.
  virtual void WriteMessage(const CNetMessageRead* message) = 0;
  // All its bits without a size; null writes nothing.
  virtual void WriteMessageRaw(const CNetMessageRead* message) = 0;
  // Null writes only the terminator.
  virtual void WriteString(const char* text) = 0;
  virtual void WriteWideString(const char16_t* text) = 0;
  virtual void WriteCompressedVector(const Vec3& v) = 0;
  virtual void WriteVector(const Vec3& v) = 0;
  virtual void WriteCompressedRotation(const Quaternion& rotation) = 0;
  // Object reference of this kind (plain: nothing).
  virtual void WriteObject(const CEngineObject* object) = 0;
  // The heading of the rotation in 8 bits.
  virtual void WriteYaw(const Quaternion& rotation) = 0;
  // A record of a NetRecordTable (its id), or null for none.
  virtual void WriteRecordRef(const void* record) = 0;
  // Client reference of this kind (plain: nothing).
  virtual void WriteClientRef(const NetClientRecord* client) = 0;
  // Yaw in [−π, π] and pitch in [−π/2, π/2], radians; values beyond wrap on the wire.
  virtual void WriteCompressedDirection(float yaw, float pitch) = 0;
  virtual bool IsEmpty() const = 0;

 protected:
  CNetMessageWrite() = default;
  CNetMessageWrite(const CNetMessageWrite&) = delete;
  CNetMessageWrite& operator=(const CNetMessageWrite&) = delete;
};

}  // namespace qv
