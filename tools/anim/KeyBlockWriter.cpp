/*
 * Turns channel samples into key blocks in two stages. EncodeKeyChain checks the description,
 * groups the channels by kind and cuts the keys into block records; SerializeKeyBlock lays one
 * record out as bytes and fills in the size and offsets once the body is written.
 * SerializeKeyChain joins the blocks and returns nothing if one of them does not fit. The channel
 * number ties the stages together: slots, row columns, channel offsets and sub-key lists share one
 * order, so a change to it must reach all of them.
 */
#include "tools/anim/KeyBlockWriter.h"

#include <cmath>
#include <cstring>

namespace qv::tools {
namespace {

constexpr uint8_t kNone = 255;

int16_t Clamp16(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded > -32768.0)) return -32768;  // also NaN
  if (rounded > 32767.0) return 32767;
  return static_cast<int16_t>(rounded);
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutQ6(std::vector<uint8_t>& out, const Quantised6& q) {
  for (int16_t v : q) Put16(out, static_cast<uint16_t>(v));
}

// Takes the float's bits through memcpy and writes the low half first, so the bytes are
// little-endian whatever the host's order.
void PutF12(std::vector<uint8_t>& out, const Vec3& v) {
  for (float f : {v.x, v.y, v.z}) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Put16(out, bits & 0xFFFF);
    Put16(out, bits >> 16);
  }
}

bool Is6(KeyChannelForm form) {
  return form == KeyChannelForm::kConstant6 || form == KeyChannelForm::kAnimated6;
}
bool IsAnimated(KeyChannelForm form) {
  return form == KeyChannelForm::kAnimated6 || form == KeyChannelForm::kAnimated12;
}

// The order the channel kinds are numbered in.
constexpr KeyChannelForm kKindOrder[] = {KeyChannelForm::kAnimated6, KeyChannelForm::kAnimated12,
                                         KeyChannelForm::kConstant6, KeyChannelForm::kConstant12};

// Points into the caller's description, so it is good only while EncodeKeyChain runs. A channel's
// slot is 2 * bone + which.
struct ChannelRef {
  const KeyChannelDesc* desc;
  uint32_t bone;
  int which;  // 0 position, 1 rotation
};

}  // namespace

Quantised6 QuantisePosition6(const Vec3& position) {
  return {Clamp16(position.x / 0.05), Clamp16(position.y / 0.05), Clamp16(position.z / 0.05)};
}

Quantised6 QuantiseRotation6(const Quaternion& rotation) {
  // q and -q are the same rotation and w is not stored. Flipping to w >= 0 lets w be recovered as
  // the non-negative root of 1 - x² - y² - z².
  const double sign = rotation.w < 0.0f ? -1.0 : 1.0;
  return {Clamp16(sign * rotation.x * 32767.0), Clamp16(sign * rotation.y * 32767.0),
          Clamp16(sign * rotation.z * 32767.0)};
}

