/*
 * Samples a layer's bones from packed key blocks into the caller's dense lanes, putting bind
 * values or no change where key data cannot be used. DecodeLayer chooses between one interpolated
 * decode and a blend of two, and goes through DecodeOrBind, which touches key data only for a
 * locked request. DecodeKeys settles the block and row first, then handles positions and rotations
 * bone by bone. Nothing is kept between calls, but the request's slots must already be registered
 * in the context.
 */
#include "engine/animation/pose/KeyDecode.h"

#include <algorithm>
#include <cstring>

#include "engine/animation/data/KeyBlock.h"
#include "engine/animation/math/AnimationMath.h"
#include "engine/animation/pose/PoseLanes.h"

namespace qv {
namespace {

// A position fills three of the lane's four floats; the last is zeroed so that no leftover value
// stays in it.
void StorePosition(float* lane, const Vec3& p) {
  lane[0] = p.x;
  lane[1] = p.y;
  lane[2] = p.z;
  lane[3] = 0.0f;
}

void StoreRotation(float* lane, const Quaternion& q) {
  lane[0] = q.x;
  lane[1] = q.y;
  lane[2] = q.z;
  lane[3] = q.w;
}

Quaternion LoadRotation(const float* lane) { return {lane[0], lane[1], lane[2], lane[3]}; }

// Joining the bytes low first works at any alignment and on any host byte order. The last cast
// brings back the sign: FF FF reads as -1, which is -0.05 as a position step.
int16_t ReadS16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

float ReadF32(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  float value;
  // Copying the bits avoids reading an integer object through a float pointer, which the language
  // does not allow.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

Vec3 ReadPosition6(const uint8_t* p) { return DecodeKeyPosition6(ReadS16(p), ReadS16(p + 2), ReadS16(p + 4)); }
Vec3 ReadPosition12(const uint8_t* p) { return {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)}; }
Quaternion ReadRotation6(const uint8_t* p) {
  return DecodeKeyRotation6(ReadS16(p), ReadS16(p + 2), ReadS16(p + 4));
}

// Bone records of a slot, as many as the request says and the slot holds.
const BoneRecord* BoneArray(const PoseContext& context, uint8_t slot, uint32_t declared, uint32_t* count) {
  size_t held = 0;
  const BoneRecord* bones = context.BlockArray<BoneRecord>(slot, &held);
  *count = static_cast<uint32_t>(std::min<size_t>(held, declared));
  return bones;
}

// Bind values of one skeleton's bone (identity past its records), or no change for delta.
struct Fallback {
  const BoneRecord* bones;
  uint32_t count;
  bool delta;

  // The delta and range tests come before the array access, so with a count of 0 the bones pointer
  // is not dereferenced.
  Vec3 Position(uint32_t bone) const {
    return delta || bone >= count ? Vec3{} : bones[bone].localBind.position;
  }
  Quaternion Rotation(uint32_t bone) const {
    return delta || bone >= count ? Quaternion{} : bones[bone].localBind.rotation;
  }
};

// One block with every region the decoder reads checked against its registered size.
class BoundedBlock {
 public:
  // An early return leaves valid_ false and the view default-constructed, so Valid() has to be
  // checked before the view or the pointer methods are used.
  BoundedBlock(const uint8_t* bytes, size_t size, uint32_t boneCount) : size_(size) {
    if (bytes == nullptr || size < kKeyBlockFixedBytes || boneCount > kMaxSkeletonBones) return;
    view_ = KeyBlockView(bytes, boneCount);
    // Slots, channel offsets and all rows lie before the first constant.
    valid_ = view_.Constants6Start() <= size;
  }

  bool Valid() const { return valid_; }
  const KeyBlockView& View() const { return view_; }

  // The view's pointer p when `width` bytes from it lie inside the block, else null. The view
  // computes offsets without checks; they stay far below any wrap (16-bit offsets, byte counts).
  const uint8_t* Inside(const uint8_t* p, size_t width) const {
    // A pointer before the block turns into a huge unsigned offset and fails the first test, and
    // the subtraction runs only once offset <= size_, so it cannot wrap. In a 100-byte block a
    // 12-byte read passes at offset 88 and fails at 89.
    const size_t offset = static_cast<size_t>(p - view_.Bytes());
    return offset <= size_ && size_ - offset >= width ? p : nullptr;
  }
  // A constant channel's value, or null when it lies outside the block.
  const uint8_t* Constant(uint32_t c, size_t width) const { return Inside(view_.Constant(c), width); }
  // Sub-keys u and u + 1 of animated channel c, or null when they lie outside the block.
  const uint8_t* SubKeyPair(uint32_t c, uint32_t u, size_t width) const {
    // Interpolation reads both ends of the segment, so the check spans two sub-keys: 12 bytes for
    // the 6-byte kind.
    return Inside(view_.SubKey(c, u), 2 * width);
  }

