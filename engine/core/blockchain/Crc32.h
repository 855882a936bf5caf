// CRC-32 as used by saved block chains and datagram checksums: the reflected polynomial
// 0xEDB88320, initial value 0xFFFFFFFF, final complement (the common "CRC-32"; "123456789" gives
// 0xCBF43926). A length of 0 gives 0. Pure function: any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

uint32_t Crc32(const void* data, size_t length);
// Continues a CRC-32 over more bytes: Crc32Update(Crc32(a), b) == Crc32(a followed by b), and a
// running value starts at 0.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

}  // namespace qv