std::vector<KeyBlockLayout> EncodeKeyChain(const KeyChainDesc& desc, std::string* why) {
  // Writes through why without a null check, so callers must pass a string. On success why is left
  // untouched.
  const auto refuse = [&](const char* reason) {
    *why = reason;
    return std::vector<KeyBlockLayout>();
  };
  const uint32_t n = desc.keyCount;
  if (desc.bones.empty() || desc.bones.size() > 255) return refuse("the bone count is not between 1 and 255");
  if (n == 0) return refuse("an animation needs at least one key");
  // R reaches at most 254, so a row's u and the sub-key u + 1 that it blends towards both fit in a
  // byte.
  if (desc.rowsPerBlock == 0 || desc.rowsPerBlock > 254)
    return refuse("rows per block is not between 1 and 254");

  // Channels grouped by kind, numbered in kind order.
  std::vector<ChannelRef> byKind[4];
  for (uint32_t b = 0; b < desc.bones.size(); ++b) {
    for (int which = 0; which < 2; ++which) {
      const KeyChannelDesc& ch = which == 0 ? desc.bones[b].position : desc.bones[b].rotation;
      if (ch.form == KeyChannelForm::kAbsent) continue;
      if (which == 1 && !Is6(ch.form)) return refuse("a rotation must use a 6-byte form");
      // Samples beyond the needed count are ignored, and the finite check below looks only at
      // those that will be written.
      const size_t need = IsAnimated(ch.form) ? n : 1;
      if ((Is6(ch.form) ? ch.q6.size() : ch.f12.size()) < need) return refuse("a channel lacks samples");
      for (size_t i = 0; !Is6(ch.form) && i < need; ++i) {
        if (!std::isfinite(ch.f12[i].x) || !std::isfinite(ch.f12[i].y) || !std::isfinite(ch.f12[i].z))
          return refuse("a 12-byte position is not finite");
      }
      for (int k = 0; k < 4; ++k) {
        if (kKindOrder[k] == ch.form) byKind[k].push_back({&ch, b, which});
      }
    }
  }
  const size_t total = byKind[0].size() + byKind[1].size() + byKind[2].size() + byKind[3].size();
  // Channel numbers then run from 0 to 254 at most, which keeps 255 free to mean no channel.
  if (total > 255) return refuse("more than 255 channels");

  std::vector<KeyBlockLayout> blocks;
  uint32_t first = 0;
  while (first < n) {
    // With 40 keys and 16 rows per block, the blocks start at keys 0, 16 and 32 with R = 16, 16
    // and 7. With exactly 16 keys, the first block is already the last, with R = 15.
    const bool last = n - first <= desc.rowsPerBlock;
    const uint32_t r = last ? n - first - 1 : desc.rowsPerBlock;
    KeyBlockLayout block;
    block.rowInfo = static_cast<uint16_t>(r | (last ? 0x8000u : 0u));
    block.a6 = static_cast<uint8_t>(byKind[0].size());
    block.a12 = static_cast<uint8_t>(byKind[1].size());
    block.c6 = static_cast<uint8_t>(byKind[2].size());
    block.slots.assign(2 * desc.bones.size(), kNone);
    // Restarts for each block, so a channel has the same number throughout the chain. Constants
    // continue the count after the animated channels.
    uint32_t channel = 0;
    for (const auto& kind : byKind) {
      for (const ChannelRef& ref : kind)
        block.slots[2 * ref.bone + ref.which] = static_cast<uint8_t>(channel++);
    }
    const uint32_t animated = block.a6 + block.a12;
    for (uint32_t row = 0; row <= r; ++row) {
      for (uint32_t c = 0; c < animated; ++c) block.rows.push_back({static_cast<uint8_t>(row), 0});
    }
    // Sub-keys: one per row, then one more, clamped to the animation's last key.
    for (int k = 0; k < 2; ++k) {
      for (const ChannelRef& ref : byKind[k]) {
        std::vector<uint8_t> keys;
        // Writes R + 2 sub-keys. In the last block of the 40-key example, i runs from 0 to 8 and
        // key 40 becomes 39, a repeat of the final sample.
        for (uint32_t i = 0; i <= r + 1; ++i) {
          const uint32_t key = first + i < n ? first + i : n - 1;
          if (k == 0)
            PutQ6(keys, ref.desc->q6[key]);
          else
            PutF12(keys, ref.desc->f12[key]);
        }
        block.subKeys.push_back(std::move(keys));
      }
    }
    for (const ChannelRef& ref : byKind[2]) PutQ6(block.constants6, ref.desc->q6[0]);
    for (const ChannelRef& ref : byKind[3]) PutF12(block.constants12, ref.desc->f12[0]);
    blocks.push_back(std::move(block));
    // A block that is not the last steps by R, not R + 1, so its final row and the next block's
    // first row are the same key. The last block steps past n and ends the loop.
    first += last ? r + 1 : r;
  }
  return blocks;
}

std::vector<uint8_t> SerializeKeyBlock(const KeyBlockLayout& block) {
  const uint32_t animated = uint32_t{block.a6} + block.a12;
  std::vector<uint8_t> out;
  Put16(out, block.rowInfo);
  Put16(out, 0);  // block size, patched below
  out.push_back(block.c6);
  out.push_back(block.reserved);
  out.push_back(block.a6);
  out.push_back(block.a12);
  out.insert(out.end(), block.slots.begin(), block.slots.end());
  const size_t offsetsAt = out.size();
  for (uint32_t c = 0; c < animated; ++c) Put16(out, 0);  // channel offsets, patched below
  for (const auto& row : block.rows) out.insert(out.end(), row.begin(), row.end());
  // An odd number of 6-byte constants would leave the floats after them off a 4-byte boundary,
  // counted from the block's start.
  out.insert(out.end(), block.constants6.begin(), block.constants6.end());
  while (out.size() % 4 != 0) out.push_back(0);
  out.insert(out.end(), block.constants12.begin(), block.constants12.end());
  std::vector<size_t> channelAt(animated, 0);
  // The counts can be edited apart from the lists. A sub-key list beyond a6 + a12 is still written
  // but gets no offset, and an animated channel without a list keeps offset 0.
  for (uint32_t c = 0; c < block.subKeys.size(); ++c) {
    if (c < animated) channelAt[c] = out.size();
    out.insert(out.end(), block.subKeys[c].begin(), block.subKeys[c].end());
  }
  out.insert(out.end(), block.trailingBytes, 0);
  // Checked before patching, so each computed offset and the size fit in 16 bits.
  if (out.size() > 0xFFFF) return {};
  for (uint32_t c = 0; c < animated; ++c) {
    const bool stored = c < block.storedChannelOffsets.size() && block.storedChannelOffsets[c].has_value();
    const uint32_t value = stored ? *block.storedChannelOffsets[c] : static_cast<uint32_t>(channelAt[c]);
    out[offsetsAt + 2 * c] = static_cast<uint8_t>(value);
    out[offsetsAt + 2 * c + 1] = static_cast<uint8_t>(value >> 8);
  }
  const uint32_t size = block.storedBlockSize.value_or(static_cast<uint16_t>(out.size()));
  out[2] = static_cast<uint8_t>(size);
  out[3] = static_cast<uint8_t>(size >> 8);
  return out;
}

std::vector<uint8_t> SerializeKeyChain(const std::vector<KeyBlockLayout>& blocks) {
  std::vector<uint8_t> out;
  for (const KeyBlockLayout& block : blocks) {
    const std::vector<uint8_t> bytes = SerializeKeyBlock(block);
    // A block that fits has at least its 8 header bytes, so empty can only mean failure here.
    if (bytes.empty()) return {};
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace qv::tools
