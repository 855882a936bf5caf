// Locating keys in a qualified animation's key data, and its cache of root transforms.
#include <algorithm>
#include <new>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/data/KeyBlock.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/KeyLocation.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/math/AnimationMath.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/skeleton/BoneRemap.h"
#include "engine/core/memory/EngineMemory.h"

namespace qv {

namespace {

constexpr uint32_t kMaxRootCacheKeys = 0xFFFF;  // the cache counts its entries in 16 bits

// Without bones the answer is kNoSlot, which the requests then carry as their slot.
uint8_t RegisterBones(PoseContext& context, const Skeleton* skeleton) {
  if (skeleton == nullptr || skeleton->Bones() == nullptr) return kNoSlot;
  return context.RegisterBlock(skeleton->Bones(), skeleton->BoneCount() * static_cast<uint32_t>(sizeof(BoneRecord)));
}

// A to B by the fraction: position lerp, rotation Slerp.
RigidTransform Blend(const RigidTransform& a, const RigidTransform& b, float fraction) {
  return RigidTransform(a.position + fraction * (b.position - a.position), Slerp(a.rotation, b.rotation, fraction));
}

}  // namespace

bool QualifiedAnimation::LocateKeys(PoseContext& context, KeyRequest* const* requests, const uint32_t* keys,
                                    uint32_t count) const {
  // The order array below has two entries, so higher counts are cut to 2.
  count = std::min<uint32_t>(count, 2);
  const Skeleton* usingSkeleton = usingSet_ != nullptr ? usingSet_->GetSkeleton() : nullptr;
  const Skeleton* dataSkeleton = dataSet_ != nullptr ? dataSet_->GetSkeleton() : nullptr;
  const uint8_t usingSlot = RegisterBones(context, usingSkeleton);
  const uint8_t dataSlot = RegisterBones(context, dataSkeleton);
  const uint8_t remapSlot = remap_ != nullptr ? context.RegisterBlock(remap_->Bytes(), remap_->Length()) : kNoSlot;
  const uint32_t dataBoneCount = dataSkeleton != nullptr ? dataSkeleton->BoneCount() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    KeyRequest& request = *requests[i];
    // This overwrites `locked` without unlocking, so a request passed in must not still hold a
    // lock from an earlier call.
    request = KeyRequest{};
    request.usingBones = usingSlot;
    request.dataBones = dataSlot;
    request.remap = remapSlot;
    request.usingBoneCount = usingSkeleton != nullptr ? usingSkeleton->BoneCount() : 0;
    request.dataBoneCount = dataBoneCount;
  }
  // Checked only after the requests are filled, so that a failure here still leaves them their
  // skeleton fields.
  if (count == 0 || info_ == nullptr || usingSkeleton == nullptr || dataBoneCount == 0) return false;

  uint32_t size = 0;
  const AnimationData* data = nullptr;
  const uint8_t* bytes = LockKeyData(&size, &data);
  if (bytes == nullptr) return false;
  // The decoder trusts a chain's layout only where the loader validated it for this skeleton; any
  // other offset (a set block naming a chain of another file, say) counts as data not loaded.
  if (data == nullptr || !data->HasValidatedChain(info_->keyDataOffset, info_->keyCount, dataBoneCount)) {
    UnlockKeyData();
    return false;
  }

