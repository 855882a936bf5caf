// Key blocks: the compressed per-bone channels of one animation, stored as a chain of blocks inside
// the key data of an animation file.
//
// Stored form of one block (little-endian, offsets from the block start)
// - 0  u16 row info: bit 15 set on the last block of the chain; the low 15 bits are R.
// - 2  u16 block size: the offset from this block to the next block of the chain.
// - 4  u8 C6 (constant 6-byte channels), 5 u8 reserved, 6 u8 A6 (animated 6-byte channels),
//   7 u8 A12 (animated 12-byte channels). E = A6 + A12.
// - 8  bone slots, 2 bytes per bone of the animation's skeleton: the channel number of the bone's
//   position, then of its rotation; 255 = no such channel.
// - then E u16 channel offsets: from the block start to each animated channel's sub-keys.
// - then (R + 1) rows of E pairs (u8 sub-key index u, u8 fraction f): row r, channel c is pair
//   r * E + c. The value is f / 255 of the way from sub-key u to sub-key u + 1.
// - then C6 constant 6-byte values; zero to three pad bytes to a multiple of 4 from the block
//   start; the constant 12-byte values (as many as the bone slots name).
// - sub-keys at their channel offsets: 6 bytes each for 6-byte channels, 12 for 12-byte ones.
// Channel numbers: 0 .. A6-1 animated 6-byte; A6 .. E-1 animated 12-byte (positions only);
// E .. E+C6-1 constant 6-byte; E+C6 and up constant 12-byte (positions only). 6-byte values are
// three signed 16-bit integers (positions x 0.05, rotations x/y/z of a unit quaternion with w >= 0);
// 12-byte values are three floats.
//
// Rows and keys: a block that is not the last covers R keys and carries R + 1 rows (its final row
// repeats the next block's first key, so interpolation never needs a second block); the last block
// covers R + 1 keys, its final key being its own successor. Key k is found by walking the chain:
// while k is at least the block's whole 16-bit row info word (so the last block always stops the
// walk), k shrinks by that word and the walk moves on by the block size.
//
// Safety: KeyBlockView and FindKey read without checks beyond the key data's size, so they may
// only be used on chains ValidateKeyChain accepted for the same bone count. Validation checks
// everything the decoder can read: header sizes, channel numbers, channel offsets and every
// sub-key k[u] and k[u + 1] of every row, all inside the block, the 12-byte values among them
// and the 12-byte constants the bone slots name finite, the blocks inside the key data, R > 0 on
// blocks that are not the last, and that the walk ends.
//
// Threads: plain functions over read-only bytes; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr uint8_t kNoKeyChannel = 255;
inline constexpr uint16_t kKeyBlockLastBit = 0x8000;
inline constexpr uint16_t kKeyBlockRowMask = 0x7FFF;
inline constexpr uint32_t kKeyBlockFixedBytes = 8;
inline constexpr uint32_t kSubKey6Bytes = 6;
inline constexpr uint32_t kSubKey12Bytes = 12;

enum class KeyChannelKind : uint8_t {
  kAnimated6,
  kAnimated12,
  kConstant6,
  kConstant12,
};

struct KeyRow {
  uint8_t u;  // sub-key index
  uint8_t f;  // fraction of the way to sub-key u + 1, in 1/255
};

// A read view of one block. Construct over a validated chain only.
class KeyBlockView {
 public:
  KeyBlockView() = default;
  KeyBlockView(const uint8_t* block, uint32_t boneCount);

  const uint8_t* Bytes() const { return block_; }
  uint16_t RowInfo() const { return Read16(0); }
  bool IsLast() const { return (RowInfo() & kKeyBlockLastBit) != 0; }
  uint32_t R() const { return RowInfo() & kKeyBlockRowMask; }
  uint32_t RowCount() const { return R() + 1; }
  uint16_t BlockSize() const { return Read16(2); }
  uint32_t C6() const { return block_[4]; }
  uint32_t A6() const { return block_[6]; }
  uint32_t A12() const { return block_[7]; }
  uint32_t AnimatedCount() const { return A6() + A12(); }
  uint32_t BoneCount() const { return boneCount_; }

