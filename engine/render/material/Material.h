// Materials: a material names a compiled effect and gives default values to the effect's
// material parameters. A ".mat" file (resource type "mat") loads into a CMaterialBinding, a
// compact key-sorted table of values (textures resolved to resources), bound to its effect so
// that each entry knows its effect parameter index. At draw time Apply pushes, for every entry
// the current technique uses, the value of the first of up to two gathered parameter blocks
// (explicit block, the object's overrides for this material or for all, the material's own
// override blocks) that has the entry's key, else the material's default.
//
// CMaterialRegistry keeps every loaded material in 128 buckets by the hash of its active
// effect's name, so an effect that loads or goes rebinds or unbinds exactly its materials; it
// keeps override blocks of materials not loaded yet (adopted at load, parked again at unload),
// and pins engine materials to their own effects.
//
// File ".mat" (little-endian): "KVMI"; u32 version 4; u32 value-data size D; u16 A; u16 B (A + B
// parameters); u32, u32 reserved; u16 L; L effect-name bytes (first 259 kept); D value bytes;
// A + B records {u16 type, u8 reserved, u8 plane, u16 N, N name bytes (first 259 kept), u32
// value offset (low 16 bits used)}. A texture value is a zero-terminated name, any other value
// the bytes of its type. A file with more than 255 parameters, a table above 65,535 bytes, a
// parameter type without a value (anything but 1-6 and 9-11), or an offset, value or terminator
// outside the value data is refused like a bad magic.
//
// Bindings: a material's binding always belongs to its active effect (bound when that effect is
// loaded, else unbound); Apply pushes only while its bound effect is the active one. A material
// that loads follows the effect substitutions and the global override at once (unless pinned).
// The game side's references and instances are in MaterialReference.h.
//
// Threads: render thread, except CMaterialReference::Release (any thread; the deletion is posted)
// and the overrides that the renderer interface posts.
#pragma once

#include <cstdint>

#include "engine/core/memory/GrowableArray.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/params/TextureSources.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CParameterBlock;
class CParameterOverrideList;
class CResourceType;
class CShaderEffect;
class IStreamIn;

inline constexpr char kMaterialTypeName[] = "mat";

// What Apply needs of the render object it draws (scene objects implement it).
class IMaterialObject : public IRenderObjectTime {
 public:
  // The object's override pairs, or null when it has none or its overrides are switched off.
  virtual const CParameterOverrideList* GetMaterialOverrides() const = 0;

 protected:
  ~IMaterialObject() = default;
};

class CMaterialBinding {
 public:
  struct Entry {
    uint32_t key = 0;
    uint16_t parameter = 0xFFFF;  // the bound effect's parameter index
    uint8_t valueSize = 0;
    uint8_t reserved = 0;
  };

  CMaterialBinding() = default;
  ~CMaterialBinding();
  CMaterialBinding(const CMaterialBinding&) = delete;
  CMaterialBinding& operator=(const CMaterialBinding&) = delete;

  // The file; false for a damaged one (the factory then destroys the half-made material).
  bool Read(IStreamIn& stream);
  // The same; a refusal names its reason in `why` (a static text) when given.
  bool Read(IStreamIn& stream, const char** why);
  // After load: the key from the resource name, the default effect made active, pending
  // overrides adopted.
  void OnLoaded(const char* resourceName);
  // Null: the default effect.
  void SetActiveEffect(ResourceHandle* effect);
  void BindToEffect(CShaderEffect* effect);
  void Unbind();
  // True when the caller must apply again for each draw (an animated texture is involved).
  bool Apply(const IMaterialObject* object, const ParameterDrawContext& context, const CParameterBlock* explicitBlock);
  void ApplyAnimatedTextures(const IMaterialObject* object, const ParameterDrawContext& context,
                             const CParameterBlock* explicitBlock);
  void Clear();

  uint32_t GetMaterialKey() const { return materialKey_; }
  uint32_t GetActiveEffectHash() const { return activeEffectHash_; }
  uint32_t GetDefaultEffectHash() const { return defaultEffectHash_; }
  CShaderEffect* GetBoundEffect() const { return boundEffect_; }
  ResourceHandle* GetActiveEffect() const { return activeEffect_.Get(); }
  ResourceHandle* GetDefaultEffect() const { return defaultEffect_.Get(); }
  uint32_t GetEntryCount() const { return entryCount_; }
  uint32_t GetTextureEntryCount() const { return textureCount_; }
  uint32_t GetTableByteSize() const { return tableBytes_; }
  bool IsAnimated() const { return animated_ != 0; }
  const Entry* GetEntries() const;
  // The value bytes of entry i (a CParameterValue for a texture entry: read it with Load).
  const uint8_t* GetEntryValue(uint32_t i) const;
  uint32_t GetOverrideCount() const { return overrideCount_; }
  CParameterBlock* const* GetOverrides() const { return overrides_; }

