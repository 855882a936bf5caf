/*
 * Hashes a name byte by byte, folding ASCII capitals as it goes; NameToId wraps the hash to keep 0
 * for the empty name alone.
 */
#include "kits/audio/bank/NameId.h"

namespace audiokit {

uint32_t Fnv1Lower32(std::string_view name) {
  uint32_t hash = 0x811c9dc5u;
  for (const char c : name) {
    auto byte = static_cast<uint8_t>(c);
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<uint8_t>(byte - 'A' + 'a');
    hash *= 0x01000193u;
    hash ^= byte;
  }
  return hash;
}

uint32_t NameToId(std::string_view name) {
  if (name.empty()) return 0;
  const uint32_t hash = Fnv1Lower32(name);
  return hash == 0 ? 1 : hash;
}

}  // namespace audiokit
