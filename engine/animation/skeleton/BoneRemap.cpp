/*
 * Fills one byte per source bone by looking up its name hash in the target skeleton.
 */
#include "engine/animation/skeleton/BoneRemap.h"

namespace qv {

bool BoneRemap::Build(const Skeleton& from, const Skeleton& to) {
  if (!bytes_.Resize(from.BoneCount())) {
    bytes_.Free();
    return false;
  }
  for (uint32_t bone = 0; bone < from.BoneCount(); ++bone) {
    // Within one skeleton a hash lookup would send two bones of equal hash to the same index.
    if (&from == &to) {
      bytes_[bone] = static_cast<uint8_t>(bone);
      continue;
    }
    int index = -1;
    bytes_[bone] = to.FindBoneRecord(from.GetBoneHash(bone), &index) != nullptr ? static_cast<uint8_t>(index)
                                                                                 : kNoBone;
  }
  return true;
}

}  // namespace qv
