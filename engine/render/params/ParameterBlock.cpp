/*
 * Stores shader parameters as packed entries, each a key, a value size and the value, in one
 * buffer sorted by ascending key. The setters find or create a slot through FindOrInsert and then
 * write into it; texture setters also move references and keep the count of animated textures.
 * Adding or removing an entry normally replaces the buffer, so entry and value pointers last only
 * until the next such change. The block itself is reference counted, and its last release hands it
 * to the render thread for destruction.
 */
#include "engine/render/params/ParameterBlock.h"

#include <cassert>
#include <cstring>

#include "engine/core/memory/EngineMemory.h"
#include "engine/render/texture/RenderThreadDestroy.h"
#include "engine/render/texture/TextureRef.h"

namespace qv {
namespace {

void WriteWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, sizeof(word)); }

void CopyBytes(uint8_t* to, const uint8_t* from, size_t n) {
  // An empty block has a null buffer, and memcpy must not be given a null pointer even for zero
  // bytes.
  if (n != 0) std::memcpy(to, from, n);
}

bool IsTextureEntry(const uint8_t* entry) {
  // The stored size is checked along with the type, so a value is only loaded as a texture when
  // its bytes have that length.
  return GetParameterKeyType(CParameterBlock::GetEntryKey(entry)) == kParameterTypeTexture &&
         CParameterBlock::GetEntryValueSize(entry) == kParameterTextureValueSize;
}

void DestroyBlock(CParameterBlock* block) { delete block; }

}  // namespace

CParameterBlock::~CParameterBlock() { Destroy(); }

void CParameterBlock::Release() { RenderSharedRef::Release(this); }

void CParameterBlock::Destroy() {
  // Detached first: an object released below may reach back into this block.
  uint8_t* buffer = buffer_;
  // The size is saved with the pointer because the loop below needs the old end after the members
  // are cleared.
  const uint32_t size = byteSize_;
  buffer_ = nullptr;
  byteSize_ = 0;
  animatedTextures_ = 0;
  for (const uint8_t* entry = buffer; entry != buffer + size; entry = NextEntry(entry)) {
    if (IsTextureEntry(entry)) CParameterValue::Load(GetEntryValue(entry)).Release();
  }
  MemFree(buffer);
}

// Returns the value slot for the key, making a cleared one if it is absent. With keys 5 and 9
// stored, asking for 7 stops at 9, copies 5 before the new entry and 9 after it.
void* CParameterBlock::FindOrInsert(uint32_t key) {
  uint32_t at = 0;
  while (at < byteSize_) {
    const uint8_t* entry = buffer_ + at;
    const uint32_t entryKey = GetEntryKey(entry);
    // Keys ascend, so the first larger one proves the key absent and marks where it belongs.
    if (entryKey > key) break;
    if (entryKey == key) return buffer_ + at + kEntryHeaderSize;
    at += kEntryHeaderSize + GetEntryValueSize(entry);
  }
  const uint32_t valueSize = GetParameterValueSize(GetParameterKeyType(key));
  const uint32_t newSize = byteSize_ + kEntryHeaderSize + valueSize;
  auto* fresh = static_cast<uint8_t*>(MemAlloc(newSize));
  // The old buffer is still untouched here, so a failed allocation leaves the block as it was.
  if (fresh == nullptr) return nullptr;
  CopyBytes(fresh, buffer_, at);
  WriteWord(fresh + at, key);
  WriteWord(fresh + at + 4, valueSize);
  uint8_t* value = fresh + at + kEntryHeaderSize;
  CopyBytes(value + valueSize, buffer_ + at, byteSize_ - at);
  MemFree(buffer_);
  buffer_ = fresh;
  byteSize_ = newSize;
  if (GetParameterKeyType(key) == kParameterTypeTexture) {
    // A new texture slot must hold a valid empty value, because SetTextureValue loads it as the
    // old value and releases it.
    CParameterValue().Store(value);
  } else if (valueSize != 0) {
    std::memset(value, 0, valueSize);
  }
  return value;
}

