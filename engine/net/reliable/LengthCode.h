// The length code in front of every message in a datagram: the low 7 bits of n and a flag
// (n >= 128); then bits 7..9 and a flag (n >= 1024); then each remaining bit of n >> 10 from the
// lowest, each followed by a flag that is 1 when a further bit follows.
#pragma once

#include <cstdint>

namespace qv {

class CMessageWriter;
class CMessageReader;

// n >> 10 has at most 22 significant bits; a code announcing more is malformed.
inline constexpr uint32_t kMaxLengthCodeExtensionBits = 22;

// 8 bits below 128, 12 below 1024, else 12 + 2 x (significant bits of n >> 10). At most 56.
uint32_t LengthCodeBits(uint32_t n);
void WriteLengthCode(uint32_t n, CMessageWriter& writer);

enum class LengthCodeRead {
  kOk,
  kShort,      // fewer bits left than the code needs; the reader is left where it was
  kMalformed,  // more than 22 extension bits; treated as a length past the end
};
LengthCodeRead ReadLengthCode(CMessageReader& reader, uint32_t* n);

}  // namespace qv
