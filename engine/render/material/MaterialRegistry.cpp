// CMaterialRegistry: the buckets of loaded materials by active-effect name hash, the override
// blocks of materials that are not loaded, pinning and effect substitution.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {

// The blocks waiting for the material of one key to load; a link of the pending ring.
struct CMaterialRegistry::PendingGroup {
  // A new group is a ring of one, linked to itself; DeletePending recognises the last group by
  // that.
  PendingGroup* next = this;
  PendingGroup* prev = this;
  uint32_t materialKey = 0;
  GrowableArray<CParameterBlock*, 4> blocks;  // one reference each
};

namespace {

std::atomic<CMaterialRegistry*> g_registry{nullptr};

// The pointer is swapped to null before the delete, so a lookup made while the destructor runs
// does not get the dying registry.
void DestroyRegistryAtExit() { delete g_registry.exchange(nullptr); }

// Index of the block in the array, or count when absent.
uint32_t FindBlock(CParameterBlock* const* blocks, uint32_t count, const CParameterBlock* block) {
  uint32_t i = 0;
  while (i < count && blocks[i] != block) ++i;
  return i;
}

// Room for `count` blocks in the material's override array.
bool ReserveOverrides(CParameterBlock**& array, uint32_t& capacity, uint32_t count) {
  if (count <= capacity) return true;
  // Capacity goes 0, 4, 8, 16; a request beyond the doubled size is met exactly, so 4 slots asked
  // to hold 11 become 11.
  uint32_t grown = capacity < 4 ? 4 : capacity * 2;
  if (grown < count) grown = count;
  auto* fresh = static_cast<CParameterBlock**>(MemAlloc(grown * sizeof(CParameterBlock*)));
  // The old array and capacity are still untouched here, so the caller's list stays valid after a
  // failure.
  if (fresh == nullptr) return false;
  for (uint32_t i = 0; i < capacity; ++i) fresh[i] = array[i];
  MemFree(array);
  array = fresh;
  capacity = grown;
  return true;
}

// Whether the material's active effect is the effect's resource: the bucket holds every hash that
// shares its low bits, and two names may share a hash.
bool UsesEffect(const CMaterialBinding& material, uint32_t hash, const CShaderEffect& effect) {
  if (material.GetActiveEffectHash() != hash) return false;
  const ResourceHandle* active = material.GetActiveEffect();
  return active != nullptr && StrICompare(active->GetName(), effect.GetResourceName()) == 0;
}

}  // namespace