// Returns null when the key is absent; the ascending order lets the search end at the first larger
// key.
const void* CParameterBlock::Find(uint32_t key) const {
  for (const uint8_t* entry = BeginEntries(); entry != EndEntries(); entry = NextEntry(entry)) {
    const uint32_t entryKey = GetEntryKey(entry);
    if (entryKey == key) return GetEntryValue(entry);
    if (entryKey > key) break;
  }
  return nullptr;
}

// Expects a pointer to the entry's header, not to its value. The pointer must not be used
// afterwards, as the buffer may be freed.
void CParameterBlock::RemoveEntry(const void* entry) {
  const auto* removed = static_cast<const uint8_t*>(entry);
  assert(removed >= buffer_ && removed < buffer_ + byteSize_);
  const uint32_t at = static_cast<uint32_t>(removed - buffer_);
  const uint32_t span = kEntryHeaderSize + GetEntryValueSize(removed);
  // Bytes behind the entry: in a 40-byte block, an entry at 12 spanning 16 leaves 12 after it and
  // a new size of 24.
  const uint32_t after = byteSize_ - at - span;
  const bool texture = IsTextureEntry(removed);
  // Loaded before the bytes are moved or freed; the copy takes over the reference the entry held.
  const CParameterValue old = texture ? CParameterValue::Load(GetEntryValue(removed)) : CParameterValue();
  const uint32_t newSize = byteSize_ - span;
  if (newSize == 0) {
    MemFree(buffer_);
    buffer_ = nullptr;
  } else if (auto* fresh = static_cast<uint8_t*>(MemAlloc(newSize))) {
    CopyBytes(fresh, buffer_, at);
    CopyBytes(fresh + at, buffer_ + at + span, after);
    MemFree(buffer_);
    buffer_ = fresh;
  } else {
    // No smaller buffer: close up in the old one, which stays larger than the entries.
    std::memmove(buffer_ + at, buffer_ + at + span, after);
  }
  byteSize_ = newSize;
  // Released only after buffer, size and count agree, since the release may run code that reads
  // this block.
  if (texture) {
    if (old.GetKind() == CParameterValue::kAnimatedTexture) --animatedTextures_;
    CParameterValue released = old;
    released.Release();
  }
}

// Matches on the id alone, whatever the type, and removes the first entry found. It must return
// straight after, because the loop's pointer no longer fits the changed buffer.
void CParameterBlock::RemoveParameter(uint32_t id) {
  const uint32_t wanted = id & kParameterIdMask;
  for (const uint8_t* entry = BeginEntries(); entry != EndEntries(); entry = NextEntry(entry)) {
    if (GetParameterKeyId(GetEntryKey(entry)) == wanted) {
      RemoveEntry(entry);
      return;
    }
  }
}

// The size is not checked against the slot, so each caller must pass exactly the value size of its
// type. Null means the slot could not be allocated.
void* CParameterBlock::SetPlain(uint32_t type, uint32_t id, const void* value, uint32_t size) {
  void* slot = FindOrInsert(MakeParameterKey(type, id));
  if (slot != nullptr) std::memcpy(slot, value, size);
  return slot;
}

void* CParameterBlock::SetFloat(uint32_t id, float value) {
  return SetPlain(kParameterTypeFloat, id, &value, sizeof(value));
}

void* CParameterBlock::SetInt(uint32_t id, uint32_t value) {
  return SetPlain(kParameterTypeInt, id, &value, sizeof(value));
}

void* CParameterBlock::SetBool(uint32_t id, uint32_t value) {
  // Only the low byte counts: 0x100 is stored as 0 and 0x1FF as 0xFF.
  const uint32_t word = value & 0xFF;
  return SetPlain(kParameterTypeBool, id, &word, sizeof(word));
}

void* CParameterBlock::SetFloat3(uint32_t id, const Vec3& value) {
  // Copied into a plain array so that exactly three packed floats are stored, whatever the layout
  // of Vec3.
  const float values[3] = {value.x, value.y, value.z};
  return SetPlain(kParameterTypeFloat3, id, values, sizeof(values));
}

void* CParameterBlock::SetFloat4(uint32_t id, float x, float y, float z, float w) {
  const float values[4] = {x, y, z, w};
  return SetPlain(kParameterTypeFloat4, id, values, sizeof(values));
}

