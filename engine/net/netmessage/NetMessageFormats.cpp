/*
 * Converts headings, directions, vectors, rotations, nested messages and references to and from
 * bit layouts over the shared reader and writer. Each write function has a read function that
 * takes the same fields in the same order and widths. These layouts carry no type tag, so changing
 * one side alone shifts whatever is read next. Angles pass through the encode and decode helpers,
 * vectors and rotations through the compressor from GetNetCompress, and record and client
 * references through tables supplied by the caller.
 */
#include "engine/net/netmessage/NetMessageFormats.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/net/compress/CCompress.h"

namespace qv {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr double kYawScale = 40.425354;
constexpr float kYawStep = 0.02473695f;
constexpr uint32_t kDirectionYawBits = 13;
constexpr uint32_t kDirectionPitchBits = 11;

// Truncation toward zero that never meets an out-of-range conversion: NaN gives 0, huge values
// saturate (the callers keep only the low bits or clamp).
int64_t TruncSaturated(double value) {
  if (std::isnan(value)) return 0;
  // Lies just below 2^63 (about 9.22e18), so both limits still fit in int64_t.
  constexpr double kLimit = 9.0e18;
  if (value >= kLimit) return static_cast<int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(value);
}

}  // namespace

const ICompress& GetNetCompress() {
  static TInterfaceHolder<ICompress> compress("ICompress.Default");
  // The registry is asked first on each call; the fallback is constructed only once a call finds
  // nothing registered.
  if (const ICompress* registered = compress.GetInterface()) return *registered;
  static const CCompress fallback;
  return fallback;
}

int8_t EncodeYawAngle(float heading) {
  // In double: in single precision −π × 40.425354 rounds to −127, a step too far.
  int64_t code = TruncSaturated(static_cast<double>(heading) * kYawScale);
  // Clamping before the narrowing cast keeps large headings from wrapping to the opposite sign,
  // and the symmetric range means −128 is not produced. Example: π/2 gives 63.49…, truncated to
  // 63, which decodes to about 1.558 instead of 1.571.
  if (code > 127) code = 127;
  if (code < -127) code = -127;
  return static_cast<int8_t>(code);
}

int8_t EncodeYaw(const Quaternion& rotation) {
  const Vec3 forward = rotation.GetForward();
  // atan2 takes x first, so a forward vector along +z is heading 0 and one along +x is π/2.
  return EncodeYawAngle(std::atan2(forward.x, forward.z));
}

float DecodeYawAngle(int8_t code) { return static_cast<float>(code) * kYawStep; }

Quaternion DecodeYaw(int8_t code) {
  Quaternion rotation;
  rotation.FromEuler(0.0f, DecodeYawAngle(code), 0.0f);
  return rotation;
}

DirectionCodes EncodeDirection(float yaw, float pitch) {
  const double pi = kPi;
  // Adding 0.5 makes the truncation round to nearest for angles in range. It also lets 0 survive
  // the different decode scale: yaw 0 gives 4095.5 + 0.5 = 4096, and 4096 / 8192 decodes to
  // exactly the middle, 0. Yaw π gives 8191, which decodes one step short of π.
  const int64_t yawCode = TruncSaturated((yaw + pi) / (2.0 * pi) * 8191.0 + 0.5);
  const int64_t pitchCode = TruncSaturated((pitch + pi / 2.0) / pi * 2047.0 + 0.5);
  DirectionCodes codes;
  // Going through uint64_t makes the mask well defined for negative codes: −1 becomes 8191, the
  // wrap to the other end of the turn.
  codes.yaw = static_cast<uint32_t>(static_cast<uint64_t>(yawCode) & ((1u << kDirectionYawBits) - 1u));
  codes.pitch = static_cast<uint32_t>(static_cast<uint64_t>(pitchCode) & ((1u << kDirectionPitchBits) - 1u));
  return codes;
}

void DecodeDirection(const DirectionCodes& codes, float& yaw, float& pitch) {
  yaw = static_cast<float>(codes.yaw) * (1.0f / 8192.0f) * (2.0f * kPi) - kPi;
  pitch = static_cast<float>(codes.pitch) * (1.0f / 2048.0f) * kPi - kPi / 2.0f;
}

void WriteNetYaw(CMessageWriter& writer, const Quaternion& rotation) {
  // The uint8_t cast stops the sign from spreading above the 8 bits: −1 is written as 255, and the
  // int8_t cast in ReadNetYaw turns it back into −1.
  writer.WriteBits(static_cast<uint8_t>(EncodeYaw(rotation)), 8);
}

Quaternion ReadNetYaw(CMessageReader& reader) {
  return DecodeYaw(static_cast<int8_t>(static_cast<uint8_t>(reader.ReadBits(8))));
}

void WriteNetDirection(CMessageWriter& writer, float yaw, float pitch) {
  const DirectionCodes codes = EncodeDirection(yaw, pitch);
  writer.WriteBits(codes.yaw, kDirectionYawBits);
  writer.WriteBits(codes.pitch, kDirectionPitchBits);
}

void ReadNetDirection(CMessageReader& reader, float& yaw, float& pitch) {
  DirectionCodes codes;
  codes.yaw = reader.ReadBits(kDirectionYawBits);
  codes.pitch = reader.ReadBits(kDirectionPitchBits);
  DecodeDirection(codes, yaw, pitch);
}