 private:
  KeyBlockView view_;
  size_t size_ = 0;
  bool valid_ = false;
};

}  // namespace

void BindBones(const PoseContext& context, const KeyRequest& request, const BoneLists& lists, bool delta,
               PoseLanes& out) {
  // The listed bone numbers index the using set, so its records are bound here and the data set's
  // are not needed.
  Fallback bind{nullptr, 0, delta};
  bind.bones = BoneArray(context, request.usingBones, request.usingBoneCount, &bind.count);
  for (uint32_t i = 0; i < lists.positionCount; ++i) StorePosition(out.positions[i], bind.Position(lists.positions[i]));
  for (uint32_t i = 0; i < lists.rotationCount; ++i) StoreRotation(out.rotations[i], bind.Rotation(lists.rotations[i]));
}

// In both loops a bone that gets its value writes its lane and continues; whatever reaches the end
// of the loop body takes the data set's fallback. A new branch must keep to this, or its value is
// overwritten there.
void DecodeKeys(const PoseContext& context, const KeyRequest& request, const BoneLists& lists, float fraction,
                bool delta, PoseLanes& out) {
  size_t blockSize = 0;
  const uint8_t* bytes = context.BlockArray<uint8_t>(request.keyBlock, &blockSize);
  const BoundedBlock block(bytes, blockSize, request.dataBoneCount);
  // An invalid block counts as having 0 rows, so its view is not asked for a row count.
  const uint32_t rowCount = block.Valid() ? block.View().RowCount() : 0;
  const uint32_t row = request.keyInBlock;
  // The final key of a chain is its own successor.
  const uint32_t next = request.lastBlock != 0 && row + 1 >= rowCount ? row : row + 1;
  // With 16 rows, row 15 of a last block pairs with itself. In any other block its successor would
  // be row 16, so the whole list falls back; there the last row serves only as the successor of
  // row 14.
  if (!block.Valid() || row >= rowCount || next >= rowCount) {
    BindBones(context, request, lists, delta, out);
    return;
  }
  const KeyBlockView& view = block.View();
  const uint32_t animated = view.AnimatedCount();
  // Channel numbers run through animated 6-byte, animated 12-byte, constant 6-byte and constant
  // 12-byte channels in that order. With A6 = 10, 14 animated and C6 = 5, channel 12 has 12-byte
  // sub-keys, 16 is a 6-byte constant and 19 the first 12-byte one.
  const uint32_t firstConstant12 = animated + view.C6();

  // Two fallbacks are needed because they are indexed differently: usingBind by the listed bone
  // when the remap gives no data bone, dataBind by the mapped bone when its channel gives no
  // value.
  Fallback usingBind{nullptr, 0, delta};
  usingBind.bones = BoneArray(context, request.usingBones, request.usingBoneCount, &usingBind.count);
  Fallback dataBind{nullptr, 0, delta};
  dataBind.bones = BoneArray(context, request.dataBones, request.dataBoneCount, &dataBind.count);
  size_t remapCount = 0;
  const uint8_t* remap = context.BlockArray<uint8_t>(request.remap, &remapCount);
  remapCount = std::min<size_t>(remapCount, request.usingBoneCount);
  auto dataBone = [&](uint32_t bone) -> uint32_t {
    // Rejecting a mapped number at or past dataBoneCount keeps m within the bone count the view
    // was built with.
    return bone < remapCount && remap[bone] < request.dataBoneCount ? remap[bone] : kNoBone;
  };

  alignas(16) float from[4];
  alignas(16) float to[4];
  for (uint32_t i = 0; i < lists.positionCount; ++i) {
    const uint32_t bone = lists.positions[i];
    float* lane = out.positions[i];
    const uint32_t m = dataBone(bone);
    if (m == kNoBone) {
      StorePosition(lane, usingBind.Position(bone));
      continue;
    }
    const uint32_t c = view.PositionChannel(m);
    const uint8_t* value = nullptr;
    if (c == kNoKeyChannel) {
      // Falls through to the data set's bind value below.
    } else if (c < animated) {
      const size_t width = c < view.A6() ? kSubKey6Bytes : kSubKey12Bytes;
      const KeyRow at = view.Row(row, c);
      const KeyRow after = view.Row(next, c);
      const uint8_t* keys = block.SubKeyPair(c, at.u, width);
      if (keys != nullptr) {
        const float v = at.f / 255.0f;
        // The row's segment is k[u] to k[u + 1], so when the next row lies in another segment the
        // value heads for this one's end. With f = 51, f' = 153 and fraction 0.5, v is 0.2: the
        // same u gives w = 0.2 and a parameter of 0.4, a different u gives w = 0.4 and 0.6. A
        // final key paired with itself gives w = 0, so the fraction has no effect.
        const float w = after.u == at.u ? (after.f / 255.0f - v) * fraction : (1.0f - v) * fraction;
        const bool wide = width == kSubKey12Bytes;
        StorePosition(from, wide ? ReadPosition12(keys) : ReadPosition6(keys));
        StorePosition(to, wide ? ReadPosition12(keys + width) : ReadPosition6(keys + width));
        LaneSimd::Lerp(from, to, v + w, lane);
        continue;
      }
    } else if (c < firstConstant12) {
      if ((value = block.Constant(c, kSubKey6Bytes)) != nullptr) {
        StorePosition(lane, ReadPosition6(value));
        continue;
      }
    } else if ((value = block.Constant(c, kSubKey12Bytes)) != nullptr) {
      StorePosition(lane, ReadPosition12(value));
      continue;
    }
    // Reached without a channel, or when the sub-keys or constant would run past the block.
    StorePosition(lane, dataBind.Position(m));
  }

  for (uint32_t i = 0; i < lists.rotationCount; ++i) {
    const uint32_t bone = lists.rotations[i];
    float* lane = out.rotations[i];
    const uint32_t m = dataBone(bone);
    if (m == kNoBone) {
      StoreRotation(lane, usingBind.Rotation(bone));
      continue;
    }
    // Rotations are always 6-byte: a rotation channel naming a 12-byte one is damage.
    const uint32_t c = view.RotationChannel(m);
    const uint8_t* value = nullptr;
    if (c == kNoKeyChannel) {
      // Falls through to the data set's bind value below.
    } else if (c < view.A6()) {
      const KeyRow at = view.Row(row, c);
      const KeyRow after = view.Row(next, c);
      const uint8_t* keys = block.SubKeyPair(c, at.u, kSubKey6Bytes);
      if (keys != nullptr) {
        const float start = at.f / 255.0f;
        // This yields the same parameter as v + w does for positions, written as a start and an
        // end.
        const float end = after.u == at.u ? after.f / 255.0f : 1.0f;
        StoreRotation(lane, Slerp(ReadRotation6(keys), ReadRotation6(keys + kSubKey6Bytes),
                                  (end - start) * fraction + start));
        continue;
      }
    } else if (c >= animated && c < firstConstant12) {
      // Animated 12-byte channels, from A6 up to animated, match neither branch and so reach the
      // bind value below.
      if ((value = block.Constant(c, kSubKey6Bytes)) != nullptr) {
        StoreRotation(lane, ReadRotation6(value));
        continue;
      }
    }
    StoreRotation(lane, dataBind.Rotation(m));
  }
}

void DecodeOrBind(const PoseContext& context, const KeyRequest& request, const BoneLists& lists, float fraction,
                  bool delta, PoseLanes& out) {
  // The lock is what allows the key block to be read; without it only the skeleton's bind records
  // are used.
  if (request.locked != nullptr) {
    DecodeKeys(context, request, lists, fraction, delta, out);
  } else {
    BindBones(context, request, lists, delta, out);
  }
}

void DecodeLayer(const PoseLayer& layer, PoseContext& context, const KeyRequest& next, const KeyRequest& previous,
                 bool delta, const BoneLists& lists, PoseLanes& other, PoseLanes& out) {
  if (next.hasBlock == 0 || previous.hasBlock == 0) {
    // Delta is passed as false, so here even a delta layer receives real bind values instead of no
    // change.
    BindBones(context, next, lists, false, out);
    return;
  }
  const float x = layer.fraction;
  // Going from key 7 to 8 of one animation is a step between neighbouring rows, which a single
  // decode covers. A jump from key 20 back to 0 is not, and takes the two-decode blend below.
  const bool adjacent = layer.nextKey == layer.previousKey || layer.nextKey == layer.previousKey + 1;
  if (layer.previousAnimationId == layer.animationId && adjacent) {
    DecodeOrBind(context, previous, lists, x, delta, out);
    return;
  }
  // Fraction 0 yields each key's own pose. The previous one goes to out and is then blended in
  // place, so other must be separate storage; its contents are overwritten.
  DecodeOrBind(context, previous, lists, 0.0f, delta, out);
  DecodeOrBind(context, next, lists, 0.0f, delta, other);
  for (uint32_t i = 0; i < lists.positionCount; ++i) LaneSimd::Lerp(out.positions[i], other.positions[i], x, out.positions[i]);
  for (uint32_t i = 0; i < lists.rotationCount; ++i) {
    StoreRotation(out.rotations[i], Slerp(LoadRotation(out.rotations[i]), LoadRotation(other.rotations[i]), x));
  }
}

}  // namespace qv
