// A material file from arbitrary bytes, read as the loader thread reads a "mat" resource, then
// loaded and destroyed as the render thread does. The reader must accept exactly the files an
// independent reading of the layout accepts (written here from the layout alone), give them one
// entry per record in ascending key order with the sizes of their types, and give back every
// handle and reference it took.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/material/Material.h"
#include "engine/resource/core/HandleTable.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

// The bytes of a value of each type code in the loaded table (0: not a value type).
uint32_t TableValueSize(uint32_t type) {
  switch (type) {
    case 1: return sizeof(void*) == 8 ? 16 : 12;
    case 2: return 12;
    case 3: return 16;
    case 4:
    case 5:
    case 6: return 4;
    case 9: return 64;
    case 10: return 48;
    case 11: return 8;
    default: return 0;
  }
}

class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Take(size_t n, const uint8_t** at) {
    if (size_ - pos_ < n) return false;
    *at = data_ + pos_;
    pos_ += n;
    return true;
  }
  bool U16(uint32_t* v) {
    const uint8_t* at = nullptr;
    if (!Take(2, &at)) return false;
    *v = at[0] | at[1] << 8;
    return true;
  }
  bool U32(uint32_t* v) {
    const uint8_t* at = nullptr;
    if (!Take(4, &at)) return false;
    *v = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The keys of the entries a sound file gives (unsorted), or false for a file to refuse.
bool ExpectedKeys(const uint8_t* data, size_t size, std::vector<uint32_t>* keys) {
  Cursor in(data, size);
  const uint8_t* magic = nullptr;
  uint32_t version = 0, d = 0, a = 0, b = 0, reserved = 0, length = 0;
  const uint8_t* skipped = nullptr;
  if (!in.Take(4, &magic) || !in.U32(&version)) return false;
  if (std::memcmp(magic, "KVMI", 4) != 0 || version != 4) return false;
  if (!in.U32(&d) || !in.U16(&a) || !in.U16(&b) || !in.U32(&reserved) || !in.U32(&reserved)) return false;
  if (!in.U16(&length) || !in.Take(length, &skipped)) return false;
  if (a + b > 255) return false;
  const uint8_t* values = nullptr;
  if (!in.Take(d, &values)) return false;
  uint32_t tableBytes = 8 * (a + b);
  for (uint32_t i = 0; i < a + b; ++i) {
    uint32_t type = 0, flags = 0, nameLength = 0, offset = 0;
    const uint8_t* name = nullptr;
    if (!in.U16(&type) || !in.U16(&flags) || !in.U16(&nameLength) || !in.Take(nameLength, &name) ||
        !in.U32(&offset)) {
      return false;
    }
    offset &= 0xFFFF;
    const uint32_t tableSize = TableValueSize(type);
    if (tableSize == 0) return false;
    if (type == 1) {
      if (offset >= d || std::memchr(values + offset, 0, d - offset) == nullptr) return false;
    } else if (offset + tableSize > d) {
      return false;
    }
    tableBytes += tableSize;
    // The name's first 259 characters, up to a zero byte among them.
    char kept[260] = {};
    std::memcpy(kept, name, std::min<uint32_t>(nameLength, 259));
    keys->push_back(type << 28 | (qv::ComputeNameHash(kept) & 0x0FFFFFFF));
  }
  return tableBytes <= 65535;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  std::vector<uint32_t> keys;
  const bool sound = ExpectedKeys(data, size, &keys);
  {
    qv::CMaterialBinding material;
    static const uint8_t kNothing = 0;  // an empty input may come without a buffer
    qv::IStreamIn* stream = qv::CreateMemoryStreamIn(size != 0 ? data : &kNothing, static_cast<uint32_t>(size));
    Check(stream != nullptr);
    const char* why = nullptr;
    const bool read = material.Read(*stream, &why);
    stream->Release();
    Check(read == sound);
    Check(read || why != nullptr);
    if (read) {
      std::sort(keys.begin(), keys.end());
      Check(material.GetEntryCount() == keys.size());
      uint32_t bytes = 0;
      uint32_t textures = 0;
      for (uint32_t i = 0; i < material.GetEntryCount(); ++i) {
        const qv::CMaterialBinding::Entry& entry = material.GetEntries()[i];
        Check(entry.key == keys[i]);
        Check(entry.parameter == 0xFFFF);
        Check(entry.valueSize == TableValueSize(entry.key >> 28));
        Check(material.GetEntryValue(i) != nullptr);
        bytes += 8 + entry.valueSize;
        if (entry.key >> 28 == 1) ++textures;
      }
      Check(material.GetTableByteSize() == bytes);
      Check(material.GetTextureEntryCount() == textures);
      // Loaded as the render thread loads it: keyed, linked, unbound (no effect exists here).
      material.OnLoaded("materials\\fuzzed.mat");
      Check(material.GetMaterialKey() == qv::ComputeNameHash("materials\\fuzzed.mat"));
      Check(material.GetBoundEffect() == nullptr);
      Check(qv::GetMaterialRegistry().FindMaterial(material.GetMaterialKey()) == &material);
    } else {
      Check(material.GetEntryCount() == 0);
      Check(qv::CountResourceHandles() == 0);
    }
  }
  Check(qv::GetMaterialRegistry().FindMaterial(qv::ComputeNameHash("materials\\fuzzed.mat")) == nullptr);
  Check(qv::CountResourceHandles() == 0);
  return 0;
}