void WriteNetCompressedVector(CMessageWriter& writer, const Vec3& v) {
  CompressedVector packed;
  GetNetCompress().CompressVector(packed, v);
  // The float travels as its raw bit pattern, so the major component loses nothing here. The four
  // fields take 32 + 16 + 16 + 8 = 72 bits.
  writer.WriteBits(std::bit_cast<uint32_t>(packed.major), 32);
  writer.WriteBits(packed.ratioA, 16);
  writer.WriteBits(packed.ratioB, 16);
  writer.WriteBits(packed.flags, 8);
}

Vec3 ReadNetCompressedVector(CMessageReader& reader) {
  CompressedVector packed;
  packed.major = std::bit_cast<float>(reader.ReadBits(32));
  packed.ratioA = static_cast<uint16_t>(reader.ReadBits(16));
  packed.ratioB = static_cast<uint16_t>(reader.ReadBits(16));
  packed.flags = static_cast<uint8_t>(reader.ReadBits(8));
  Vec3 v;
  if (!GetNetCompress().DecompressVector(v, packed)) reader.MarkMalformed();
  return v;
}

void WriteNetCompressedRotation(CMessageWriter& writer, const Quaternion& rotation) {
  CompressedRotation bytes{};
  GetNetCompress().CompressRotation(rotation, bytes);
  // The size is derived from the compressed bytes themselves and is not written; the reader works
  // it out again from the first bytes.
  const size_t count = CompressedRotationSize(bytes);
  for (size_t i = 0; i < count; ++i) writer.WriteBits(static_cast<uint8_t>(bytes[i]), 8);
}

Quaternion ReadNetCompressedRotation(CMessageReader& reader) {
  CompressedRotation bytes{};
  for (size_t i = 0; i < kShortRotationBytes; ++i) {
    bytes[i] = static_cast<int8_t>(static_cast<uint8_t>(reader.ReadBits(8)));
  }
  // The short prefix must be enough to tell the two forms apart, because the remaining bytes may
  // be taken from the stream only for the long form. Reading them for a short rotation would
  // consume the next field.
  if (!IsShortRotation(bytes)) {
    for (size_t i = kShortRotationBytes; i < kLongRotationBytes; ++i) {
      bytes[i] = static_cast<int8_t>(static_cast<uint8_t>(reader.ReadBits(8)));
    }
  }
  Quaternion rotation;
  GetNetCompress().DecompressRotation(bytes, rotation);
  return rotation;
}

void WriteNetVector(CMessageWriter& writer, const Vec3& v) { writer.WriteVector(v); }

Vec3 ReadNetVector(CMessageReader& reader) {
  Vec3 v;
  reader.ReadVector(v);
  return v;
}

void WriteNetNestedMessage(CMessageWriter& writer, const CMessageReader* nested) {
  // The length is counted in bits, not bytes. A null message and an empty one look the same on the
  // wire.
  writer.WriteBits(nested != nullptr ? nested->GetLength() : 0u, 32);
  if (nested != nullptr) writer.WriteMessage(*nested);
}

void ReadNetNestedMessage(CMessageReader& reader, CMessageReader& nested) {
  const uint32_t size = reader.ReadBits(32);
  // The size comes from the wire: the range is clamped to the bits that are left.
  nested.InitRange(reader, reader.GetPosition(), size);
  // Must follow InitRange, which takes the reader's current position as the start of the nested
  // bits.
  reader.Skip(size);
}

uint32_t GetNetRecordId(const void* record) {
  uint32_t id;
  // Copied bytewise because the record is an untyped pointer with no promised alignment for a
  // uint32_t. The record must not be null.
  std::memcpy(&id, static_cast<const uint8_t*>(record) + kNetRecordIdOffset, sizeof(id));
  return id;
}

const void* FindNetRecord(const NetRecordTable* table, uint32_t id) {
  if (table == nullptr || table->records == nullptr) return nullptr;
  const auto* records = static_cast<const uint8_t*>(table->records);
  uint32_t low = 0;
  uint32_t high = table->count;
  // Binary search over the half-open range [low, high), so the records must be sorted by ascending
  // unsigned id. With ids 10, 20, 30 and a search for 30, middle is 1 (20), low becomes 2, and the
  // next probe matches. An empty table skips the loop and gives null.
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const uint8_t* record = records + static_cast<size_t>(middle) * kNetRecordSize;
    const uint32_t recordId = GetNetRecordId(record);
    if (recordId == id) return record;
    if (recordId < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

void WriteNetRecordRef(CMessageWriter& writer, const void* record) {
  // The presence bit makes a null reference cost 1 bit and a real one 33.
  writer.WriteBits(record != nullptr ? 1u : 0u, 1);
  if (record != nullptr) writer.WriteBits(GetNetRecordId(record), 32);
}

const void* ReadNetRecordRef(CMessageReader& reader, const NetRecordTable* table) {
  if (reader.ReadBits(1) == 0) return nullptr;
  // The id is read before the table is looked at, so a null table or an unknown id still leaves
  // the reader after the reference.
  return FindNetRecord(table, reader.ReadBits(32));
}

void WriteNetClientRef(CMessageWriter& writer, const NetClientRecord* client, const INetClientTable* table) {
  const uint32_t id = client != nullptr && table != nullptr ? table->GetClientId(client) : 0xFFFFFFFFu;
  writer.WriteBits(id, 32);
}

NetClientRecord* ReadNetClientRef(CMessageReader& reader, const INetClientTable* table) {
  const uint32_t id = reader.ReadBits(32);
  // Tested after the read for the same reason: the 32 bits are consumed even without a table.
  if (id == 0xFFFFFFFFu || table == nullptr) return nullptr;
  return table->FindClient(id);
}

}  // namespace qv
