/*
 * Turns the start, state and data records into node messages and back. A record's WriteTo fills a
 * bit stream, ToReadMessage makes a message of those bits, and CreateWriter puts the 4-bit id in
 * front of it. In the other direction ReadFrom checks the length once and leaves the fields to
 * ReadFields. WriteTo and ReadFields of a record must keep the same field order and widths, and
 * the widths must add up to its kBits.
 */
#include "engine/net/mesh/statemachine/NSMMessages.h"

#include "engine/net/mesh/NetMeshFace.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {

template <class Record>
CNetMessageWrite* NSMMessage<Record>::CreateWriter() const {
  CNetMessageWrite* message = CreatePlainWriteMessage();
  if (message == nullptr) return nullptr;
  message->AddRef();
  message->WriteBits(kMeshMessageStateMachine, 4);
  if (CNetMessageRead* body = ToReadMessage()) {
    message->WriteMessageRaw(body);
    body->Release();
  }
  return message;
}

template <class Record>
CNetMessageRead* NSMMessage<Record>::ToReadMessage() const {
  CMessageWriter writer;
  static_cast<const Record*>(this)->WriteTo(writer);
  CMessageReader bits(writer);
  CNetMessageRead* message = CreatePlainReadMessage(bits);
  if (message != nullptr) message->AddRef();
  return message;
}

template <class Record>
bool NSMMessage<Record>::ReadFrom(CMessageReader& reader, bool skipId) {
  // A start record needs 128 bits, or 132 with the id in front. Testing the whole length before
  // the first read is what leaves the record untouched on a short message.
  const uint32_t need = Record::kBits + (skipId ? 4 : 0);
  if (reader.GetBitsLeft() < need) return false;
  if (skipId) reader.ReadBits(4);
  static_cast<Record*>(this)->ReadFields(reader);
  return true;
}

// The template bodies are in this file only, so a new record type needs its instantiation here as
// well as the extern line in the header.
template struct NSMMessage<NSMStartMessage>;
template struct NSMMessage<NSMStateMessage>;
template struct NSMMessage<NSMDataMessage>;

void NSMStartMessage::WriteTo(CMessageWriter& writer) const {
  writer.WriteBits(kind, 32);
  writer.WriteBits(typeId, 32);
  writer.WriteBits(machineId, 32);
  writer.WriteBits(parameter, 32);  // the byte and its three zero bytes
}

void NSMStartMessage::ReadFields(CMessageReader& reader) {
  kind = reader.ReadBits(32);
  typeId = reader.ReadBits(32);
  machineId = reader.ReadBits(32);
  // Takes all 32 bits, so that the reader ends exactly where the extra message begins, and keeps
  // the low byte: 0x00000105 gives 5.
  parameter = static_cast<uint8_t>(reader.ReadBits(32));
}

void NSMStateMessage::WriteTo(CMessageWriter& writer) const {
  writer.WriteBits(kind, 32);
  writer.WriteBits(machineId, 32);
  writer.WriteBits(state, 32);
}

void NSMStateMessage::ReadFields(CMessageReader& reader) {
  kind = reader.ReadBits(32);
  machineId = reader.ReadBits(32);
  state = reader.ReadBits(32);
}

void NSMDataMessage::WriteTo(CMessageWriter& writer) const {
  writer.WriteBits(kind, 32);
  writer.WriteBits(value, 32);
}

void NSMDataMessage::ReadFields(CMessageReader& reader) {
  kind = reader.ReadBits(32);
  value = reader.ReadBits(32);
}

}  // namespace qv
