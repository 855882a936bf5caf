// CMaterialBinding::Read: the ".mat" file into the key-sorted table. Every record is checked
// against the value data before anything is resolved, so a refused file leaves no resource handle
// and no texture reference behind.
#include <cstring>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterKey.h"
#include "engine/render/params/ParameterValue.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {

namespace {

constexpr char kMagic[4] = {'K', 'V', 'M', 'I'};
constexpr uint32_t kVersion = 4;
// Names keep their first 259 characters, the rest is skipped.
constexpr uint32_t kKeptNameLength = 259;
// The table counts its entries in a byte and its size in 16 bits.
constexpr uint32_t kMaxEntries = 255;
constexpr uint32_t kMaxTableBytes = 65535;
// Only the low 16 bits of a value offset are used.
constexpr uint32_t kOffsetMask = 0xFFFF;

struct Record {
  uint32_t key;
  uint16_t offset;
  uint8_t plane;
  uint8_t size;  // in the table
};

uint16_t ReadU16(IStreamIn& stream) {
  uint8_t bytes[2] = {};
  stream.Read(bytes, sizeof(bytes));
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint8_t ReadU8(IStreamIn& stream) {
  uint8_t byte = 0;
  stream.Read(&byte, 1);
  return byte;
}

// `length` bytes without terminator: the first 259 kept (terminated), the rest skipped.
void ReadName(IStreamIn& stream, uint32_t length, char (&name)[kKeptNameLength + 1]) {
  const uint32_t kept = length < kKeptNameLength ? length : kKeptNameLength;
  stream.Read(name, kept);
  name[kept] = '\0';
  if (length > kept) SkipBytes(stream, length - kept);
}

// The types a material value can have: those with a value size.
bool IsValueType(uint32_t type) { return type < 16 && GetParameterValueSize(type) != 0; }

// The value data and the parameter table under construction; freed unless handed over.
struct ReadScratch {
  uint8_t* values = nullptr;
  uint8_t* table = nullptr;
  ~ReadScratch() {
    MemFree(values);
    MemFree(table);
  }
};

bool Refuse(const char** why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

}  // namespace

bool CMaterialBinding::Read(IStreamIn& stream) { return Read(stream, nullptr); }

bool CMaterialBinding::Read(IStreamIn& stream, const char** why) {
  Clear();
  char magic[4] = {};
  stream.Read(magic, sizeof(magic));
  const uint32_t version = ReadU32LE(stream);
  if (stream.HasError()) return Refuse(why, "the header is cut short");
  if (std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) return Refuse(why, "not a material file (magic)");
  if (version != kVersion) return Refuse(why, "unsupported version");
  const uint32_t valueBytes = ReadU32LE(stream);
  const uint32_t countA = ReadU16(stream);
  const uint32_t countB = ReadU16(stream);
  ReadU32LE(stream);  // reserved
  ReadU32LE(stream);  // reserved
  char effectName[kKeptNameLength + 1];
  ReadName(stream, ReadU16(stream), effectName);
  if (stream.HasError()) return Refuse(why, "the header is cut short");
  const uint32_t count = countA + countB;
  if (count > kMaxEntries) return Refuse(why, "more than 255 parameters");
  // The value data must be in the stream before it is allocated.
  if (valueBytes > StreamBytesLeft(stream)) return Refuse(why, "the value data is cut short");

  ReadScratch scratch;
  scratch.values = static_cast<uint8_t*>(MemAlloc(valueBytes != 0 ? valueBytes : 1));
  if (scratch.values == nullptr) return Refuse(why, "out of memory");
  if (valueBytes != 0 && stream.Read(scratch.values, valueBytes) != 0) {
    return Refuse(why, "the value data is cut short");
  }

  Record records[kMaxEntries];
  uint32_t tableBytes = count * static_cast<uint32_t>(sizeof(Entry));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t type = ReadU16(stream);
    ReadU8(stream);  // reserved
    const uint8_t plane = ReadU8(stream);
    char name[kKeptNameLength + 1];
    ReadName(stream, ReadU16(stream), name);
    const uint32_t offset = ReadU32LE(stream) & kOffsetMask;
    if (stream.HasError()) return Refuse(why, "a parameter record is cut short");
    if (!IsValueType(type)) return Refuse(why, "a parameter of an unknown type");
    if (type == kParameterTypeTexture) {
      // The name and its terminator lie inside the value data.
      if (offset >= valueBytes || std::memchr(scratch.values + offset, 0, valueBytes - offset) == nullptr) {
        return Refuse(why, "a texture name outside the value data");
      }
    } else if (offset + GetParameterValueSize(type) > valueBytes) {
      return Refuse(why, "a value outside the value data");
    }
    Record& record = records[i];
    record.key = MakeParameterKey(type, GetParameterNameId(name));
    record.offset = static_cast<uint16_t>(offset);
    record.plane = plane;
    record.size = static_cast<uint8_t>(GetParameterValueSize(type));
    tableBytes += record.size;
  }
  if (tableBytes > kMaxTableBytes) return Refuse(why, "the parameter table exceeds 65,535 bytes");

  // Ascending unsigned keys, equal keys in file order (at most 255 records: insertion sort).
  for (uint32_t i = 1; i < count; ++i) {
    const Record moving = records[i];
    uint32_t j = i;
    for (; j > 0 && records[j - 1].key > moving.key; --j) records[j] = records[j - 1];
    records[j] = moving;
  }

  if (count != 0) {
    scratch.table = static_cast<uint8_t*>(MemAlloc(tableBytes));
    if (scratch.table == nullptr) return Refuse(why, "out of memory");
    std::memset(scratch.table, 0, tableBytes);
  }
  // Everything is checked: from here on nothing refuses the file.
  uint8_t* value = scratch.table + count * sizeof(Entry);
  uint32_t textures = 0;
  uint8_t animated = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Record& record = records[i];
    Entry* entry = new (scratch.table + i * sizeof(Entry)) Entry();
    entry->key = record.key;
    entry->valueSize = record.size;
    if (GetParameterKeyType(record.key) == kParameterTypeTexture) {
      // A name that cannot be resolved leaves the value empty: draws get the default texture.
      CParameterValue texture;
      texture.SetTextureName(reinterpret_cast<const char*>(scratch.values + record.offset), record.plane);
      texture.Store(value);
      ++textures;
      if (texture.GetKind() == CParameterValue::kAnimatedTexture) animated = 1;
    } else {
      std::memcpy(value, scratch.values + record.offset, record.size);
    }
    value += record.size;
  }

  if (effectName[0] != '\0') {
    GetResourceHandle(effectName, defaultEffect_);
    defaultEffectHash_ = ComputeNameHash(effectName);
  }
  table_ = scratch.table;
  scratch.table = nullptr;
  tableBytes_ = static_cast<uint16_t>(count != 0 ? tableBytes : 0);
  textureCount_ = static_cast<uint8_t>(textures);
  entryCount_ = static_cast<uint8_t>(count);
  animated_ = animated;
  return true;
}

}  // namespace qv