void* CParameterBlock::SetFloat4x3(uint32_t id, const ParameterFloat4x3& value) {
  return SetPlain(kParameterTypeFloat4x3, id, value.values, sizeof(value.values));
}

void* CParameterBlock::SetFloat4x4(uint32_t id, const ParameterFloat4x4& value) {
  return SetPlain(kParameterTypeFloat4x4, id, value.values, sizeof(value.values));
}

// Shared path of the texture setters: fill builds the new value, which replaces the slot's old
// one. False means either that no slot could be made or that fill refused its input.
template <typename Fill>
bool CParameterBlock::SetTextureValue(uint32_t id, Fill fill) {
  void* slot = FindOrInsert(MakeParameterKey(kParameterTypeTexture, id));
  if (slot == nullptr) return false;
  CParameterValue old = CParameterValue::Load(slot);
  CParameterValue fresh;
  const bool accepted = fill(fresh);
  // Stored even when fill returned false, so a refused texture still replaces the previous one.
  fresh.Store(slot);
  // Old and new are counted separately, so replacing one animated texture with another leaves the
  // total unchanged.
  if (old.GetKind() == CParameterValue::kAnimatedTexture) --animatedTextures_;
  if (fresh.GetKind() == CParameterValue::kAnimatedTexture) ++animatedTextures_;
  // Last: the release may run the object's destruction, which must see this block settled.
  old.Release();
  return accepted;
}

bool CParameterBlock::SetTextureName(uint32_t id, const char* name) {
  return SetTextureValue(id, [&](CParameterValue& value) { return value.SetTextureName(name, 0); });
}

bool CParameterBlock::SetTextureResource(uint32_t id, const CTextureRef* texture) {
  return SetTextureValue(id, [&](CParameterValue& value) { return value.SetTextureResource(texture); });
}

// This fill cannot refuse, so false here means only a failed allocation; the next two setters
// behave alike.
bool CParameterBlock::SetTexture(uint32_t id, IRenderTargetSet* set, uint32_t targetKind) {
  return SetTextureValue(id, [&](CParameterValue& value) {
    value.SetTargetTexture(set, targetKind);
    return true;
  });
}

bool CParameterBlock::SetRenderTexture(uint32_t id, IRenderTextureHandle* handle) {
  return SetTextureValue(id, [&](CParameterValue& value) {
    value.SetRenderTexture(handle);
    return true;
  });
}

bool CParameterBlock::SetDynamicTexture(uint32_t id, IDynamicTexture* texture) {
  return SetTextureValue(id, [&](CParameterValue& value) {
    value.SetDynamicTexture(texture);
    return true;
  });
}

// The posted forms unwrap the reference and drop the result, so the poster never learns of a
// failure.
void CParameterBlock::PostedSetTextureResource(uint32_t id, const TRenderRef<CTextureRef>& texture) {
  SetTextureResource(id, texture.Get());
}

void CParameterBlock::PostedSetTexture(uint32_t id, const TRenderRef<IRenderTargetSet>& set, uint32_t targetKind) {
  SetTexture(id, set.Get(), targetKind);
}

void CParameterBlock::PostedSetRenderTexture(uint32_t id, const TRenderRef<IRenderTextureHandle>& handle) {
  SetRenderTexture(id, handle.Get());
}

void CParameterBlock::PostedSetDynamicTexture(uint32_t id, const TRenderRef<IDynamicTexture>& texture) {
  SetDynamicTexture(id, texture.Get());
}

void RenderSharedRef::Release(CParameterBlock* block) {
  if (block == nullptr) return;
  // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
  // acquire-release order makes other threads' earlier writes visible before destruction.
  if (block->refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  DestroyOnRenderThread(block, &DestroyBlock);
}

void ReleaseParameterBlockRef(CParameterBlock*& slot) {
  CParameterBlock* block = slot;
  // Cleared first, so anything run by the release finds the slot empty, and a second call does
  // nothing.
  slot = nullptr;
  RenderSharedRef::Release(block);
}

}  // namespace qv