 private:
  friend class CMaterialRegistry;

  CMaterialBinding* next_ = nullptr;  // bucket links
  CMaterialBinding* prev_ = nullptr;
  uint32_t activeEffectHash_ = 0;
  CShaderEffect* boundEffect_ = nullptr;
  ResourceHandleRef activeEffect_;
  ResourceHandleRef defaultEffect_;
  uint8_t* table_ = nullptr;  // entries, then the values
  uint16_t tableBytes_ = 0;
  uint8_t textureCount_ = 0;
  uint8_t entryCount_ = 0;
  uint8_t animated_ = 0;
  uint32_t defaultEffectHash_ = 0;
  uint32_t materialKey_ = 0;
  CParameterBlock** overrides_ = nullptr;
  uint32_t overrideCount_ = 0;
  uint32_t overrideCapacity_ = 0;
  bool linked_ = false;  // in a bucket of the registry
};

class CMaterialRegistry {
 public:
  // Every material leaves its bucket; pending blocks, the pinned keys and the effect overrides are
  // released (the exit handler).
  ~CMaterialRegistry();

  // The resource of that name (made unloaded when unknown) into the slot; the slot's old one is
  // released. True.
  bool FindResource(const char* name, ResourceHandleRef& slot);
  bool FindResourceByKey(uint32_t key, ResourceHandleRef& slot);
  void LinkMaterial(CMaterialBinding* material);
  void UnlinkMaterial(CMaterialBinding* material);
  void BindEffect(CShaderEffect* effect);
  void UnbindEffect(CShaderEffect* effect);
  void AddOverride(uint32_t materialKey, CParameterBlock* block);
  void RemoveOverride(uint32_t materialKey, CParameterBlock* block);
  void AdoptPendingOverrides(CMaterialBinding* material);
  void ParkOverrides(CMaterialBinding* material);
  void Pin(uint32_t materialKey);
  bool IsPinned(uint32_t materialKey) const;
  void ChooseEffect(CMaterialBinding* material);
  void ReevaluateAll();
  void SetGlobalEffectOverride(ResourceHandle* effect);
  void ClearEffectOverrides();

  // Materials whose default effect has that name hash use `effect` (locked while it is kept)
  // unless pinned; null drops the substitution. Nothing in the engine sets one.
  void SetEffectSubstitution(uint32_t defaultEffectHash, ResourceHandle* effect);
  // The posted forms of AddOverride and RemoveOverride: the block arrives with the command's own
  // reference.
  void PostedAddOverride(uint32_t materialKey, const TRenderRef<CParameterBlock>& block);
  void PostedRemoveOverride(uint32_t materialKey, const TRenderRef<CParameterBlock>& block);
  // The loaded material of that key, or null.
  CMaterialBinding* FindMaterial(uint32_t materialKey) const;
  // Blocks waiting for the material of that key to load.
  uint32_t GetPendingOverrideCount(uint32_t materialKey) const;

 private:
  static constexpr uint32_t kBucketCount = 128;
  struct PendingGroup;
  struct Substitution {
    uint32_t defaultEffectHash;
    ResourceHandle* effect;  // locked
  };

  CMaterialBinding*& Bucket(uint32_t hash) { return buckets_[hash & (kBucketCount - 1)]; }
  PendingGroup* FindPending(uint32_t materialKey) const;
  PendingGroup* FindOrMakePending(uint32_t materialKey);
  void DeletePending(PendingGroup* group);
  void UnlockSubstitutions();

  // The ring of pending groups (its head; the newest group is the head).
  PendingGroup* pending_ = nullptr;
  CMaterialBinding* buckets_[kBucketCount] = {};
  GrowableArray<Substitution, 4> substitutions_;
  ResourceHandle* globalOverride_ = nullptr;  // locked
  GrowableArray<uint32_t, 16> pinned_;
};
// Built on first use (any thread); destroyed by an exit handler.
CMaterialRegistry& GetMaterialRegistry();
// The registry while it lives: null before its first use and after the exit handler (materials
// destroyed late give their blocks back themselves).
CMaterialRegistry* FindMaterialRegistry();

// Loads "materials\0dev\engine\<fileName>" pinned to its own effect into the slot. True; false
// (the slot emptied) when the path does not fit a path buffer.
bool LoadEngineMaterial(const char* fileName, ResourceHandleRef& slot);

// The material of a loaded "mat" resource (its finalised object), or null when the handle is
// null, not loaded or of another type.
CMaterialBinding* GetLoadedMaterial(ResourceHandle* resource);

// A new "mat" handler (count 1).
CResourceType* CreateMaterialResourceType();

}  // namespace qv
