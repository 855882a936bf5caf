// The fixed records of net state machine messages (id 14). Each record is a run of 32-bit fields
// written least significant bit first, so its bits read as the little-endian bytes of the
// record; byte-wide fields are followed by zero padding to 32 bits. Records are written and read
// field by field, never copied as structs.
//
// An id-14 node message is the 4-bit id, a start or state record, then optionally the bits of a
// machine's extra message (a data record and what the machine adds).
#pragma once

#include <cstdint>

#include "engine/net/message/Message.h"

namespace qv {

class CNetMessageRead;
class CNetMessageWrite;

enum NSMMessageKind : uint32_t {
  kNSMStartKind = 1,
  kNSMStateKind = 2,
};

// The parts every record kind shares: make a write message led by id 14, make a read message of
// the record's bytes alone, write into a bit stream, read from one.
template <class Record>
struct NSMMessage {
  // A plain write message: the 4-bit id 14 and the record. One reference.
  CNetMessageWrite* CreateWriter() const;
  // A plain read message of the record's bytes alone. One reference.
  CNetMessageRead* ToReadMessage() const;
  // Reads the record (after a 4-bit id when `skipId`); false when the bits run out first, in
  // which case the record is left as it was.
  bool ReadFrom(CMessageReader& reader, bool skipId = false);
};

struct NSMStartMessage : NSMMessage<NSMStartMessage> {
  static constexpr uint32_t kBits = 128;
  uint32_t kind = kNSMStartKind;
  uint32_t typeId = 0;
  uint32_t machineId = 0;
  uint8_t parameter = 0;
  void WriteTo(CMessageWriter& writer) const;
  void ReadFields(CMessageReader& reader);
};

struct NSMStateMessage : NSMMessage<NSMStateMessage> {
  static constexpr uint32_t kBits = 96;
  uint32_t kind = kNSMStateKind;
  uint32_t machineId = 0;
  uint32_t state = 0;
  void WriteTo(CMessageWriter& writer) const;
  void ReadFields(CMessageReader& reader);
};

struct NSMDataMessage : NSMMessage<NSMDataMessage> {
  static constexpr uint32_t kBits = 64;
  uint32_t kind = 0;
  uint32_t value = 0;
  void WriteTo(CMessageWriter& writer) const;
  void ReadFields(CMessageReader& reader);
};

extern template struct NSMMessage<NSMStartMessage>;
extern template struct NSMMessage<NSMStateMessage>;
extern template struct NSMMessage<NSMDataMessage>;

}  // namespace qv
