/*
 * Provides the skeleton's name lookup, arena sizing, name checks and reset. The lookup is one
 * array kept sorted by hash, which InsertLookup maintains and FindBone searches by halving;
 * FindBoneRecord then narrows the node found to bones.
 */
#include "engine/animation/skeleton/Skeleton.h"

#include <cstring>

#include "engine/animation/skeleton/ArenaRecords.h"

namespace qv {

size_t Skeleton::BoneArenaBytes(uint32_t boneCount) {
  // Rounded one by one, as each array is an allocation of its own: three hashes take 12 bytes and
  // count as 16.
  return ArenaBytesFor(boneCount * sizeof(BoneRecord)) + ArenaBytesFor(boneCount * sizeof(const char*)) +
         ArenaBytesFor(boneCount * sizeof(uint32_t));
}

size_t Skeleton::SocketArenaBytes(uint32_t socketCount) {
  return ArenaBytesFor(static_cast<size_t>(socketCount) * sizeof(SocketRecord));
}

bool Skeleton::Refuse(const char* reason) {
  Clear();
  // Set after Clear, which empties the error. Only the pointer is kept, so the text must outlive
  // its use.
  error_ = reason;
  return false;
}

const char* Skeleton::NameAt(const SkeletonStrings& strings, uint32_t offset) {
  if (strings.block == nullptr || offset >= strings.size) {
    error_ = "a name offset lies outside the string block";
    return nullptr;
  }
  const char* name = strings.block + offset;
  // Searches only what is left of the block: 3 bytes for a size of 10 and an offset of 7.
  if (std::memchr(name, 0, strings.size - offset) == nullptr) {
    error_ = "a name runs past the end of the string block";
    return nullptr;
  }
  return name;
}

bool Skeleton::InsertLookup(uint32_t hash, uint32_t node) {
  // After every entry of an equal hash, so the first inserted is the one found.
  size_t low = 0;
  size_t high = lookup_.Count();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (lookup_[middle].hash <= hash) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const LookupEntry entry{hash, node};
  return lookup_.Insert(low, &entry, 1);
}

int Skeleton::FindBone(uint32_t nameHash) const {
  size_t low = 0;
  size_t high = lookup_.Count();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    // Strictly less, so the search ends on the first of equal hashes: among 5, 9, 9, 12 a search
    // for 9 ends at position 1, while InsertLookup would put another 9 at position 3.
    if (lookup_[middle].hash < nameHash) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < lookup_.Count() && lookup_[low].hash == nameHash) return static_cast<int>(lookup_[low].node);
  return -1;
}

const BoneRecord* Skeleton::FindBoneRecord(uint32_t nameHash, int* index) const {
  const int node = FindBone(nameHash);
  // Nodes from the bone count up are sockets. On null, *index is left as it was.
  if (node < 0 || static_cast<uint32_t>(node) >= boneCount_) return nullptr;
  if (index != nullptr) *index = node;
  return &bones_[node];
}

uint32_t Skeleton::GetBoneHash(uint32_t index) const {
  return index < boneCount_ ? boneHashes_[index] : 0xFFFFFFFFu;
}

void Skeleton::Clear() {
  lookup_.Destroy();
  bones_ = nullptr;
  boneCount_ = 0;
  sockets_ = nullptr;
  socketCount_ = 0;
  boneNames_ = nullptr;
  boneHashes_ = nullptr;
  error_ = "";
}

}  // namespace qv
