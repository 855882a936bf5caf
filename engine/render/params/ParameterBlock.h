// CParameterBlock: the renderer's container of shader parameter values. A counted, key-sorted,
// packed list of entries {key u32, value size u32, value} that materials, scene objects, overlays,
// post effects and render proxies fill, and that a material binding walks forward while it binds
// an effect's parameters. Texture entries hold a CParameterValue and keep its object referenced
// until the entry is replaced or removed, or the block is destroyed.
//
// Contract
// - Blocks are changed and read on the render thread. Game-side code changes one only by posting
//   its setters on the render command ring (the posted forms below, used by CRenderProxy).
// - Only the reference count is shared: AddRef and RenderSharedRef::Release on any thread. The
//   release that drops the last reference destroys the block at once on the render thread;
//   anywhere else it posts the destruction to the render thread (process ring), so the block dies
//   after every command already posted for it.
// - Every insertion copies the buffer once into a new one of the exact size; a failed allocation
//   leaves the block unchanged and the setter answers null (value setters) or false (texture
//   setters). Removal never fails: when the smaller buffer cannot be had the entries close up in
//   the old one.
// - Value pointers (FindOrInsert, Find, the value setters' answers) are valid until the next
//   insertion or removal.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "engine/core/math/Vec.h"
#include "engine/render/params/ParameterKey.h"
#include "engine/render/params/ParameterValue.h"
#include "engine/render/params/RenderRef.h"

namespace qv {

class CTextureRef;

class CParameterBlock {
 public:
  // Bytes of an entry's header (key and value size).
  static constexpr uint32_t kEntryHeaderSize = 8;

  // Empty, reference count 1.
  CParameterBlock() = default;
  // Destroy (used by the final release).
  ~CParameterBlock();
  CParameterBlock(const CParameterBlock&) = delete;
  CParameterBlock& operator=(const CParameterBlock&) = delete;

  // Any thread.
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // RenderSharedRef::Release, so the block can travel in ring commands as a TRenderRef.
  void Release();
  int32_t GetRefCount() const { return refs_.load(std::memory_order_acquire); }

  // Releases every texture value, frees the buffer, byte size 0, animated-texture count 0. The
  // block stays usable.
  void Destroy();

  // The value of the key, inserted (texture values cleared, other values zeroed) when missing;
  // null when the allocation fails.
  void* FindOrInsert(uint32_t key);
  // The value of the key; null when absent.
  const void* Find(uint32_t key) const;
  // Removes the entry (an address inside this block's buffer, as the entry walk gives it); a
  // texture value is released. The buffer is freed when it becomes empty.
  void RemoveEntry(const void* entry);
  // Removes the first entry, of any type, whose 28-bit id equals the id's; nothing when absent.
  void RemoveParameter(uint32_t id);

  // Value setters: key = type << 28 | (id & 0x0FFFFFFF); the value's address, null when memory ran
  // out.
  void* SetFloat(uint32_t id, float value);
  void* SetInt(uint32_t id, uint32_t value);
  // Stores the low byte of the argument as a 32-bit word.
  void* SetBool(uint32_t id, uint32_t value);
  void* SetFloat3(uint32_t id, const Vec3& value);
  void* SetFloat4(uint32_t id, float x, float y, float z, float w);
  void* SetFloat4x3(uint32_t id, const ParameterFloat4x3& value);
  void* SetFloat4x4(uint32_t id, const ParameterFloat4x4& value);

  // Texture setters (type 1): the entry is found or inserted and its value set as the
  // CParameterValue setter of the same name does; the animated-texture count follows. False when
  // memory ran out (nothing changed) or the value setter refused (the entry stays, cleared).
  // SetTextureName is also its own posted form: the name travels inline in the command.
  bool SetTextureName(uint32_t id, const char* name);
  bool SetTextureResource(uint32_t id, const CTextureRef* texture);
  bool SetTexture(uint32_t id, IRenderTargetSet* set, uint32_t targetKind);
  bool SetRenderTexture(uint32_t id, IRenderTextureHandle* handle);
  bool SetDynamicTexture(uint32_t id, IDynamicTexture* texture);

  // Posted forms: the object arrives with the command's own reference, dropped after the call.
  void PostedSetTextureResource(uint32_t id, const TRenderRef<CTextureRef>& texture);
  void PostedSetTexture(uint32_t id, const TRenderRef<IRenderTargetSet>& set, uint32_t targetKind);
  void PostedSetRenderTexture(uint32_t id, const TRenderRef<IRenderTextureHandle>& handle);
  void PostedSetDynamicTexture(uint32_t id, const TRenderRef<IDynamicTexture>& texture);

  // The packed entries.
  uint32_t GetByteSize() const { return byteSize_; }
  const uint8_t* GetBuffer() const { return buffer_; }
  // Texture entries whose value is an animated texture (kind 2).
  int32_t GetAnimatedTextureCount() const { return animatedTextures_; }

  // Forward walk: for (const uint8_t* e = block.BeginEntries(); e != block.EndEntries();
  // e = CParameterBlock::NextEntry(e)).
  const uint8_t* BeginEntries() const { return buffer_; }
  const uint8_t* EndEntries() const { return buffer_ + byteSize_; }
  static uint32_t GetEntryKey(const uint8_t* entry) {
    uint32_t key = 0;
    std::memcpy(&key, entry, sizeof(key));
    return key;
  }
  static uint32_t GetEntryValueSize(const uint8_t* entry) {
    uint32_t size = 0;
    std::memcpy(&size, entry + 4, sizeof(size));
    return size;
  }
  static const uint8_t* GetEntryValue(const uint8_t* entry) { return entry + kEntryHeaderSize; }
  static const uint8_t* NextEntry(const uint8_t* entry) {
    return entry + kEntryHeaderSize + GetEntryValueSize(entry);
  }

 private:
  void* SetPlain(uint32_t type, uint32_t id, const void* value, uint32_t size);
  // Finds or inserts the texture entry of the id and stores the value that fill(cleared value)
  // makes; the old value is released after the new one is stored.
  template <typename Fill>
  bool SetTextureValue(uint32_t id, Fill fill);

  friend struct RenderSharedRef;

  uint32_t byteSize_ = 0;
  uint8_t* buffer_ = nullptr;
  int32_t animatedTextures_ = 0;
  std::atomic<int32_t> refs_{1};
};

// Releases of render-thread objects that game-side code shares.
struct RenderSharedRef {
  // Drops one reference of the block (null is ignored). The last one destroys and deletes the
  // block: at once on the render thread, else by a command posted on the process ring.
  static void Release(CParameterBlock* block);
};

// Releases the block held in the slot, when any, and sets the slot to null.
void ReleaseParameterBlockRef(CParameterBlock*& slot);

}  // namespace qv
