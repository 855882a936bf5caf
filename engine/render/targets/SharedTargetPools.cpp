/*
 * Keeps one list of targets per pool, each entry pairing a target with the mask of slot bits using
 * it. Acquiring marks the first fitting entry or appends a new one; releasing clears the mark and
 * deletes the target with its last user.
 */
#include "engine/render/targets/SharedTargetPools.h"

#include <vector>

namespace qv {

namespace {

// An entry in a list has at least one user bit: it is pushed with one and erased when the last is
// cleared.
struct PoolEntry {
  uint64_t users = 0;
  CTargetTexture* target = nullptr;
};

constexpr size_t kPoolCount = 3;

// Never destroyed: targets live as long as their sets, which may outlast static destruction.
std::vector<PoolEntry>& Pool(SharedTargetPool pool) {
  static auto* pools = new std::vector<PoolEntry>[kPoolCount];
  return pools[static_cast<size_t>(pool)];
}

CTargetTexture* MakeTarget(SharedTargetPool pool, uint32_t width, uint32_t height, devicekit::Format format) {
  switch (pool) {
    case SharedTargetPool::kRenderTarget:
      return CreateTargetTexture(width, height, format, false);
    case SharedTargetPool::kSystemMemory:
      return CreateSystemMemoryTexture(width, height, format, false);
    case SharedTargetPool::kDepthStencil:
      return CreateDepthSurfaceTarget(width, height, format, 1);
  }
  return nullptr;
}

}  // namespace

CTargetTexture* AcquireSharedTarget(SharedTargetPool pool, uint32_t width, uint32_t height,
                                    devicekit::Format format, uint64_t slotBit) {
  if (slotBit == 0) return MakeTarget(pool, width, height, format);
  std::vector<PoolEntry>& entries = Pool(pool);
  for (PoolEntry& entry : entries) {
    const CTargetTexture* target = entry.target;
    // With two matching entries both at users 0x1, a set with bit 0x2 takes the first (now 0x3),
    // then the second on its next request; a third request finds its bit in both and makes a new
    // target.
    if (target->GetWidth() == width && target->GetHeight() == height && target->GetFormat() == format &&
        (entry.users & slotBit) == 0) {
      entry.users |= slotBit;
      return entry.target;
    }
  }
  CTargetTexture* target = MakeTarget(pool, width, height, format);
  if (target == nullptr) return nullptr;
  entries.push_back(PoolEntry{slotBit, target});
  return target;
}

void ReleaseSharedTarget(SharedTargetPool pool, CTargetTexture* target, uint64_t slotBit) {
  if (target == nullptr) return;
  std::vector<PoolEntry>& entries = Pool(pool);
  for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
    if (entry->target != target) continue;
    // Users 0x3 without bit 0x1 becomes 0x2, so the target stays for the other set.
    entry->users &= ~slotBit;
    if (entry->users == 0) {
      // Erasing shifts later entries without reordering them, which keeps first-match lookups
      // consistent between sets. It also invalidates the iterator, so the loop must not continue
      // past this point.
      entries.erase(entry);
      delete target;
    }
    return;
  }
  delete target;
}

size_t GetSharedTargetCount(SharedTargetPool pool) { return Pool(pool).size(); }

uint64_t GetSharedTargetUsers(SharedTargetPool pool, const CTargetTexture* target) {
  for (const PoolEntry& entry : Pool(pool)) {
    if (entry.target == target) return entry.users;
  }
  return 0;
}

}  // namespace qv
