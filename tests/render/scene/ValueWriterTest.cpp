// The value writer's composite and string writes over a derived writer into a byte buffer: the
// bytes land in the documented layouts, and composites go through the writer's own overridable
// vector and rotation writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/scene/ValueWriter.h"

namespace qv::test {
namespace {

// Appends every primitive write to a byte vector, so a test can compare a writer's output byte for
// byte. The typed overrides pass through Put to WriteBytes, the one place where the buffer grows.
// The composite and string writes are not overridden here, so the tests below run the ones
// inherited from CValueWriter on top of these primitives.
class BufferWriter : public CValueWriter {
 public:
  // Does nothing because the tests keep their writers as local variables; deleting here would free
  // stack memory.
  void Release() override {}
  bool CanSeek() override { return false; }
  void Seek(uint64_t) override {}
  // Output is append-only, so the position is simply the number of bytes written so far.
  uint64_t Tell() override { return bytes.size(); }
  CValueWriter& WriteBytes(const void* data, size_t length) override {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + length);
    return *this;
  }
  bool WriteBytesChecked(const void* data, size_t length) override {
    WriteBytes(data, length);
    return true;
  }
  // The type of the argument fixes the width written, which is why each override passes its
  // parameter on unconverted: WriteLength(3) holds a uint16_t and appends 3, 0, while an int would
  // append four bytes.
  template <typename T>
  CValueWriter& Put(T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // the build machine is little-endian
    return WriteBytes(raw, sizeof(T));
  }
  CValueWriter& WriteDouble(double v) override { return Put(v); }
  CValueWriter& WriteFloat(float v) override { return Put(v); }
  // Converted to uint8_t so that a bool takes exactly one byte, 1 or 0, whatever sizeof(bool) is.
  CValueWriter& WriteBool(bool v) override { return Put(uint8_t{v}); }
  CValueWriter& WriteInt64(int64_t v) override { return Put(v); }
  CValueWriter& WriteUInt64(uint64_t v) override { return Put(v); }
  CValueWriter& WriteInt32(int32_t v) override { return Put(v); }
  CValueWriter& WriteUInt32(uint32_t v) override { return Put(v); }
  CValueWriter& WriteChar16(char16_t v) override { return Put(v); }
  CValueWriter& WriteLength(uint16_t v) override { return Put(v); }
  CValueWriter& WriteUInt16(uint16_t v) override { return Put(v); }
  CValueWriter& WriteInt8(int8_t v) override { return Put(v); }
  CValueWriter& WriteChar(char v) override { return Put(v); }
  CValueWriter& WriteByte(uint8_t v) override { return Put(v); }

  std::vector<uint8_t> bytes;
};

// Builds the expected bytes without going through a writer, four per value in argument order, so
// eight values give 32 bytes.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float v : values) {
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    out.insert(out.end(), raw, raw + 4);
  }
  return out;
}

TEST(ValueWriter, CompositesWriteTheirFloatsInOrder) {
  struct Case {
    const char* what;
    void (*write)(CValueWriter&);
    std::vector<uint8_t> expected;
  };
  // The numbers within a case all differ, so a swapped, repeated or missing field changes the
  // bytes. In the scaled transform 1 to 3 are the position, 4 to 7 the rotation and 8 the scale.
  const Case cases[] = {
      {"box", [](CValueWriter& w) { w.WriteVec3Pair(Aabb{{1, 2, 3}, {4, 5, 6}}); }, FloatBytes({1, 2, 3, 4, 5, 6})},
      {"plane", [](CValueWriter& w) { w.WriteVec3Float({1, 2, 3}, 9); }, FloatBytes({1, 2, 3, 9})},
      {"scaled transform",
       [](CValueWriter& w) { w.WriteScaledTransform(ScaledTransform({1, 2, 3}, Quaternion{4, 5, 6, 7}, 8)); },
       FloatBytes({1, 2, 3, 4, 5, 6, 7, 8})},
      {"rigid transform", [](CValueWriter& w) { w.WriteRigidTransform(RigidTransform({1, 2, 3}, Quaternion{4, 5, 6, 7})); },
       FloatBytes({1, 2, 3, 4, 5, 6, 7})},
      {"vec4", [](CValueWriter& w) { w.WriteVec4(Vec4{1, 2, 3, 4}); }, FloatBytes({1, 2, 3, 4})},
      {"vec2", [](CValueWriter& w) { w.WriteVec2(1, 2); }, FloatBytes({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BufferWriter writer;
    c.write(writer);
    EXPECT_EQ(writer.bytes, c.expected);
  }
}

TEST(ValueWriter, StringsAreCountedWithoutATerminator) {
  struct Case {
    const char* what;
    void (*write)(CValueWriter&);
    std::vector<uint8_t> expected;
  };
  // The count is a two-byte prefix in characters, not bytes: the wide text has count 2 followed by
  // four bytes of text. A null pointer gives the same zero count as an empty string.
  const Case cases[] = {
      {"text", [](CValueWriter& w) { w.WriteString("abc"); }, {3, 0, 'a', 'b', 'c'}},
      {"empty text", [](CValueWriter& w) { w.WriteString(""); }, {0, 0}},
      {"null text", [](CValueWriter& w) { w.WriteString(nullptr); }, {0, 0}},
      {"wide text", [](CValueWriter& w) { w.WriteWideString(u"a\u0401"); }, {2, 0, 'a', 0, 0x01, 0x04}},
      {"null wide text", [](CValueWriter& w) { w.WriteWideString(nullptr); }, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BufferWriter writer;
    c.write(writer);
    EXPECT_EQ(writer.bytes, c.expected);
  }
}

// A derived writer that changes how vectors are written changes every composite that holds one.
TEST(ValueWriter, CompositesGoThroughTheWritersOwnVectorAndRotationWrites) {
  // The overrides count calls and write nothing, so whatever still reaches the buffer was written
  // by a composite directly.
  class Counting final : public BufferWriter {
   public:
    CValueWriter& WriteVec3(const Vec3&) override {
      ++vectors;
      return *this;
    }
    CValueWriter& WriteQuaternion(const Quaternion&) override {
      ++rotations;
      return *this;
    }
    int vectors = 0;
    int rotations = 0;
  } writer;
  writer.WriteVec3Pair(Aabb{});
  writer.WriteVec3Float({}, 0);
  writer.WriteScaledTransform(ScaledTransform());
  writer.WriteRigidTransform(RigidTransform());
  // Two vectors come from the box and one each from the plane, the scaled transform and the rigid
  // transform.
  EXPECT_EQ(writer.vectors, 5);
  EXPECT_EQ(writer.rotations, 2);
  // In call order, 0 is the float passed to WriteVec3Float and 1 the scale of a default
  // ScaledTransform.
  EXPECT_EQ(writer.bytes, FloatBytes({0, 1})) << "only the plane's float and the scale are written directly";
}

}  // namespace
}  // namespace qv::test
