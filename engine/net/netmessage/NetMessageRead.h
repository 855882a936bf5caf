// CNetMessageRead: the reference-counted read message handed to the game module, the engine
// client and server, the mesh and the save code. The virtual operations are declared in their
// fixed order (both sides of the module boundary are built by the same compiler, so the order is
// the contract; no binary slot numbers are promised). See NetMessage.h for the contract.
#pragma once

#include <cstdint>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"
#include "engine/net/message/Message.h"
#include "engine/net/netmessage/NetReferenceTables.h"

namespace qv {

class CEngineObject;

// Owner value of a new read message (and what the plain kind always reports).
inline constexpr uint32_t kNetMessageDefaultOwner = 2;

class CNetMessageRead {
 protected:
  // Releases the reader. Protected: messages are destroyed through Release and Free, which know
  // where their storage came from.
  virtual ~CNetMessageRead() = default;

 public:
  // Reference counting (not locked: a message is used by one thread). Counts start at 0; the
  // creator adds the first reference. AddRef, Release and DecRef return the new count; a Release
  // or DecRef at 0 is a caller's bug (asserts in debug builds, ignored otherwise).
  virtual uint32_t AddRef() = 0;
  // At 0 the message is freed.
  virtual uint32_t Release() = 0;
  virtual uint32_t GetRefCount() const = 0;
  // Without freeing at 0.
  virtual uint32_t DecRef() = 0;
  // Destroys the message; pooled kinds give the element back to their pool.
  virtual void Free() = 0;

  // Messages made from this one carry one reference; null only when memory ran out.
  // Same kind, same bits and position, same owner.
  virtual CNetMessageRead* Clone() = 0;
  // Same kind over [offset, offset + bits) of this message's range, clamped to it.
  virtual CNetMessageRead* SubMessage(uint32_t offset, uint32_t bits) = 0;
  // Same kind over [offset, end).
  virtual CNetMessageRead* SubMessageFrom(uint32_t offset) = 0;

  virtual void SetOwner(uint32_t owner) = 0;
  virtual uint32_t GetOwner() const = 0;

  // Length in bits.
  virtual uint32_t GetSize() const = 0;
  // Moves by `bits` (negative moves back), clamped to [0, size].
  virtual void Skip(int32_t bits) = 0;
  // Clamped to the size.
  virtual void SeekTo(uint32_t bit) = 0;
  virtual uint32_t Tell() const = 0;
  virtual uint32_t BitsLeft() const = 0;
  virtual bool AtEnd() const = 0;

  // Reads past the end give 0 bits and leave the position at the size.
  virtual uint32_t ReadBits(uint32_t count) = 0;    // count ≤ 32
  virtual uint64_t ReadBits64(uint32_t count) = 0;  // count ≤ 64
  // `buffer` holds (bits + 7) / 8 bytes.
  virtual void ReadData(void* buffer, uint32_t bits) = 0;
  // A 32-bit size, then a message of this kind over the next `size` bits (clamped to what is
  // left), which are skipped. One reference; null only when memory ran out.
  virtual CNetMessageRead* ReadMessage() = 0;
  // Stores at most size − 1 units and a terminator; returns the units before the 0 on the wire.
  virtual uint32_t ReadString(char* buffer, uint32_t size) = 0;
  virtual uint32_t ReadWideString(char16_t* buffer, uint32_t size) = 0;
  // 72 bits; bits no writer makes (non-finite major, unknown axis) give (0, 0, 0).
  virtual Vec3 ReadCompressedVector() = 0;
  // Three raw 32-bit floats: may be non-finite or huge. Whoever moves an object with it checks.
  virtual Vec3 ReadVector() = 0;
  // 3 or 6 bytes; always a finite unit quaternion.
  virtual Quaternion ReadCompressedRotation() = 0;
  // Object reference of this kind (plain: reads nothing, null).
  virtual CEngineObject* ReadObject() = 0;
  // An 8-bit heading as a rotation about the up axis.
  virtual Quaternion ReadYaw() = 0;
  // Record reference resolved in the caller's table (null table: null).
  virtual const void* ReadRecordRef(const NetRecordTable* table) = 0;
  // 13-bit yaw and 11-bit pitch, in radians.
  virtual void ReadCompressedDirection(float& yaw, float& pitch) = 0;
  // Client reference of this kind (plain: reads nothing, null).
  virtual NetClientRecord* ReadClientRef() = 0;

  // The matching reads from a copy: the position is left unchanged.
  virtual uint32_t PeekBits(uint32_t count) = 0;
  virtual uint64_t PeekBits64(uint32_t count) = 0;
  virtual void PeekData(void* buffer, uint32_t bits) = 0;
  virtual CNetMessageRead* PeekMessage() = 0;
  virtual uint32_t PeekString(char* buffer, uint32_t size) = 0;
  virtual uint32_t PeekWideString(char16_t* buffer, uint32_t size) = 0;
  virtual Vec3 PeekCompressedVector() = 0;
  virtual Vec3 PeekVector() = 0;
  virtual Quaternion PeekCompressedRotation() = 0;
  virtual CEngineObject* PeekObject() = 0;
  virtual Quaternion PeekYaw() = 0;

  // A new message over a copy of `reader` with the owner value, with no reference yet: plain and
  // client messages make their own kind; server and save messages make a server message. Null
  // only when memory ran out.
  virtual CNetMessageRead* CreateFromReader(const CMessageReader& reader, uint32_t owner) = 0;

  // Not part of the operation table: the bits behind the message (write messages append them).
  const CMessageReader& GetReader() const { return reader_; }

 protected:
  CNetMessageRead() = default;
  explicit CNetMessageRead(const CMessageReader& reader) : reader_(reader) {}
  CNetMessageRead(const CNetMessageRead&) = delete;
  CNetMessageRead& operator=(const CNetMessageRead&) = delete;

  CMessageReader reader_;

  // Write messages hand their bits to a new read message without copying.
  template <class Kind>
  friend class TNetMessageWrite;
};

}  // namespace qv
