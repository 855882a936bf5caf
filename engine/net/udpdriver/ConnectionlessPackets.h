// The connectionless packets of the UDP handshake. They are raw bit streams (least significant
// bit first, whole bytes, no checksum byte) that begin with MeshProtocolWord, which the session
// mesh shares:
//
//   request (client to server): 32 bits MeshProtocolWord, 1 bit 0, 128 bits protocol identifier
//     (GUID layout), 32 bits requested rate (bits per second), 32 bits connection value —
//     225 bits, 29 bytes;
//   reply (server to client):   32 bits MeshProtocolWord, 1 bit 1, 1 bit accepted, and only when
//     not accepted 1 bit: 1 = server full, 0 = protocol identifier differs — 5 bytes.
//
// Decoders take outside input: they check the length and never read past the bytes given. A
// request shorter than its 225 bits is not a request.
//
// Threads: plain functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/net/driver/DriverSettings.h"
#include "engine/net/message/Message.h"

namespace qv {

inline constexpr uint32_t MeshProtocolWord = 0x01337f10;

inline constexpr uint32_t kConnectRequestBits = 32 + 1 + 128 + 32 + 32;
inline constexpr size_t kConnectRequestBytes = (kConnectRequestBits + 7) / 8;
inline constexpr size_t kConnectReplyBytes = 5;

struct ConnectRequest {
  Guid protocol;
  uint32_t rate = 0;
  uint32_t connectionValue = 0;
};

struct ConnectReply {
  bool accepted = false;
  bool serverFull = false;  // meaningful when not accepted
};

// True when the packet's first 32 bits are MeshProtocolWord.
bool IsConnectionlessPacket(const uint8_t* bytes, size_t size);

std::vector<uint8_t> EncodeConnectRequest(const ConnectRequest& request);
std::vector<uint8_t> EncodeConnectReply(const ConnectReply& reply);

// False unless the packet is a whole request (kind bit 0, at least kConnectRequestBytes).
bool DecodeConnectRequest(const uint8_t* bytes, size_t size, ConnectRequest* request);
// False unless the packet is a reply (kind bit 1, at least kConnectReplyBytes).
bool DecodeConnectReply(const uint8_t* bytes, size_t size, ConnectReply* reply);

// The driver settings read as the protocol identifier (16 bytes in GUID layout).
Guid ProtocolFromSettings(const DriverSettings& settings);

}  // namespace qv
