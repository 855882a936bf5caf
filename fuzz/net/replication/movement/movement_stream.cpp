// The movement stream reader over arbitrary bits. The first byte picks the rotation encoding, the
// rest is the message body. Properties: every input ends with a status; each accepted entry
// re-encodes to exactly the bits it was read from and holds only finite floats; the skipping
// reader consumes exactly what the decoding reader does; the sink-driven stream reader agrees
// with the entry-by-entry one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/net/replication/movement/ObjectUpdates.h"

namespace {

using namespace qv;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Finite(float v) { return std::isfinite(v); }

void CheckFinite(const ObjectUpdateRecord& r) {
  Check(Finite(r.position.x) && Finite(r.position.y) && Finite(r.position.z));
  Check(Finite(r.rotation.x) && Finite(r.rotation.y) && Finite(r.rotation.z) && Finite(r.rotation.w));
  for (const TrackerRecord& t : r.trackers) Check(Finite(t.rate) && Finite(t.weight));
}

// The bits of `source` in [from, to) equal the whole of `encoded`.
void CheckSameBits(const CMessageReader& source, uint32_t from, uint32_t to, CMessageWriter& encoded) {
  CMessageReader expected(source);
  expected.Seek(from);
  CMessageReader actual(encoded);
  Check(actual.GetLength() == to - from);
  for (uint32_t left = to - from; left > 0;) {
    const uint32_t n = left < 32 ? left : 32;
    Check(expected.ReadBits(n) == actual.ReadBits(n));
    left -= n;
  }
}

struct EvenIdsSink : IMovementStreamSink {
  uint32_t times = 0;
  uint32_t records = 0;
  void OnServerTime(uint32_t) override { ++times; }
  bool IsKnownObject(uint16_t index) override { return index % 2 == 0; }
  bool OnObjectUpdate(const ObjectUpdateRecord& record) override {
    CheckFinite(record);
    ++records;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const RotationEncoding encoding = (data[0] & 1) ? RotationEncoding::Compressed : RotationEncoding::Full;
  CMessageReader message;
  message.InitFromBytes(data + 1, static_cast<uint32_t>(size - 1));

  // Entry by entry, re-encoding each accepted one.
  CMessageReader reader(message);
  MovementEntry entry;
  MovementReadStatus status = MovementReadStatus::Ok;
  uint32_t times = 0;
  uint32_t evenRecords = 0;
  while (reader.GetBitsLeft() > 0) {
    const uint32_t start = reader.GetPosition();
    status = ReadMovementEntry(reader, encoding, entry);
    Check(reader.GetPosition() <= reader.GetLength());
    if (status != MovementReadStatus::Ok) break;
    CMessageWriter encoded;
    if (entry.isServerTime) {
      ++times;
      WriteServerTimeRecord(entry.serverTimeMs, encoded);
    } else {
      CheckFinite(entry.record);
      if (entry.record.index % 2 == 0) ++evenRecords;
      EncodeObjectUpdateRecord(entry.record, encoding, encoded);
      // Skipping the same body ends at the same place with the same verdict.
      CMessageReader skipper(message);
      skipper.Seek(start + 16);
      Check(SkipObjectUpdateBody(skipper, encoding) == MovementReadStatus::Ok);
      Check(skipper.GetPosition() == reader.GetPosition());
    }
    CheckSameBits(message, start, reader.GetPosition(), encoded);
  }

  // The stream reader reaches the same verdict, skipping odd ids.
  CMessageReader streamReader(message);
  EvenIdsSink sink;
  const MovementReadStatus streamStatus = ReadMovementStream(streamReader, encoding, sink);
  Check(streamStatus == status);
  Check(sink.times == times);
  Check(sink.records == evenRecords);
  return 0;
}
