/*
 * Keeps (key, block) pairs in an array and matches block references to it: Add takes one for a
 * stored pair, while Remove and Clear give it back once the pair has left the list.
 */
#include "engine/render/params/ParameterOverrideList.h"

#include <utility>

#include "engine/render/params/ParameterBlock.h"

namespace qv {

CParameterOverrideList::~CParameterOverrideList() { Clear(); }

bool CParameterOverrideList::Add(uint32_t key, CParameterBlock* block) {
  if (block == nullptr) return false;
  for (const Override& present : overrides_) {
    if (present.key == key && present.block == block) return true;
  }
  // The reference follows a successful append, so a failed growth has nothing to undo.
  if (!overrides_.PushBack(Override{key, block})) return false;
  block->AddRef();
  return true;
}

void CParameterOverrideList::Remove(uint32_t key, CParameterBlock* block) {
  for (size_t i = 0; i < overrides_.Count(); ++i) {
    if (overrides_[i].key == key && overrides_[i].block == block) {
      // Unlisting comes first because the release may destroy the block.
      overrides_.RemoveRange(i, 1);
      RenderSharedRef::Release(block);
      return;
    }
  }
}

void CParameterOverrideList::Clear() {
  // Emptied first: a block's release must not find itself still listed.
  GrowableArray<Override, 4> released(std::move(overrides_));
  for (const Override& entry : released) RenderSharedRef::Release(entry.block);
}

}  // namespace qv