CMaterialRegistry& GetMaterialRegistry() {
  static std::once_flag built;
  std::call_once(built, [] {
    g_registry.store(new CMaterialRegistry(), std::memory_order_release);
    std::atexit(&DestroyRegistryAtExit);
  });
  CMaterialRegistry* registry = g_registry.load(std::memory_order_acquire);
  if (registry == nullptr) {
    // Used after the exit handler ran: a fresh registry, kept where it can be found and never
    // destroyed (the process is ending).
    auto* fresh = new CMaterialRegistry();
    // When another thread stored its registry first, the failed exchange loads that pointer into
    // `registry`, which is then returned below.
    if (g_registry.compare_exchange_strong(registry, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;
  }
  return *registry;
}

// Unlike GetMaterialRegistry this builds nothing: the answer is null before the first use and
// after the exit handler.
CMaterialRegistry* FindMaterialRegistry() { return g_registry.load(std::memory_order_acquire); }

CMaterialRegistry::~CMaterialRegistry() {
  for (CMaterialBinding*& head : buckets_) {
    while (CMaterialBinding* material = head) {
      head = material->next_;
      material->next_ = material->prev_ = nullptr;
      // The materials are not owned here, only detached. With the flag cleared, a later
      // UnlinkMaterial returns at once instead of writing to a bucket that is gone.
      material->linked_ = false;
    }
  }
  while (pending_ != nullptr) {
    // A group owns one reference per block, given back before the group goes; DeletePending then
    // moves pending_ on, to null after the last.
    for (CParameterBlock* block : pending_->blocks) RenderSharedRef::Release(block);
    DeletePending(pending_);
  }
  UnlockSubstitutions();
  if (globalOverride_ != nullptr) globalOverride_->Unlock();
  globalOverride_ = nullptr;
}

bool CMaterialRegistry::FindResource(const char* name, ResourceHandleRef& slot) {
  ResourceHandleRef found;
  GetResourceHandle(name, found);
  slot = std::move(found);
  // True whatever the lookup found; callers must look at the slot itself.
  return true;
}

bool CMaterialRegistry::FindResourceByKey(uint32_t key, ResourceHandleRef& slot) {
  ResourceHandleRef found;
  // On a miss the caller's slot keeps what it held.
  if (!FindResourceHandleByKey(key, found)) return false;
  slot = std::move(found);
  return true;
}

void CMaterialRegistry::LinkMaterial(CMaterialBinding* material) {
  if (material == nullptr || material->linked_) return;
  CMaterialBinding*& head = Bucket(material->activeEffectHash_);
  material->prev_ = nullptr;
  material->next_ = head;
  if (head != nullptr) head->prev_ = material;
  head = material;
  material->linked_ = true;
}

void CMaterialRegistry::UnlinkMaterial(CMaterialBinding* material) {
  if (material == nullptr || !material->linked_) return;
  if (material->prev_ != nullptr) {
    material->prev_->next_ = material->next_;
  } else {
    // The first material in a bucket has no prev_, so its bucket is found again from the active
    // effect hash. That hash must therefore not change while the material is linked: unlink,
    // change it, then link again.
    Bucket(material->activeEffectHash_) = material->next_;
  }
  if (material->next_ != nullptr) material->next_->prev_ = material->prev_;
  material->next_ = material->prev_ = nullptr;
  material->linked_ = false;
}

void CMaterialRegistry::BindEffect(CShaderEffect* effect) {
  if (effect == nullptr) return;
  const uint32_t hash = ComputeNameHash(effect->GetResourceName());
  for (CMaterialBinding* material = Bucket(hash); material != nullptr; material = material->next_) {
    // next_ is read after this call, so binding must leave the material in its bucket.
    if (UsesEffect(*material, hash, *effect)) material->BindToEffect(effect);
  }
}

void CMaterialRegistry::UnbindEffect(CShaderEffect* effect) {
  if (effect == nullptr) return;
  const uint32_t hash = ComputeNameHash(effect->GetResourceName());
  for (CMaterialBinding* material = Bucket(hash); material != nullptr; material = material->next_) {
    // Only the materials bound to this very object: an effect refused at finalisation because
    // its resource still holds the previous one must not unbind the previous one's materials.
    if (material->boundEffect_ == effect && UsesEffect(*material, hash, *effect)) material->Unbind();
  }
}

// Buckets are keyed by effect hash, not by material key, so the search walks every bucket; the
// cost grows with the number of linked materials.
CMaterialBinding* CMaterialRegistry::FindMaterial(uint32_t materialKey) const {
  for (CMaterialBinding* material : buckets_) {
    for (; material != nullptr; material = material->next_) {
      if (material->materialKey_ == materialKey) return material;
    }
  }
  return nullptr;
}

void CMaterialRegistry::AddOverride(uint32_t materialKey, CParameterBlock* block) {
  if (block == nullptr) return;
  if (CMaterialBinding* material = FindMaterial(materialKey)) {
    // A block already present is not added or counted again, so one RemoveOverride undoes any
    // number of equal adds.
    if (FindBlock(material->overrides_, material->overrideCount_, block) != material->overrideCount_) return;
    if (!ReserveOverrides(material->overrides_, material->overrideCapacity_, material->overrideCount_ + 1)) return;
    // The reference is taken only once room is certain; an add that fails for lack of memory
    // leaves the count balanced.
    block->AddRef();
    material->overrides_[material->overrideCount_++] = block;
    return;
  }
  PendingGroup* group = FindOrMakePending(materialKey);
  if (group == nullptr) return;
  for (CParameterBlock* held : group->blocks) {
    if (held == block) return;
  }
  if (group->blocks.PushBack(block)) block->AddRef();
}

void CMaterialRegistry::RemoveOverride(uint32_t materialKey, CParameterBlock* block) {
  if (block == nullptr) return;
  if (CMaterialBinding* material = FindMaterial(materialKey)) {
    const uint32_t at = FindBlock(material->overrides_, material->overrideCount_, block);
    if (at == material->overrideCount_) return;
    // Closing the gap keeps the order of the rest: removing B from A, B, C leaves A, C.
    for (uint32_t i = at + 1; i < material->overrideCount_; ++i) material->overrides_[i - 1] = material->overrides_[i];
    --material->overrideCount_;
    RenderSharedRef::Release(block);
    return;
  }
  PendingGroup* group = FindPending(materialKey);
  if (group == nullptr) return;
  for (size_t i = 0; i < group->blocks.Count(); ++i) {
    if (group->blocks[i] == block) {
      group->blocks.RemoveRange(i, 1);
      RenderSharedRef::Release(block);
      break;
    }
  }
  // A group left without blocks is deleted, so the ring does not fill up with keys that wait for
  // nothing.
  if (group->blocks.IsEmpty()) DeletePending(group);
}

void CMaterialRegistry::PostedAddOverride(uint32_t materialKey, const TRenderRef<CParameterBlock>& block) {
  // The posted reference keeps the block alive up to this call; AddOverride takes a separate one
  // for the list.
  AddOverride(materialKey, block.Get());
}

void CMaterialRegistry::PostedRemoveOverride(uint32_t materialKey, const TRenderRef<CParameterBlock>& block) {
  RemoveOverride(materialKey, block.Get());
}

void CMaterialRegistry::AdoptPendingOverrides(CMaterialBinding* material) {
  if (material == nullptr) return;
  PendingGroup* group = FindPending(material->materialKey_);
  if (group == nullptr) return;
  const uint32_t count = static_cast<uint32_t>(group->blocks.Count());
  if (ReserveOverrides(material->overrides_, material->overrideCapacity_, material->overrideCount_ + count)) {
    // The group's references pass to the material along with the pointers, so no count changes.
    // They land behind any overrides the material already has.
    for (CParameterBlock* block : group->blocks) material->overrides_[material->overrideCount_++] = block;
  } else {
    // Out of memory: the blocks are dropped rather than kept where no draw sees them.
    for (CParameterBlock* block : group->blocks) RenderSharedRef::Release(block);
  }
  group->blocks.Destroy();
  DeletePending(group);
}

// The reverse of AdoptPendingOverrides: the blocks and their references go back to the pending
// group of the material's key, so a later load under that key finds them again.
void CMaterialRegistry::ParkOverrides(CMaterialBinding* material) {
  if (material == nullptr || material->overrideCount_ == 0) return;
  PendingGroup* group = FindOrMakePending(material->materialKey_);
  for (uint32_t i = 0; i < material->overrideCount_; ++i) {
    CParameterBlock* block = material->overrides_[i];
    // A block that finds no place is released here, since the material's list is about to be
    // dropped and nothing else would give its reference back.
    if (group == nullptr || !group->blocks.PushBack(block)) RenderSharedRef::Release(block);
  }
  material->overrideCount_ = 0;
  MemFree(material->overrides_);
  material->overrides_ = nullptr;
  // Capacity must go to 0 together with the array, or the next ReserveOverrides would report room
  // in a null array.
  material->overrideCapacity_ = 0;
  // Empty only when the group was just made and every push failed.
  if (group != nullptr && group->blocks.IsEmpty()) DeletePending(group);
}

uint32_t CMaterialRegistry::GetPendingOverrideCount(uint32_t materialKey) const {
  const PendingGroup* group = FindPending(materialKey);
  return group != nullptr ? static_cast<uint32_t>(group->blocks.Count()) : 0;
}

CMaterialRegistry::PendingGroup* CMaterialRegistry::FindPending(uint32_t materialKey) const {
  if (pending_ == nullptr) return nullptr;
  PendingGroup* group = pending_;
  // The ring has no null end: the head is tested first and the walk stops on coming back to it.
  do {
    if (group->materialKey == materialKey) return group;
    group = group->next;
  } while (group != pending_);
  return nullptr;
}

CMaterialRegistry::PendingGroup* CMaterialRegistry::FindOrMakePending(uint32_t materialKey) {
  if (PendingGroup* group = FindPending(materialKey)) return group;
  auto* group = new (std::nothrow) PendingGroup();
  if (group == nullptr) return nullptr;
  group->materialKey = materialKey;
  if (pending_ != nullptr) {
    // The group goes between tail and head. With head A and tail B, a new N gets next A and prev
    // B, giving N, A, B once pending_ moves. In an empty ring its own self links already suffice.
    group->next = pending_;
    group->prev = pending_->prev;
    pending_->prev->next = group;
    pending_->prev = group;
  }
  pending_ = group;  // new groups become the head
  return group;
}

void CMaterialRegistry::DeletePending(PendingGroup* group) {
  if (group->next == group) {
    pending_ = nullptr;
  } else {
    group->prev->next = group->next;
    group->next->prev = group->prev;
    // Deleting the head passes that role to its successor, so pending_ never points at a freed
    // group.
    if (pending_ == group) pending_ = group->next;
  }
  delete group;
}

// The key may be pinned before its material is loaded; ChooseEffect then leaves that material
// alone when it arrives.
void CMaterialRegistry::Pin(uint32_t materialKey) {
  if (IsPinned(materialKey)) return;
  if (!pinned_.PushBack(materialKey)) return;
  // An already linked material may have a replacement effect by now. Null is what ChooseEffect
  // passes too when no override applies.
  if (CMaterialBinding* material = FindMaterial(materialKey)) material->SetActiveEffect(nullptr);
}

bool CMaterialRegistry::IsPinned(uint32_t materialKey) const {
  for (uint32_t key : pinned_) {
    if (key == materialKey) return true;
  }
  return false;
}

void CMaterialRegistry::ChooseEffect(CMaterialBinding* material) {
  if (material == nullptr || IsPinned(material->materialKey_)) return;
  for (const Substitution& substitution : substitutions_) {
    // A pin beats a substitution, and a substitution beats the global override. Matching on the
    // default effect's hash, not the active one, makes the outcome independent of earlier choices.
    if (substitution.defaultEffectHash == material->defaultEffectHash_) {
      material->SetActiveEffect(substitution.effect);
      return;
    }
  }
  material->SetActiveEffect(globalOverride_);
}

void CMaterialRegistry::ReevaluateAll() {
  // Choosing moves materials between buckets: take them all out first, then choose for each.
  CMaterialBinding* all = nullptr;
  for (CMaterialBinding*& head : buckets_) {
    while (CMaterialBinding* material = head) {
      UnlinkMaterial(material);
      // Unlinking has just cleared next_, so it can chain the collected materials without any
      // allocation that could fail.
      material->next_ = all;
      all = material;
    }
  }
  while (CMaterialBinding* material = all) {
    // The successor is read first because LinkMaterial overwrites next_.
    all = material->next_;
    material->next_ = nullptr;
    // Linked under its present hash before choosing: ChooseEffect returns early for a pinned
    // material, which would otherwise stay out of the buckets.
    LinkMaterial(material);
    ChooseEffect(material);
  }
}

void CMaterialRegistry::SetGlobalEffectOverride(ResourceHandle* effect) {
  // The new one is locked before the old one goes, so setting the same effect keeps it loaded.
  if (effect != nullptr) effect->LockAndQueue();
  if (globalOverride_ != nullptr) globalOverride_->Unlock();
  globalOverride_ = effect;
  ReevaluateAll();
}

void CMaterialRegistry::SetEffectSubstitution(uint32_t defaultEffectHash, ResourceHandle* effect) {
  if (effect != nullptr) effect->LockAndQueue();
  // With a null effect there is nothing to store, so clearing a hash that has no entry skips the
  // push below.
  bool stored = effect == nullptr;
  for (size_t i = 0; i < substitutions_.Count(); ++i) {
    Substitution& substitution = substitutions_[i];
    if (substitution.defaultEffectHash != defaultEffectHash) continue;
    // The new effect was locked above, so replacing an entry with the same effect never drops its
    // last lock.
    substitution.effect->Unlock();
    if (effect != nullptr) {
      substitution.effect = effect;
    } else {
      substitutions_.RemoveRange(i, 1);
    }
    stored = true;
    break;
  }
  // When the entry cannot be stored, the lock taken at the top is given back. The effect is not
  // null here, as `stored` would be true otherwise.
  if (!stored && !substitutions_.PushBack({defaultEffectHash, effect})) effect->Unlock();
  ReevaluateAll();
}

void CMaterialRegistry::UnlockSubstitutions() {
  // Each entry owns one lock, and its effect is never null because a null effect removes the entry
  // instead of being stored.
  for (const Substitution& substitution : substitutions_) substitution.effect->Unlock();
  substitutions_.Destroy();
}

void CMaterialRegistry::ClearEffectOverrides() {
  // The list is emptied first, so the single ReevaluateAll inside the next call sees neither
  // substitutions nor a global override.
  UnlockSubstitutions();
  SetGlobalEffectOverride(nullptr);
}

}  // namespace qv
