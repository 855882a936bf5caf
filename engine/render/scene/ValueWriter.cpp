/*
 * Breaks compound values down into the writer's basic float, byte, character and length writes.
 * The order of those writes is the layout, so a reader must take the parts back in the same order.
 * Each method returns the writer, which lets calls be chained.
 */
#include "engine/render/scene/ValueWriter.h"

#include <cstring>

namespace qv {

CValueWriter& CValueWriter::WriteVec3Pair(const Aabb& box) {
  WriteVec3(box.min);
  return WriteVec3(box.max);
}

CValueWriter& CValueWriter::WriteVec3Float(const Vec3& v, float f) {
  WriteVec3(v);
  return WriteFloat(f);
}

// Eight floats: position, rotation as x, y, z, w, then scale.
CValueWriter& CValueWriter::WriteScaledTransform(const ScaledTransform& t) {
  WriteVec3(t.position);
  WriteQuaternion(t.rotation);
  return WriteFloat(t.scale);
}

CValueWriter& CValueWriter::WriteRigidTransform(const RigidTransform& t) {
  WriteVec3(t.position);
  return WriteQuaternion(t.rotation);
}

CValueWriter& CValueWriter::WriteQuaternion(const Quaternion& q) {
  WriteFloat(q.x);
  WriteFloat(q.y);
  WriteFloat(q.z);
  return WriteFloat(q.w);
}

CValueWriter& CValueWriter::WriteVec4(const Vec4& v) {
  WriteFloat(v.x);
  WriteFloat(v.y);
  WriteFloat(v.z);
  return WriteFloat(v.w);
}

CValueWriter& CValueWriter::WriteVec3(const Vec3& v) {
  WriteFloat(v.x);
  WriteFloat(v.y);
  return WriteFloat(v.z);
}

CValueWriter& CValueWriter::WriteVec2(float x, float y) {
  WriteFloat(x);
  return WriteFloat(y);
}

CValueWriter& CValueWriter::WriteString(const char* text) {
  // Null is written like an empty string, as a length of 0 with no characters. The terminator is
  // neither counted nor written, so a reader relies on the length.
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  CValueWriter* last = &WriteLength(static_cast<uint16_t>(length));
  for (size_t i = 0; i < length; ++i) last = &WriteByte(static_cast<uint8_t>(text[i]));
  return *last;
}

CValueWriter& CValueWriter::WriteWideString(const char16_t* text) {
  size_t length = 0;
  while (text != nullptr && text[length] != u'\0') ++length;
  // The length counts 16-bit units, not bytes or whole characters: a character stored as a
  // surrogate pair counts as 2.
  CValueWriter* last = &WriteLength(static_cast<uint16_t>(length));
  for (size_t i = 0; i < length; ++i) last = &WriteChar16(text[i]);
  return *last;
}

}  // namespace qv
