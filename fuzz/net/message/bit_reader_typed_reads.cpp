// Typed reads on arbitrary bits. The input is both the data (a reader over all of its bytes) and
// the script of operations (taken from the same bytes, front to back). A model of the reader's
// range checks every read bit for bit; typed reads must stay in the range, terminate what they
// store and return values consistent with what they consumed. Packed integers and strings taken
// from the script are also written and read back.
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/net/message/Message.h"
#include "fuzz/common/FuzzCheck.h"

using namespace qv;

namespace {

using qv::fuzz::Check;

// Hands out the input as operands. Past the end it yields 0, so an operation whose operands are
// cut off still runs with defined values.
class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint32_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word16() { return Byte() | Byte() << 8; }
  uint32_t Word32() { return Word16() | Word16() << 16; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The reader's range over the input's bits, as the reader should see it.
struct Model {
  const uint8_t* data;
  // `start` is an absolute bit offset into `data`, while `position` counts from `start`. Position
  // must not exceed length, or the unsigned `length - position` would wrap.
  uint32_t start;
  uint32_t length;
  uint32_t position;
  bool malformed = false;

  // Bits are numbered from the lowest of each byte: with start 3, bit 7 is absolute bit 10, which
  // is bit 2 of byte 1.
  uint32_t Bit(uint32_t i) const { return data[(start + i) / 8] >> ((start + i) % 8) & 1; }
  // Bits beyond the range count as 0: asking for 8 with 3 left returns those 3 in the low bits,
  // and Read() then stops at the end.
  uint64_t Peek(uint32_t n) const {
    n = std::min(n, length - position);
    uint64_t value = 0;
    for (uint32_t i = 0; i < n; ++i) value |= uint64_t{Bit(position + i)} << i;
    return value;
  }
  uint64_t Read(uint32_t n) {
    const uint64_t value = Peek(n);
    position += std::min(n, length - position);
    return value;
  }
};

// Runs after each operation, so a wrong position or range is caught at the step that caused it.
void CheckState(const CMessageReader& reader, const Model& model, uint32_t totalBits) {
  Check(reader.GetStart() == model.start);
  Check(reader.GetLength() == model.length);
  Check(reader.GetPosition() == model.position);
  Check(reader.GetPosition() <= reader.GetLength());
  Check(reader.GetStart() + reader.GetLength() <= totalBits);
  Check(reader.IsMalformed() == model.malformed);
}

// Compares one string read with a unit-by-unit walk of the model. The returned count is the full
// string length even if the buffer is too small: "abcde" into 3 units stores "ab" and a 0, and
// returns 5.
template <typename Unit>
void CheckString(CMessageReader& reader, Model& model, uint32_t size, uint32_t unitBits) {
  // Size 0 still gets one unit, filled with 0x55, so a store into a buffer of no size can be seen.
  std::unique_ptr<Unit[]> buffer(new Unit[size == 0 ? 1 : size]);
  std::fill_n(buffer.get(), size == 0 ? 1 : size, static_cast<Unit>(0x55));
  const uint32_t before = model.position;
  const uint32_t count = unitBits == 8
                             ? reader.ReadString(reinterpret_cast<char*>(buffer.get()), size)
                             : reader.ReadWideString(reinterpret_cast<char16_t*>(buffer.get()), size);
  // The units up to the first 0 (or the end of the range, which reads as 0).
  Model walk = model;
  uint32_t expected = 0;
  while (true) {
    // Ends even without a terminator in the data, because the model reads 0 once the range is used
    // up. A partial last unit counts as a unit if its bits are not all 0.
    const auto unit = static_cast<Unit>(walk.Read(unitBits));
    if (unit == 0) break;
    if (size > 0 && expected < size - 1) Check(buffer[expected] == unit);
    ++expected;
  }
  Check(count == expected);
  model = walk;
  // The terminator is consumed too, as far as bits remain. With 20 bits left and no zero unit,
  // 8-bit reads take 8, 8 and 4, so count is 3 and the position moves by 20, not 32.
  Check(model.position - before == std::min<uint64_t>(uint64_t{count + 1} * unitBits, model.length - before));
  if (size > 0) Check(buffer[std::min(count, size - 1)] == 0);  // always terminated in the buffer
  if (size == 0) Check(buffer[0] == static_cast<Unit>(0x55));   // nothing stored
}

// Covers the whole range from its start, whatever the position; a partial last byte is padded with
// 0 bits.
uint32_t ModelCrc(const Model& model) {
  std::vector<uint8_t> bytes;
  Model walk = model;
  walk.position = 0;
  while (walk.position < walk.length) bytes.push_back(static_cast<uint8_t>(walk.Read(8)));
  return bytes.empty() ? 0 : static_cast<uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// 8 bits and a continuation bit, then 4 and 1, then 2 and 1 while bits remain.
uint32_t PackedBits(uint32_t value) {
  // For 300, 9 bits leave 1 after the shift by 8, and 5 more finish it: 14 bits. For 0xFFFFFFFF,
  // 20 bits remain after those two groups, so ten groups of 3 follow: 9 + 5 + 30 = 44.
  uint32_t bits = 9;
  value >>= 8;
  if (value != 0) {
    bits += 5;
    value >>= 4;
  }
  for (; value != 0; value >>= 2) bits += 3;
  return bits;
}

void RoundTrip(Script& script) {
  CMessageWriter writer;
  // The random shift makes short values common, so all group counts of the packed form get
  // exercised.
  const uint32_t value = script.Word32() >> (script.Byte() % 32);
  char text[24] = {};
  const uint32_t textLength = script.Byte() % 23;
  // Characters run from 1 to 255, so no early 0 shortens the text; at most 22 of them leave the
  // zeroed tail as terminator.
  for (uint32_t i = 0; i < textLength; ++i) text[i] = static_cast<char>(1 + script.Byte() % 255);
  char16_t wide[12] = {};
  const uint32_t wideLength = script.Byte() % 11;
  for (uint32_t i = 0; i < wideLength; ++i) wide[i] = static_cast<char16_t>(1 + script.Word16() % 0xFFFF);
  // Up to 31 leading bits put the packed integer and the strings at unaligned positions.
  const uint32_t prefix = script.Byte() % 32;
  writer.WriteBits(0x2A, prefix);
  WritePackedUInt(value, writer);
  const uint32_t packedEnd = writer.GetBitCount();
  writer.WriteString(text);
  writer.WriteWideString(wide);

  CMessageReader reader(writer);
  reader.Seek(prefix);
  uint32_t back = 0;
  Check(ReadPackedUInt(reader, &back));
  Check(back == value);
  Check(reader.GetPosition() == packedEnd);
  Check(packedEnd - prefix == PackedBits(value));
  char textBack[24];
  Check(reader.ReadString(textBack, sizeof(textBack)) == textLength);
  Check(std::strcmp(textBack, text) == 0);
  char16_t wideBack[12];
  Check(reader.ReadWideString(wideBack, 12) == wideLength);
  Check(std::memcmp(wideBack, wide, (wideLength + 1) * sizeof(char16_t)) == 0);
  // Holds only if the string reads consumed both terminators and nothing more was written.
  Check(reader.GetBitsLeft() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const uint32_t totalBits = static_cast<uint32_t>(size) * 8;
  CMessageReader whole;
  whole.InitFromBytes(data, static_cast<uint32_t>(size));
  // A copy, so `whole` keeps the full range for the reset in the last case.
  CMessageReader reader(whole);
  Model model{data, 0, totalBits, 0};
  Script script(data, size);

  for (int step = 0; step < 256 && !script.Done(); ++step) {
    const uint32_t op = script.Byte() % 16;
    switch (op) {
      case 0: {
        const uint32_t n = script.Byte() % 33;
        Check(reader.ReadBits(n) == model.Read(n));
        break;
      }
      case 1: {
        const uint32_t n = script.Byte() % 65;
        Check(reader.ReadBits64(n) == model.Read(n));
        break;
      }
      case 2:
        CheckString<char>(reader, model, script.Byte() % 6, 8);
        break;
      case 3:
        CheckString<char>(reader, model, 300, 8);
        break;
      case 4:
        CheckString<char16_t>(reader, model, script.Byte() % 2 == 0 ? script.Byte() % 5 : 200, 16);
        break;
      case 5: {
        const uint32_t before = model.position;
        uint32_t value = 0;
        const bool ok = ReadPackedUInt(reader, &value);
        // The model does not decode packed integers; it checks how many bits were used and then
        // takes over the reader's position. 44 is the longest form, see PackedBits().
        const uint32_t used = reader.GetPosition() - before;
        Check(used <= 44);
        if (!ok) {
          Check(value == 0xFFFFFFFFu && used == 44);
          // Stays set through later reads until a new range or a reset clears it.
          model.malformed = true;
        }
        model.position = reader.GetPosition();
        break;
      }
      case 6: {
        Guid guid;
        reader.ReadGuid(guid);
        Check(guid.data1 == model.Read(32));
        Check(guid.data2 == model.Read(16));
        Check(guid.data3 == model.Read(16));
        for (uint8_t byte : guid.data4) Check(byte == model.Read(8));
        Vec3 v;
        reader.ReadVector(v);
        // Compared as bits, because a NaN taken from the input would not equal itself as a float.
        Check(std::bit_cast<uint32_t>(v.x) == model.Read(32));
        Check(std::bit_cast<uint32_t>(v.y) == model.Read(32));
        Check(std::bit_cast<uint32_t>(v.z) == model.Read(32));
        break;
      }
      case 7: {
        const uint32_t n = script.Word16() % 700;
        std::vector<uint8_t> buffer((n + 7) / 8);  // exactly sized: an overrun shows under ASan
        Model expected = model;
        reader.ReadData(buffer.data(), n);
        // `n` may exceed the bits left; the model then gives 0, so the rest of the buffer must be
        // 0 as well.
        for (uint32_t i = 0; i < n; ++i) Check((buffer[i / 8] >> (i % 8) & 1) == expected.Read(1));
        model = expected;
        break;
      }
      case 8:
      case 9: {
        const uint32_t offset = script.Word16();
        const uint32_t count = op == 8 ? script.Word16() : model.length;
        // The reader is also the destination, so the range is taken from a copy.
        CMessageReader source(reader);
        if (op == 8) {
          reader.InitRange(source, offset, count);
        } else {
          reader.InitTail(source, offset);
        }
        Model next = model;
        // The new range is clipped to the old one, and the absolute position is kept where it
        // fits. From start 100, length 50, position 25, an offset of 20 and count of 10 give start
        // 120, length 10, position 5.
        next.start = model.start + std::min(offset, model.length);
        next.length = std::min(count, model.start + model.length - next.start);
        const uint32_t absolute = model.start + model.position;
        next.position = std::min(absolute > next.start ? absolute - next.start : 0, next.length);
        next.malformed = false;
        model = next;
        break;
      }
      case 10: {
        const uint32_t offset = script.Word16();
        reader.Seek(offset);
        model.position = std::min(offset, model.length);
        break;
      }
      case 11: {
        const int64_t delta = static_cast<int16_t>(script.Word16());
        reader.Skip(delta);
        // Worked out in signed 64 bits so that a step back past the start gives 0 instead of
        // wrapping: position 5 with delta -20 becomes 0.
        model.position = static_cast<uint32_t>(std::clamp<int64_t>(model.position + delta, 0, model.length));
        break;
      }
      case 12:
        Check(reader.Crc32() == ModelCrc(model));
        break;
      case 13: {
        CMessageWriter writer;
        const uint32_t prefix = script.Byte() % 32;
        writer.WriteBits(0xFFFFFFFF, prefix);
        // The whole range is copied, not just the unread part, so the walk below starts at
        // position 0.
        writer.WriteMessage(reader);
        CMessageReader copy(writer);
        Check(copy.GetLength() == prefix + model.length);
        copy.Seek(prefix);
        Model walk = model;
        walk.position = 0;
        while (copy.GetBitsLeft() > 0) Check(copy.ReadBits(17) == walk.Read(17));
        break;
      }
      case 14:
        RoundTrip(script);
        break;
      default:
        // Restores the full input, since ranges only shrink in the other cases.
        reader = whole;
        model = Model{data, 0, totalBits, 0};
        break;
    }
    CheckState(reader, model, totalBits);
  }
  return 0;
}
