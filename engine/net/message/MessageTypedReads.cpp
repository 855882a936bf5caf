#include <bit>

#include "engine/net/message/Message.h"

namespace qv {
namespace {

// Reads units of `bits` up to and including a 0 unit (the end of the data reads as 0, so the loop
// always ends). Keeps at most size − 1 of them and a terminator, so the buffer is always a
// terminated string, however long the text on the wire.
template <typename Unit>
uint32_t ReadTerminated(CMessageReader& reader, Unit* buffer, uint32_t size, uint32_t bits) {
  uint32_t count = 0;
  while (true) {
    const auto unit = static_cast<Unit>(reader.ReadBits(bits));
    if (unit == 0) break;
    if (size > 0 && count < size - 1) buffer[count] = unit;
    ++count;
  }
  if (size > 0) buffer[count < size - 1 ? count : size - 1] = 0;
  return count;
}

}  // namespace

void CMessageReader::ReadData(void* buffer, uint32_t bitCount) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < bitCount / 32; ++i, bytes += 4) {
    const uint32_t word = ReadBits(32);
    bytes[0] = static_cast<uint8_t>(word);
    bytes[1] = static_cast<uint8_t>(word >> 8);
    bytes[2] = static_cast<uint8_t>(word >> 16);
    bytes[3] = static_cast<uint8_t>(word >> 24);
  }
  for (uint32_t rest = bitCount % 32; rest != 0;) {
    const uint32_t piece = rest < 8 ? rest : 8;
    *bytes++ = static_cast<uint8_t>(ReadBits(piece));
    rest -= piece;
  }
}

uint32_t CMessageReader::ReadString(char* buffer, uint32_t size) {
  return ReadTerminated(*this, buffer, size, 8);
}

uint32_t CMessageReader::ReadWideString(char16_t* buffer, uint32_t size) {
  return ReadTerminated(*this, buffer, size, 16);
}

void CMessageReader::ReadGuid(Guid& out) {
  out.data1 = ReadBits(32);
  out.data2 = static_cast<uint16_t>(ReadBits(16));
  out.data3 = static_cast<uint16_t>(ReadBits(16));
  ReadData(out.data4, 64);
}

void CMessageReader::ReadVector(Vec3& out) {
  out.x = std::bit_cast<float>(ReadBits(32));
  out.y = std::bit_cast<float>(ReadBits(32));
  out.z = std::bit_cast<float>(ReadBits(32));
}

}  // namespace qv
