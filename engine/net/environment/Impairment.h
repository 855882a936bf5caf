// The impairment model: what an imperfect network does to one datagram. The simulated network
// and the impaired socket wrapper both decide through CImpairmentModel, so a seed and a schedule
// of datagrams give the same fates in both.
//
// Threads: none of its own. A CImpairmentModel is used under its owner's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/net/environment/SeededRandom.h"

namespace qv {

// Per-datagram chances are in [0, 1]. Each copy of a datagram is impaired independently.
struct ImpairmentSettings {
  double lossRate = 0.0;       // the datagram vanishes
  double duplicateRate = 0.0;  // one extra copy is delivered
  double reorderRate = 0.0;    // a copy is held back 1..reorderExtraMaxMs more
  uint32_t reorderExtraMaxMs = 20;
  uint32_t delayMs = 0;       // every copy
  uint32_t jitterMs = 0;      // plus 0..jitterMs, uniform
  double corruptRate = 0.0;   // one random bit of a copy is flipped
  double truncateRate = 0.0;  // a copy is cut to a random shorter length (0..size-1 bytes)
};

// Told whether a corrupted datagram would be caught by the receiver's checksum (true = caught).
using CorruptionFilter = std::function<bool(const uint8_t* data, size_t size)>;

// Counters of one link, or of a whole network. Every datagram sent and every copy made ends up
// in exactly one of delivered, lost, tooLong or discarded, or is still queued:
//   sent + duplicated == delivered + lost + tooLong + discarded + queued.
struct NetLinkCounters {
  uint64_t sent = 0;        // datagrams handed to SendTo
  uint64_t delivered = 0;   // copies handed whole to a receiver
  uint64_t lost = 0;        // dropped on the way: loss, partition, no receiver, or a corruption
                            // the filter never accepted
  uint64_t duplicated = 0;  // extra copies made
  uint64_t corrupted = 0;   // copies with a flipped bit (counted when made)
  uint64_t truncated = 0;   // copies cut short on the way (counted when made)
  uint64_t reordered = 0;   // copies held back by the reorder chance
  uint64_t tooLong = 0;     // reached a receive buffer too small for them (reported kTruncated)
  uint64_t discarded = 0;   // still waiting when their receiver closed
  uint64_t queued = 0;      // copies waiting for their due time or their reader now
  uint64_t bytesInFlight = 0;
  uint64_t maxQueued = 0;
  uint64_t maxBytesInFlight = 0;

  void AddQueued(size_t bytes);
  void RemoveQueued(size_t bytes);
};

// One copy on its way: its bytes (after truncation and corruption) and when it is due.
struct ImpairedCopy {
  std::vector<uint8_t> bytes;
  uint32_t delayMs = 0;
  bool corrupted = false;
  bool truncated = false;
  bool reordered = false;
};

class CImpairmentModel {
 public:
  // Bits tried before a corrupted copy that the filter never accepts is dropped instead.
  static constexpr int kMaxCorruptionTries = 64;

  explicit CImpairmentModel(uint64_t seed) : random_(seed) {}
  void Reseed(uint64_t seed) { random_.Seed(seed); }
  void SetCorruptionFilter(CorruptionFilter filter) { filter_ = std::move(filter); }

  // Decides the fate of one datagram: fills `copies` (cleared first) with 0, 1 or 2 copies and
  // counts the datagram as sent, its extra copy, its losses and its impairments into every
  // non-null counter set. Queueing and delivery are counted by the caller.
  void Decide(const ImpairmentSettings& settings, const uint8_t* data, size_t size,
              std::vector<ImpairedCopy>* copies, NetLinkCounters* link, NetLinkCounters* total);

 private:
  // False when the copy has to be dropped (the filter accepted none of the bits tried).
  bool Corrupt(std::vector<uint8_t>* bytes);

  Pcg32 random_;
  CorruptionFilter filter_;
};

}  // namespace qv