  uint32_t order[2] = {0, 1};
  // The cursor is shared by both searches and goes forward, so the smaller key must come first.
  // For keys {9, 4} the order becomes {1, 0}: requests[1] gets key 4, then requests[0] gets key 9.
  if (count == 2 && keys[1] < keys[0]) std::swap(order[0], order[1]);
  KeyChainCursor cursor = StartKeyChain(info_->keyDataOffset);
  bool all = true;
  bool firstLockHeld = false;  // the lock taken above goes to the first request located
  for (uint32_t i = 0; i < count; ++i) {
    KeyRequest& request = *requests[order[i]];
    uint32_t row = 0;
    if (!FindKey(bytes, size, dataBoneCount, &cursor, keys[order[i]], &row)) {
      all = false;
      continue;
    }
    const KeyBlockView view(bytes + cursor.blockOffset, dataBoneCount);
    // Keeps the registered range inside the key data: with size 1000, a block at offset 900 that
    // claims 160 bytes is registered with 100.
    const uint32_t blockBytes = std::min<uint32_t>(view.BlockSize(), size - cursor.blockOffset);
    const uint8_t slot = context.RegisterBlock(bytes + cursor.blockOffset, blockBytes);
    if (slot == kNoSlot) {
      all = false;
      continue;
    }
    // The first located request takes over the lock from above; a second one needs its own,
    // because the caller unlocks once per located request.
    if (firstLockHeld && LockKeyData(nullptr) == nullptr) {
      all = false;
      continue;
    }
    firstLockHeld = true;
    request.keyBlock = slot;
    request.keyInBlock = row;
    request.lastBlock = view.IsLast() ? 1 : 0;
    request.hasBlock = 1;
    request.locked = this;
  }
  // No request took over the initial lock, so it is dropped here; the caller sees no `locked` mark
  // and would never release it.
  if (!firstLockHeld) UnlockKeyData();
  return all;
}

bool QualifiedAnimation::SampleRootCached(uint32_t keyA, uint32_t keyB, float fraction, RigidTransform& out) {
  if (info_ == nullptr || info_->keyCount == 0) return false;
  const uint32_t count = info_->keyCount;
  // The count is at least 1 here, so count - 1 cannot wrap. With 10 keys, keyA 12 becomes 9.
  const uint32_t a = std::min(keyA, count - 1);
  const uint32_t b = std::min(keyB, count - 1);
  RigidTransform from;
  RigidTransform to;
  // 65535 keys still fit the cache; 65536 would wrap to 0 in the 16-bit count.
  if (count > kMaxRootCacheKeys) {
    // Too many keys for the cache's count: sample both keys each time, as the cache would hold them.
    if (!SampleNodeAtKey(*info_, from, 0, a, *this, 0.0f) || !SampleNodeAtKey(*info_, to, 0, b, *this, 0.0f)) {
      return false;
    }
    // Written only once both samples succeeded, which keeps `out` untouched on failure.
    out = Blend(from, to, fraction);
    return true;
  }
  if (rootCache_ == nullptr) {
    uint32_t size = 0;
    // Held across the whole loop, so the data stays locked between the samples, each of which
    // takes and drops a lock of its own.
    if (LockKeyData(&size) == nullptr) return false;
    auto* cache = static_cast<RigidTransform*>(MemAlloc(sizeof(RigidTransform) * count));
    bool sampled = cache != nullptr;
    for (uint32_t k = 0; sampled && k < count; ++k) {
      // MemAlloc returns raw memory, so each entry is constructed before SampleNodeAtKey assigns
      // to it.
      new (&cache[k]) RigidTransform();
      sampled = SampleNodeAtKey(*info_, cache[k], 0, k, *this, 0.0f);
    }
    UnlockKeyData();
    // One failed key discards the whole cache. rootCache_ stays null, so the next call tries
    // again.
    if (!sampled) {
      MemFree(cache);
      return false;
    }
    // Stored only when every key is filled, so a non-null rootCache_ means a complete cache.
    rootCache_ = cache;
    rootCacheBytes_ = static_cast<uint32_t>(sizeof(RigidTransform) * count);
    rootCacheCount_ = static_cast<uint16_t>(count);
  }
  // Clamped once more against the stored count, which bounds the array actually allocated.
  from = rootCache_[std::min<uint32_t>(a, rootCacheCount_ - 1u)];
  to = rootCache_[std::min<uint32_t>(b, rootCacheCount_ - 1u)];
  out = Blend(from, to, fraction);
  return true;
}

}  // namespace qv
