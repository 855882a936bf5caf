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
  for (; *text != '\0'; ++text) {
    hash = hash * kNameHashMultiplier + fold[static_cast<unsigned char>(*text)];
  }
  return hash;
}

// The form used wherever a name is hashed (seed 0).
constexpr uint32_t ComputeNameHash(const char* text, uint32_t seed = 0) {
  return ComputeNameHash(text, kNameHashFoldTable, seed);
}

}  // namespace qv