  // Channel numbers of bone m (m below the bone count); kNoKeyChannel when absent.
  uint8_t PositionChannel(uint32_t m) const { return block_[kKeyBlockFixedBytes + 2 * m]; }
  uint8_t RotationChannel(uint32_t m) const { return block_[kKeyBlockFixedBytes + 2 * m + 1]; }
  static KeyChannelKind KindOf(uint32_t channel, uint32_t a6, uint32_t a12, uint32_t c6);
  KeyChannelKind Kind(uint32_t channel) const { return KindOf(channel, A6(), A12(), C6()); }

  // Animated channel c (below AnimatedCount): its sub-keys' offset from the block start.
  uint16_t ChannelOffset(uint32_t c) const { return Read16(ChannelOffsetsStart() + 2 * c); }
  // Row r (at most R) of animated channel c.
  KeyRow Row(uint32_t r, uint32_t c) const;
  // Sub-key u of animated channel c: 6 bytes for c below A6, else 12.
  const uint8_t* SubKey(uint32_t c, uint32_t u) const;
  // The value of a constant channel (6 or 12 bytes by its kind).
  const uint8_t* Constant(uint32_t channel) const;

  // Offsets of the parts from the block start, for a block of this shape.
  uint32_t ChannelOffsetsStart() const { return kKeyBlockFixedBytes + 2 * boneCount_; }
  uint32_t RowsStart() const { return ChannelOffsetsStart() + 2 * AnimatedCount(); }
  uint32_t Constants6Start() const { return RowsStart() + 2 * AnimatedCount() * RowCount(); }
  uint32_t Constants12Start() const { return (Constants6Start() + 6 * C6() + 3) & ~3u; }

 private:
  uint16_t Read16(uint32_t at) const { return static_cast<uint16_t>(block_[at] | block_[at + 1] << 8); }

  const uint8_t* block_ = nullptr;
  uint32_t boneCount_ = 0;
};

// Where a walk stands: the block at blockOffset (from the start of the key bytes), whose first key
// is the animation's key firstKey.
struct KeyChainCursor {
  uint32_t blockOffset = 0;
  uint32_t firstKey = 0;
};

inline KeyChainCursor StartKeyChain(uint32_t keyDataOffset) { return {keyDataOffset, 0}; }

// Finds key `key` of the chain, walking on from cursor (start with StartKeyChain; two requests
// in ascending key order reuse the cursor so the second walk continues where the first stopped).
// On success the cursor stands at the key's block and *keyInBlock is its row there. False (cursor
// unchanged) when key lies before the cursor, beyond the chain's last key, or the walk leaves the
// key bytes; on a validated chain with key below the animation's key count it always succeeds.
bool FindKey(const uint8_t* keyData, uint32_t keyDataSize, uint32_t boneCount, KeyChainCursor* cursor,
             uint32_t key, uint32_t* keyInBlock);

struct KeyChainCheck {
  uint64_t coveredKeys = 0;  // keys the chain covers
  uint32_t blockCount = 0;
  const char* error = "";  // why the chain was refused
};

// Validates the chain starting at offset for a skeleton of boneCount bones (1 to 255) and counts
// the keys it covers. With claimedStarts (one bit per byte of the key data, bit o in byte o / 8,
// zeroed by the caller), every block start must be unclaimed and is claimed: validating each
// distinct chain start once then refuses chains that run into another chain's blocks, which keeps
// the validation of all chains linear in the key data.
bool ValidateKeyChain(const uint8_t* keyData, uint32_t keyDataSize, uint32_t offset, uint32_t boneCount,
                      uint8_t* claimedStarts, KeyChainCheck* check);

}  // namespace qv
