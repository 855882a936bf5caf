/*
 * Decodes the bodies of engine messages after the dispatch has consumed the id. Fixed-width fields
 * are checked against the bits left before they are read, and a false answer tells the handler to
 * drop the message. Payloads and embedded messages come out as readers of their own, set to their
 * first bit. Field order and widths must match the write functions bit for bit.
 */
#include <bit>
#include <cstring>

#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetObjectRefs.h"

namespace qv {
namespace {

bool HasBits(const CMessageReader& reader, uint32_t bits) { return reader.GetBitsLeft() >= bits; }

// The embedded-message form; the size is clamped to what is left, and the bits are skipped.
void ReadEmbedded(CMessageReader& reader, CMessageReader* message) {
  // The caller has already checked that the 32 size bits are there. A size of 100 with 60 bits
  // left becomes 60.
  uint32_t size = reader.ReadBits(32);
  if (size > reader.GetBitsLeft()) size = reader.GetBitsLeft();
  // The range starts at the current position, so it must be taken before the skip below moves the
  // reader past it.
  message->InitRange(reader, reader.GetPosition(), size);
  message->Seek(0);
  reader.Skip(size);
}

// Takes all that is left and moves the reader to its end. Nothing left gives an empty payload, not
// a failure.
void ReadRest(CMessageReader& reader, CMessageReader* payload) {
  payload->InitTail(reader, reader.GetPosition());
  payload->Seek(0);
  reader.Seek(reader.GetLength());
}

// An object reference followed by an embedded message; the reference's reader decides the kind.
template <class ReadRef>
bool ReadObjectMessage(CMessageReader& reader, ObjectMessageBody* body, ReadRef readRef) {
  if (!HasBits(reader, 2)) return false;
  body->object = readRef(reader);
  // Stops before the size is read, so body->message is untouched when the object does not resolve.
  if (reader.IsMalformed() || body->object == nullptr) return false;
  if (!HasBits(reader, 32)) return false;
  ReadEmbedded(reader, &body->message);
  return true;
}

}  // namespace

// The name follows the sender: a message from a client is decoded on the server, hence the server
// kind of reference.
bool ReadClientObjectMessage(CMessageReader& reader, ObjectMessageBody* body) {
  return ReadObjectMessage(reader, body, [](CMessageReader& r) { return ReadServerObjectRef(r); });
}

bool ReadServerObjectMessage(CMessageReader& reader, ObjectMessageBody* body) {
  return ReadObjectMessage(reader, body,
                           [](CMessageReader& r) { return ReadClientObjectRef(r, kNetMessageDefaultOwner); });
}

bool ReadRateCode(CMessageReader& reader, uint16_t* code) {
  if (!HasBits(reader, 16)) return false;
  *code = static_cast<uint16_t>(reader.ReadBits(16));
  return true;
}

bool ReadConsoleLine(CMessageReader& reader, char* line) {
  const uint32_t before = reader.GetPosition();
  const uint32_t count = reader.ReadString(line, kConsoleLineSize);
  // A terminator that was really on the wire took its own 8 bits; one invented by reading past
  // the end did not.
  const bool terminated = reader.GetPosition() - before == (count + 1) * 8;
  // The line "quit" has count 4 and must advance the reader by 40 bits; without its terminator it
  // advances only 32. The longest accepted line has 1023 characters.
  if (!terminated || count >= kConsoleLineSize) {
    line[0] = '\0';
    return false;
  }
  return true;
}

bool ReadPlayerMessage(CMessageReader& reader, PlayerMessageBody* body) {
  body->playerIndex = 0;  // the index takes no bits
  ReadRest(reader, &body->payload);
  return true;
}

bool ReadClientMessage(CMessageReader& reader, CMessageReader* payload) {
  ReadRest(reader, payload);
  return true;
}

bool ReadBundleReady(CMessageReader& reader, BundleReadyBody* body) {
  // 32 bits of hash and 1 flag bit.
  if (!HasBits(reader, 33)) return false;
  body->nameHash = reader.ReadBits(32);
  body->flag = reader.ReadBit();
  return true;
}

bool ReadNetVersion(CMessageReader& reader, NetVersionBody* body) {
  if (!HasBits(reader, 64)) return false;
  body->version = reader.ReadBits(32);
  body->serverRate = reader.ReadBits(32);
  return true;
}

bool ReadServerSignal(CMessageReader& /*reader*/) { return true; }

bool ReadWorldInfo(CMessageReader& reader, WorldInfoBody* body) {
  // Only the time is required; a message that ends early in the name is still accepted.
  if (!HasBits(reader, 64)) return false;
  // The bit pattern is reinterpreted, not converted, so the time arrives exactly as it was
  // written.
  body->gameTime = std::bit_cast<double>(reader.ReadBits64(64));
  // Bounded by the message and the buffer; always terminated.
  reader.ReadString(body->worldName, kWorldNameSize);
  return true;
}

bool ReadServerTimeHeader(CMessageReader& reader, ServerTimeBody* body) {
  body->hasTime = false;
  body->ms = 0;
  // Too few bits for a marker means a body without a time, which is valid; hasTime stays false.
  if (!HasBits(reader, 16)) return true;
  const uint32_t start = reader.GetPosition();
  if (reader.ReadBits(16) != kServerTimeMarker) {
    // These 16 bits belong to whatever follows, so they are given back for the next reader.
    reader.Seek(start);
    return true;
  }
  if (!HasBits(reader, 32)) return false;
  body->hasTime = true;
  body->ms = reader.ReadBits(32);
  return true;
}

bool ReadClientId(CMessageReader& reader, ClientIdBody* body) {
  // 8 bits of client id and 1 bit for local.
  if (!HasBits(reader, 9)) return false;
  body->playerIndex = 0;  // the index takes no bits
  body->clientId = static_cast<uint8_t>(reader.ReadBits(8));
  body->local = reader.ReadBit();
  return true;
}

bool ReadServerMessage(CMessageReader& reader, CMessageReader* payload) {
  ReadRest(reader, payload);
  return true;
}

}  // namespace qv
