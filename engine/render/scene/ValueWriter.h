// The typed value writer that the scene renderer's file writers (captures, baked light volumes)
// derive from. The derived writer supplies the stream operations and the primitive writes, each
// putting its argument's bytes into its stream little-endian; this base builds the composite
// writes (vectors, rotations, transforms) and the counted strings from them. Every write returns
// the writer and reports no failure, except the checked raw write.
//
// Threads: whichever thread owns the writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/math/Math.h"

namespace qv {

class CValueWriter {
 public:
  virtual ~CValueWriter() = default;

  // Supplied by the derived writer, over its stream.
  virtual void Release() = 0;
  virtual bool CanSeek() = 0;
  virtual void Seek(uint64_t position) = 0;
  virtual uint64_t Tell() = 0;
  virtual CValueWriter& WriteBytes(const void* data, size_t length) = 0;
  virtual bool WriteBytesChecked(const void* data, size_t length) = 0;

  // Composites: every float through WriteFloat, inner vectors and rotations through WriteVec3 and
  // WriteQuaternion.
  virtual CValueWriter& WriteVec3Pair(const Aabb& box);
  virtual CValueWriter& WriteVec3Float(const Vec3& v, float f);
  virtual CValueWriter& WriteScaledTransform(const ScaledTransform& t);
  virtual CValueWriter& WriteRigidTransform(const RigidTransform& t);
  virtual CValueWriter& WriteQuaternion(const Quaternion& q);
  virtual CValueWriter& WriteVec4(const Vec4& v);
  virtual CValueWriter& WriteVec3(const Vec3& v);
  virtual CValueWriter& WriteVec2(float x, float y);

  // Primitives, each its argument's bytes little-endian.
  virtual CValueWriter& WriteDouble(double value) = 0;
  virtual CValueWriter& WriteFloat(float value) = 0;
  virtual CValueWriter& WriteBool(bool value) = 0;
  virtual CValueWriter& WriteInt64(int64_t value) = 0;
  virtual CValueWriter& WriteUInt64(uint64_t value) = 0;
  virtual CValueWriter& WriteInt32(int32_t value) = 0;
  virtual CValueWriter& WriteUInt32(uint32_t value) = 0;
  virtual CValueWriter& WriteChar16(char16_t value) = 0;
  virtual CValueWriter& WriteLength(uint16_t length) = 0;
  virtual CValueWriter& WriteUInt16(uint16_t value) = 0;
  virtual CValueWriter& WriteInt8(int8_t value) = 0;
  virtual CValueWriter& WriteChar(char value) = 0;
  virtual CValueWriter& WriteByte(uint8_t value) = 0;

  // The length in bytes (0 for null) as 16 bits, then each byte; no terminator.
  CValueWriter& WriteString(const char* text);
  // The length in 16-bit units (0 for null) as 16 bits, then each unit; no terminator.
  CValueWriter& WriteWideString(const char16_t* text);
};

}  // namespace qv
