// The key-block writer: turns per-bone channels with per-key samples into the chained key blocks
// of one animation, written from the stored layout alone (it shares no code with the engine's
// reader).
//
// Layout written (little-endian, offsets from the block start)
// - u16 row info (bit 15 on the last block, low 15 bits R), u16 block size, u8 C6, u8 reserved,
//   u8 A6, u8 A12; 2 bytes per bone (position channel, rotation channel; 255 none); E = A6 + A12
//   u16 channel offsets; (R + 1) rows of E (u, f) byte pairs; C6 constant 6-byte values; zero
//   padding to a multiple of 4; the constant 12-byte values; then each animated channel's sub-keys.
// - Channels are numbered animated 6-byte first, then animated 12-byte, constant 6-byte, constant
//   12-byte; within each kind in bone order, position before rotation.
//
// Encoding chosen (the simplest sound one): a block that is not the last covers rowsPerBlock keys
// and carries one more row (the next block's first key); the last block covers the rest (R + 1
// keys). Every animated channel stores one sub-key per row plus one after the last (row i has
// u = i, f = 0), so sub-key u + 1 always exists: the following key's sample where there is one,
// else a repeat. Interpolating row i at fraction x then gives sample(i) + (sample(i+1) -
// sample(i)) x, and the last key stays put.
//
// Tests reach hostile fields by editing the KeyBlockLayout records between EncodeKeyChain and
// SerializeKeyChain (row info, rows, slots, counts), or with the stored* overrides of computed
// fields.
//
// Threads: plain functions of their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv::tools {

using Quantised6 = std::array<int16_t, 3>;

// Position x, y, z over 0.05 units, rounded and clamped to 16 bits.
Quantised6 QuantisePosition6(const Vec3& position);
// A unit rotation's x, y, z (of the form with w >= 0) times 32767, rounded and clamped.
Quantised6 QuantiseRotation6(const Quaternion& rotation);

enum class KeyChannelForm : uint8_t {
  kAbsent,
  kConstant6,   // one value in q6
  kAnimated6,   // one value per key in q6
  kConstant12,  // positions only: one value in f12
  kAnimated12,  // positions only: one value per key in f12
};

struct KeyChannelDesc {
  KeyChannelForm form = KeyChannelForm::kAbsent;
  std::vector<Quantised6> q6;
  std::vector<Vec3> f12;
};

struct KeyBoneChannels {
  KeyChannelDesc position;
  KeyChannelDesc rotation;
};

// One bone entry per bone of the animation's skeleton, in the reader's bone order.
struct KeyChainDesc {
  std::vector<KeyBoneChannels> bones;
  uint32_t keyCount = 1;
  uint32_t rowsPerBlock = 16;  // keys a block that is not the last covers: 1 to 254
};

// One block before serialisation. Computed fields may be overridden with the stored* fields.
struct KeyBlockLayout {
  uint16_t rowInfo = 0;
  uint8_t c6 = 0;
  uint8_t reserved = 0;
  uint8_t a6 = 0;
  uint8_t a12 = 0;
  std::vector<uint8_t> slots;                 // 2 per bone
  std::vector<std::array<uint8_t, 2>> rows;   // (R + 1) x E, row-major
  std::vector<uint8_t> constants6;            // 6 x C6 bytes
  std::vector<uint8_t> constants12;           // 12 bytes per constant 12-byte channel
  std::vector<std::vector<uint8_t>> subKeys;  // per animated channel, its sub-key bytes
  std::optional<uint16_t> storedBlockSize;
  std::vector<std::optional<uint16_t>> storedChannelOffsets;  // by animated channel, when present
  uint32_t trailingBytes = 0;                                 // zero bytes appended after the sub-keys
};

// The blocks of one chain, or an empty vector with *why set (bad counts, more than 255 channels,
// samples missing, a rotation in a 12-byte form, rowsPerBlock out of range).
std::vector<KeyBlockLayout> EncodeKeyChain(const KeyChainDesc& desc, std::string* why);

// The bytes of a chain; each block's size (unless overridden) is its whole length. Empty when a
// block does not fit a 16-bit size.
std::vector<uint8_t> SerializeKeyChain(const std::vector<KeyBlockLayout>& blocks);

// The bytes of one block alone, or empty when it does not fit a 16-bit size.
std::vector<uint8_t> SerializeKeyBlock(const KeyBlockLayout& block);

}  // namespace qv::tools
