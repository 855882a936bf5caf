// The local universe's encrypted application tickets: their format, signing and checking. A
// game's backend links this to check the tickets its players send (VerifyAppTicket).
//
// Format (all integers little-endian), kAppTicketBytes in all:
//   offset  0  u8    version (kAppTicketVersion)
//   offset  1  u32   application id
//   offset  5  u64   user id (OnlineId, high half in the upper 32 bits)
//   offset 13  u64   issue time (milliseconds of the issuing universe's clock)
//   offset 21  64    the bytes the game asked to carry (zero-padded)
//   offset 85  32    HMAC-SHA256 over bytes 0..84 under the universe's key
//
// Contract: VerifyAppTicket accepts only a ticket of exactly this size and version whose MAC
// matches under `key` (compared in constant time); it fills `out` only then. The issue time is
// carried, not judged: a backend decides how old a ticket it accepts. Nothing here logs.
//
// Threads: pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/net/online/OnlineRecords.h"

namespace qv {

inline constexpr uint8_t kAppTicketVersion = 1;
inline constexpr size_t kAppTicketUserBytes = 64;
inline constexpr size_t kAppTicketMacBytes = 32;
inline constexpr size_t kAppTicketSignedBytes = 1 + 4 + 8 + 8 + kAppTicketUserBytes;
inline constexpr size_t kAppTicketBytes = kAppTicketSignedBytes + kAppTicketMacBytes;
inline constexpr size_t kAppTicketKeyBytes = 32;

using AppTicketKey = std::array<uint8_t, kAppTicketKeyBytes>;

struct AppTicketContents {
  uint32_t appId = 0;
  OnlineId user;
  uint64_t issueTimeMs = 0;
  std::array<uint8_t, kAppTicketUserBytes> userData{};
};

// Writes the signed ticket of `contents` into `ticket`.
void SignAppTicket(const AppTicketKey& key, const AppTicketContents& contents,
                   std::array<uint8_t, kAppTicketBytes>& ticket);

// True when `ticket` (`size` bytes) is a well-formed ticket signed under `key`.
bool VerifyAppTicket(const AppTicketKey& key, const void* ticket, size_t size, AppTicketContents* out);

}  // namespace qv
