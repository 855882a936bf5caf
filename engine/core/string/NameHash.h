// The case-insensitive name hash that every table keyed by a name stores (resources, console
// settings, world names, archives). Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

using NameHashFoldTable = std::array<uint8_t, 256>;

namespace name_hash_detail {

constexpr NameHashFoldTable BuildFoldTable() {
  NameHashFoldTable fold{};  // control characters, 127 and bytes of 128 and above fold to 0
  for (int i = 0; i < 26; ++i) {
    fold['A' + i] = static_cast<uint8_t>(1 + i);
    fold['a' + i] = static_cast<uint8_t>(1 + i);
  }
  for (int i = 0; i < 10; ++i) fold['0' + i] = static_cast<uint8_t>(27 + i);
  // These fold to 37, 38, ... in this order.
  constexpr char kSymbols[] = " _-+=\\|[]{};:'\"/?,.<>!@#$%^&*()`~";
  for (int i = 0; kSymbols[i] != '\0'; ++i) {
    fold[static_cast<unsigned char>(kSymbols[i])] = static_cast<uint8_t>(37 + i);
  }
  return fold;
}

}  // namespace name_hash_detail

// One value per byte: letters 1..26 (both cases alike), digits 27..36, the symbols 37..69,
// everything else 0.
inline constexpr NameHashFoldTable kNameHashFoldTable = name_hash_detail::BuildFoldTable();

static_assert(kNameHashFoldTable['a'] == 1 && kNameHashFoldTable['Z'] == 26);
static_assert(kNameHashFoldTable['9'] == 36 && kNameHashFoldTable[' '] == 37);
static_assert(kNameHashFoldTable['\\'] == 42 && kNameHashFoldTable['/'] == 52);
static_assert(kNameHashFoldTable['~'] == 69 && kNameHashFoldTable[127] == 0);

constexpr uint32_t kNameHashMultiplier = 919;

// h = seed; for each byte up to the terminator, h = h * 919 + fold[byte] (unsigned 32-bit).
// A null text hashes like the empty text: the seed.
constexpr uint32_t ComputeNameHash(const char* text, const NameHashFoldTable& fold, uint32_t seed) {
  uint32_t hash = seed;
  if (text == nullptr) return hash;
  // Four bytes per step with the powers of the multiplier folded in (the same value modulo 2^32):
  // the step's multiplications no longer wait on each other, only one joins the running hash.
  constexpr uint32_t m1 = kNameHashMultiplier;
  constexpr uint32_t m2 = m1 * m1;
  constexpr uint32_t m3 = m2 * m1;
  constexpr uint32_t m4 = m2 * m2;
  auto byte = [&](int i) { return static_cast<unsigned char>(text[i]); };
  while (byte(0) != 0 && byte(1) != 0 && byte(2) != 0 && byte(3) != 0) {
    hash = hash * m4 + (fold[byte(0)] * m3 + fold[byte(1)] * m2) + (fold[byte(2)] * m1 + fold[byte(3)]);
    text += 4;
  }
  for (; byte(0) != 0; ++text) hash = hash * m1 + fold[byte(0)];
  return hash;
}

// The form used wherever a name is hashed (seed 0).
constexpr uint32_t ComputeNameHash(const char* text, uint32_t seed = 0) {
  return ComputeNameHash(text, kNameHashFoldTable, seed);
}

}  // namespace qv
