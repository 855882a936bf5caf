// The audio kit's name-to-id function. Every id in the kit's world that stands for a name (events,
// states and their groups, switches and their groups, game parameters, banks, media, switch
// containers) is made by this one function, by the bank writer and at run time alike.
//
// The id is the 32-bit FNV-1 hash (offset basis 0x811c9dc5, prime 0x01000193; multiply, then XOR
// each byte) of the name's bytes with the letters A to Z folded to a to z (ASCII only, whatever
// the locale; other bytes, UTF-8 included, are hashed as they are). So "Play_Door" and
// "play_door" have one id.
//
// 0 is never a valid id: the empty name has the id 0 (it names nothing), and a non-empty name
// whose hash is 0 gets the id 1 instead, so it still names something. The bank writer refuses two
// names of one bank that end with the same id.
//
// Threads: any; pure function.
#pragma once

#include <cstdint>
#include <string_view>

namespace audiokit {

uint32_t NameToId(std::string_view name);

// The raw hash without the rules for 0 above (for tests of the hash itself).
uint32_t Fnv1Lower32(std::string_view name);

}  // namespace audiokit
