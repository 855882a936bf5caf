/*
 * Builds and parses the two handshake packets as bit streams. The encoders write the fields into a
 * message writer and turn it into whole bytes through one shared helper; the decoders share one
 * check of length, leading word and kind bit before reading the rest. Field order and widths in an
 * encoder and its decoder must change together, since nothing in the packet describes its layout.
 */
#include "engine/net/udpdriver/ConnectionlessPackets.h"

namespace qv {
namespace {

// Rounds the bit count up to whole bytes: a refused reply has 32 + 1 + 1 + 1 = 35 bits, and (35 +
// 7) / 8 gives 5 bytes.
std::vector<uint8_t> WriterBytes(CMessageWriter& writer) {
  const uint32_t bits = writer.GetBitCount();
  CMessageReader reader(writer);
  std::vector<uint8_t> bytes((bits + 7) / 8);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(reader.ReadBits(8));
  return bytes;
}

void WriteMagic(CMessageWriter& writer) { writer.WriteBits(MeshProtocolWord, 32); }

// Reads the magic and the kind bit; false when the packet is shorter than `minimum` bytes, does
// not begin with the magic or is of the other kind.
bool OpenPacket(const uint8_t* bytes, size_t size, size_t minimum, uint32_t kind, CMessageReader* reader) {
  if (bytes == nullptr || size < minimum) return false;
  // Only the fixed part is read; longer packets carry nothing more.
  reader->InitFromBytes(bytes, static_cast<uint32_t>(minimum));
  if (reader->ReadBits(32) != MeshProtocolWord) return false;
  return reader->ReadBits(1) == kind;
}

}  // namespace

bool IsConnectionlessPacket(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < 4) return false;
  // Assembled lowest byte first to match the writer's bit order, whatever the byte order of the
  // host.
  const uint32_t word = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return word == MeshProtocolWord;
}

std::vector<uint8_t> EncodeConnectRequest(const ConnectRequest& request) {
  CMessageWriter writer;
  WriteMagic(writer);
  writer.WriteBits(0, 1);
  writer.WriteGuid(request.protocol);
  writer.WriteBits(request.rate, 32);
  writer.WriteBits(request.connectionValue, 32);
  return WriterBytes(writer);
}

std::vector<uint8_t> EncodeConnectReply(const ConnectReply& reply) {
  CMessageWriter writer;
  WriteMagic(writer);
  writer.WriteBits(1, 1);
  writer.WriteBits(reply.accepted ? 1 : 0, 1);
  if (!reply.accepted) writer.WriteBits(reply.serverFull ? 1 : 0, 1);
  return WriterBytes(writer);
}

bool DecodeConnectRequest(const uint8_t* bytes, size_t size, ConnectRequest* request) {
  CMessageReader reader;
  if (!OpenPacket(bytes, size, kConnectRequestBytes, 0, &reader)) return false;
  // Decoded into a local first, so a rejected packet leaves the caller's request untouched.
  ConnectRequest decoded;
  reader.ReadGuid(decoded.protocol);
  decoded.rate = reader.ReadBits(32);
  decoded.connectionValue = reader.ReadBits(32);
  *request = decoded;
  return true;
}

bool DecodeConnectReply(const uint8_t* bytes, size_t size, ConnectReply* reply) {
  CMessageReader reader;
  if (!OpenPacket(bytes, size, kConnectReplyBytes, 1, &reader)) return false;
  ConnectReply decoded;
  decoded.accepted = reader.ReadBits(1) != 0;
  if (!decoded.accepted) decoded.serverFull = reader.ReadBits(1) != 0;
  *reply = decoded;
  return true;
}

Guid ProtocolFromSettings(const DriverSettings& settings) {
  Guid guid;
  guid.data1 = settings.words[0];
  guid.data2 = static_cast<uint16_t>(settings.words[1] & 0xFFFFu);
  guid.data3 = static_cast<uint16_t>(settings.words[1] >> 16);
  for (int i = 0; i < 8; ++i) {
    // Bytes 0 to 3 come from words[2] and 4 to 7 from words[3], lowest first: i = 5 takes words[3]
    // >> 8.
    guid.data4[i] = static_cast<uint8_t>(settings.words[2 + i / 4] >> (8 * (i % 4)));
  }
  return guid;
}

}  // namespace qv
