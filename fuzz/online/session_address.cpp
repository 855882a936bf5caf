// Reads a session address from a real read message made from the input bytes.
//
// Input: byte 0 gives how many trailing bits to cut from the data (bits 0-2) and how many bits to
// skip before reading (bits 3-7); the rest is the message data.
//
// Properties: the read succeeds exactly when 128 bits are left; then it moves the position by 128
// and both ids equal the bits decoded straight from the input bytes (least significant bit first);
// otherwise the position and both outputs are unchanged. A successful read written back through a
// write message and read again gives the same ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/net/message/Message.h"
#include "engine/net/netmessage/NetMessage.h"
#include "engine/online/address/SessionAddress.h"

namespace {

using namespace qv;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Bit `index` of the data, least significant bit of each byte first.
uint64_t DecodeBits(const uint8_t* bytes, uint32_t first, uint32_t count) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t bit = first + i;
    value |= uint64_t{(bytes[bit / 8] >> (bit % 8)) & 1u} << i;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint32_t cut = data[0] & 7;
  const uint32_t skip = data[0] >> 3;
  const uint8_t* bytes = data + 1;
  const uint32_t byteCount = static_cast<uint32_t>(size - 1);

  CMessageReader whole;
  whole.InitFromBytes(bytes, byteCount);
  CMessageReader range;
  range.InitRange(whole, 0, whole.GetLength() >= cut ? whole.GetLength() - cut : 0);
  const uint32_t length = range.GetLength();

  CNetMessageRead* message = CreatePlainReadMessage(range);
  Check(message != nullptr);
  message->AddRef();
  message->Skip(static_cast<int32_t>(skip));
  const uint32_t start = message->Tell();
  Check(start == (skip < length ? skip : length));

  const OnlineId untouched{0xA5A5A5A5u, 0x5A5A5A5Au};
  OnlineId lobby = untouched;
  OnlineId server = untouched;
  const bool read = ReadSessionAddress(*message, &lobby, &server);
  Check(read == (length - start >= kSessionAddressBits));
  if (!read) {
    Check(message->Tell() == start);
    Check(lobby.Equals(untouched) && server.Equals(untouched));
  } else {
    Check(message->Tell() == start + kSessionAddressBits);
    Check(lobby.ToU64() == DecodeBits(bytes, start, 64));
    Check(server.ToU64() == DecodeBits(bytes, start + 64, 64));

    CNetMessageWrite* writer = CreatePlainWriteMessage();
    Check(writer != nullptr);
    writer->AddRef();
    WriteSessionAddress(*writer, lobby, server);
    Check(writer->GetSize() == kSessionAddressBits);
    CNetMessageRead* again = writer->CreateReadMessage();
    Check(again != nullptr);
    OnlineId lobby2;
    OnlineId server2;
    Check(ReadSessionAddress(*again, &lobby2, &server2));
    Check(lobby2.Equals(lobby) && server2.Equals(server) && again->AtEnd());
    // Null outputs read and drop.
    again->SeekTo(0);
    Check(ReadSessionAddress(*again, nullptr, nullptr) && again->AtEnd());
    again->Release();
    writer->Release();
  }
  message->Release();
  return 0;
}
