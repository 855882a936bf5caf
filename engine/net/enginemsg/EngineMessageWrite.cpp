/*
 * Builds engine messages as a 4-bit id followed by the body, in the order and widths the read
 * functions expect, so both sides must change together. A payload carries no length because its
 * reader takes everything that is left, so nothing may follow it. An embedded message states its
 * size first. The object reference kind follows the sending side.
 */
#include <bit>

#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/netmessage/NetObjectRefs.h"

namespace qv {
namespace {

void WriteId(CMessageWriter& writer, uint32_t id) { writer.WriteBits(id, kEngineMessageIdBits); }

// The embedded-message form: its size in bits, then its whole range.
void WriteEmbedded(CMessageWriter& writer, const CMessageReader& message) {
  // The full length is written, whatever the message's own read position is.
  writer.WriteBits(message.GetLength(), 32);
  writer.WriteMessage(message);
}

}  // namespace

uint16_t RateCodeFromBitsPerSecond(uint32_t bitsPerSecond) {
  // The division rounds down: 100000 gives 12, which stands for 96000, and rates below 8000 give
  // 0.
  const uint32_t code = bitsPerSecond / kRateCodeUnit;
  // Without the limit the cast would keep only the low 16 bits, turning 65536 into 0. The top code
  // stands for 524280000 bits per second.
  return static_cast<uint16_t>(code > 0xFFFF ? 0xFFFF : code);
}

void WriteClientObjectMessage(CMessageWriter& writer, const CEngineObject* object,
                              const CMessageReader& message) {
  WriteId(writer, kClientMsgObjectMessage);
  WriteClientObjectRef(writer, object);
  WriteEmbedded(writer, message);
}

void WriteRateCode(CMessageWriter& writer, uint16_t code) {
  WriteId(writer, kClientMsgRateCode);
  writer.WriteBits(code, 16);
}

void WriteConsoleLine(CMessageWriter& writer, const char* line) {
  WriteId(writer, kClientMsgConsoleLine);
  writer.WriteString(line);
}

void WritePlayerMessage(CMessageWriter& writer, const CMessageReader& payload) {
  WriteId(writer, kClientMsgPlayerMessage);
  // The bits after the id are the same as in WriteClientMessage; only the id tells the server that
  // a player is meant.
  writer.WriteMessage(payload);
}

void WriteClientMessage(CMessageWriter& writer, const CMessageReader& payload) {
  WriteId(writer, kClientMsgMessage);
  writer.WriteMessage(payload);
}

void WriteBundleReady(CMessageWriter& writer, uint32_t nameHash, bool flag) {
  WriteId(writer, kClientMsgBundleReady);
  writer.WriteBits(nameHash, 32);
  writer.WriteBits(flag ? 1 : 0, 1);
}

void WriteNetVersion(CMessageWriter& writer, uint32_t version, uint32_t serverRate) {
  WriteId(writer, kServerMsgNetVersion);
  writer.WriteBits(version, 32);
  writer.WriteBits(serverRate, 32);
}

void WriteServerSignal(CMessageWriter& writer) {
  WriteId(writer, kServerMsgSignal);
  // Together with the id this makes the message exactly 8 bits long.
  writer.WriteBits(0, 4);
}

void WriteWorldInfo(CMessageWriter& writer, double gameTime, const char* worldName) {
  WriteId(writer, kServerMsgWorldInfo);
  writer.WriteBits64(std::bit_cast<uint64_t>(gameTime), 64);
  writer.WriteString(worldName);
}

void WriteServerTimeHeader(CMessageWriter& writer, uint32_t id, uint32_t serverMs) {
  WriteId(writer, id);
  // The marker is how ReadServerTimeHeader recognises that a time follows. Records appended by the
  // caller start at bit 52, after id, marker and time.
  writer.WriteBits(kServerTimeMarker, 16);
  writer.WriteBits(serverMs, 32);
}

void WriteClientId(CMessageWriter& writer, uint8_t clientId, bool local) {
  WriteId(writer, kServerMsgClientId);
  writer.WriteBits(clientId, 8);
  writer.WriteBits(local ? 1 : 0, 1);
}

void WriteServerMessage(CMessageWriter& writer, const CMessageReader& payload) {
  WriteId(writer, kServerMsgMessage);
  writer.WriteMessage(payload);
}

void WriteServerObjectMessage(CMessageWriter& writer, const CEngineObject* object,
                              const CMessageReader& message) {
  WriteId(writer, kServerMsgObjectMessage);
  // ReadServerObjectMessage decodes this with the client kind's reader, so the two reference
  // functions must stay a pair.
  WriteServerObjectRef(writer, object);
  WriteEmbedded(writer, message);
}

}  // namespace qv
