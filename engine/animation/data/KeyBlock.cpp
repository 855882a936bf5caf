/*
 * Checks chains of key blocks and reads them by plain offset arithmetic. ValidateKeyChain walks a
 * chain block by block and has ValidateBlock check each one's header, rows, sub-keys and bone
 * slots before its size is used to step on. FindKey walks such a chain with far fewer checks,
 * moving the caller's cursor forward to the block that holds a key. KeyBlockView's accessors check
 * no bounds, so validation with the same bone count has to come first.
 */
#include "engine/animation/data/KeyBlock.h"

namespace qv {
namespace {

uint16_t Read16At(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Three little-endian floats, all finite: a NaN or infinity would spread through every pose that
// blends the bone.
bool Finite12(const uint8_t* value) {
  for (int i = 0; i < 3; ++i) {
    const uint32_t bits = static_cast<uint32_t>(value[4 * i]) | static_cast<uint32_t>(value[4 * i + 1]) << 8 |
                          static_cast<uint32_t>(value[4 * i + 2]) << 16 | static_cast<uint32_t>(value[4 * i + 3]) << 24;
    if ((bits & 0x7F800000u) == 0x7F800000u) return false;  // exponent all ones
  }
  return true;
}

// Always false, so a check can return it directly; the counts keep what the blocks before the
// refused one added.
bool Fail(KeyChainCheck* check, const char* reason) {
  check->error = reason;
  return false;
}

uint32_t SubKeyBytes(KeyChannelKind kind) {
  return kind == KeyChannelKind::kAnimated6 || kind == KeyChannelKind::kConstant6 ? kSubKey6Bytes
                                                                                  : kSubKey12Bytes;
}

// Checks one block of `available` bytes (from its start to the end of the key data) against
// everything the decoder may read of it.
bool ValidateBlock(const uint8_t* block, uint64_t available, uint32_t boneCount, KeyChainCheck* check) {
  const uint64_t slotsEnd = kKeyBlockFixedBytes + 2ull * boneCount;
  // Must precede BlockSize and the counts below, which read the fixed header.
  if (available < slotsEnd) return Fail(check, "a key block's header runs past the key data");
  const KeyBlockView view(block, boneCount);
  const uint32_t size = view.BlockSize();
  if (size > available) return Fail(check, "a key block runs past the key data");
  if (!view.IsLast() && view.R() == 0) return Fail(check, "a key block that is not the last covers no keys");

  const uint32_t animated = view.AnimatedCount();
  // Computed wide: R + 1 rows of E channels can far exceed a 16-bit block size.
  const uint64_t rowsEnd = slotsEnd + 2ull * animated + 2ull * animated * view.RowCount();
  const uint64_t headerEnd = rowsEnd + 6ull * view.C6();
  // From here the rows, channel offsets and 6-byte constants can be read; 12-byte constants are
  // bounded per bone slot further down.
  if (headerEnd > size) return Fail(check, "a key block is smaller than its header");

  // Animated channels: every row's k[u] and k[u + 1] inside the block.
  for (uint32_t c = 0; c < animated; ++c) {
    const uint64_t subKeyBytes = c < view.A6() ? kSubKey6Bytes : kSubKey12Bytes;
    const uint64_t channelOffset = view.ChannelOffset(c);
    for (uint32_t r = 0; r < view.RowCount(); ++r) {
      const uint32_t u = view.Row(r, c).u;
      // Interpolation reads sub-keys u and u + 1, hence u + 2 whole sub-keys: u = 3 in a 6-byte
      // channel needs 30 bytes from the channel's offset.
      const uint64_t end = channelOffset + (uint64_t{u} + 2) * subKeyBytes;
      if (end > size) return Fail(check, "a key block's sub-key lies outside the block");
      if (subKeyBytes == kSubKey12Bytes && (!Finite12(view.SubKey(c, u)) || !Finite12(view.SubKey(c, u + 1)))) {
        return Fail(check, "a key block's 12-byte sub-key is not finite");
      }
    }
  }

  // Bone slots: channel numbers the block has; rotations only in 6-byte channels; 12-byte
  // constants inside the block.
  const uint64_t constants12 = view.Constants12Start();
  for (uint32_t m = 0; m < boneCount; ++m) {
    for (int which = 0; which < 2; ++which) {
      const uint32_t channel = which == 0 ? view.PositionChannel(m) : view.RotationChannel(m);
      // Tested before Kind, which would give 255 a kind like any other number.
      if (channel == kNoKeyChannel) continue;
      const KeyChannelKind kind = view.Kind(channel);
      if (which == 1 && SubKeyBytes(kind) != kSubKey6Bytes) {
        return Fail(check, "a key block's rotation names a 12-byte channel");
      }
      if (kind == KeyChannelKind::kConstant12) {
        // With 4 animated and 3 constant 6-byte channels, channel 9 has index 2 and needs 36 bytes
        // from constants12.
        const uint64_t index = channel - animated - view.C6();
        if (constants12 + (index + 1) * kSubKey12Bytes > size) {
          return Fail(check, "a key block's channel number is beyond its channels");
        }
        if (!Finite12(view.Constant(channel))) return Fail(check, "a key block's 12-byte constant is not finite");
      }
    }
  }
  return true;
}

}  // namespace

KeyBlockView::KeyBlockView(const uint8_t* block, uint32_t boneCount) : block_(block), boneCount_(boneCount) {}

// The ranges are tested in ascending order and the last has no upper bound, so a number past the
// block's channels also comes out as kConstant12; ValidateBlock catches it by the block size.
KeyChannelKind KeyBlockView::KindOf(uint32_t channel, uint32_t a6, uint32_t a12, uint32_t c6) {
  if (channel < a6) return KeyChannelKind::kAnimated6;
  if (channel < a6 + a12) return KeyChannelKind::kAnimated12;
  if (channel < a6 + a12 + c6) return KeyChannelKind::kConstant6;
  return KeyChannelKind::kConstant12;
}

KeyRow KeyBlockView::Row(uint32_t r, uint32_t c) const {
  const uint8_t* pair = block_ + RowsStart() + 2 * (r * AnimatedCount() + c);
  return {pair[0], pair[1]};
}

const uint8_t* KeyBlockView::SubKey(uint32_t c, uint32_t u) const {
  const uint32_t bytes = c < A6() ? kSubKey6Bytes : kSubKey12Bytes;
  return block_ + ChannelOffset(c) + u * bytes;
}

const uint8_t* KeyBlockView::Constant(uint32_t channel) const {
  const uint32_t first6 = AnimatedCount();
  if (channel < first6 + C6()) return block_ + Constants6Start() + kSubKey6Bytes * (channel - first6);
  return block_ + Constants12Start() + kSubKey12Bytes * (channel - first6 - C6());
}

bool FindKey(const uint8_t* keyData, uint32_t keyDataSize, uint32_t boneCount, KeyChainCursor* cursor,
             uint32_t key, uint32_t* keyInBlock) {
  if (key < cursor->firstKey) return false;
  uint64_t offset = cursor->blockOffset;
  uint32_t first = cursor->firstKey;
  uint32_t k = key - first;
  for (;;) {
    if (offset + kKeyBlockFixedBytes > keyDataSize) return false;
    const uint8_t* block = keyData + offset;
    const uint32_t word = Read16At(block);
    // With R = 10, 10 and a last block of 5, key 25 leaves k = 15, then 5, and stops at row 5 with
    // first = 20. The last block's word is at least 0x8000, so a smaller k stops there.
    if (k < word) break;
    if ((word & kKeyBlockLastBit) != 0) return false;
    const uint32_t size = Read16At(block + 2);
    if (size == 0) return false;
    k -= word;
    first += word;
    offset += size;
  }
  const KeyBlockView view(keyData + offset, boneCount);
  // Equality passes because the last block's row R is a key of its own; in other blocks k is
  // already below R.
  if (k > view.R()) return false;
  cursor->blockOffset = static_cast<uint32_t>(offset);
  cursor->firstKey = first;
  *keyInBlock = k;
  return true;
}

bool ValidateKeyChain(const uint8_t* keyData, uint32_t keyDataSize, uint32_t offset, uint32_t boneCount,
                      uint8_t* claimedStarts, KeyChainCheck* check) {
  *check = KeyChainCheck();
  if (boneCount == 0 || boneCount > 255)
    return Fail(check, "a key chain's bone count is not between 1 and 255");
  uint64_t at = offset;
  for (;;) {
    // Comes before the claim, whose bit index needs at inside the key data, and keeps keyDataSize
    // - at from wrapping.
    if (at >= keyDataSize) return Fail(check, "a key chain runs past the key data");
    if (claimedStarts != nullptr) {
      uint8_t& claimed = claimedStarts[at / 8];
      const uint8_t bit = static_cast<uint8_t>(1u << (at % 8));
      if ((claimed & bit) != 0) return Fail(check, "two key chains share a block");
      claimed |= bit;
    }
    const uint8_t* block = keyData + at;
    if (!ValidateBlock(block, keyDataSize - at, boneCount, check)) return false;
    const KeyBlockView view(block, boneCount);
    ++check->blockCount;
    if (view.IsLast()) {
      // The last block's final row counts as a key; elsewhere that row repeats the next block's
      // first key, so only R is added.
      check->coveredKeys += view.RowCount();
      return true;
    }
    check->coveredKeys += view.R();
    // The block size is at least its header (8 bytes), so the walk always moves on.
    at += view.BlockSize();
  }
}

}  // namespace qv
