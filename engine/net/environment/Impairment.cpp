/*
 * Turns one datagram into zero, one or two copies, each with its own delay, and keeps the counters
 * in step. Decide rolls loss once for the whole datagram, then duplication, then truncation,
 * corruption and delay separately for each copy. The rolls come from one seeded generator, so
 * adding, removing or reordering them changes what a given seed produces.
 */
#include "engine/net/environment/Impairment.h"

#include <algorithm>

namespace qv {

void NetLinkCounters::AddQueued(size_t bytes) {
  ++queued;
  bytesInFlight += bytes;
  maxQueued = std::max(maxQueued, queued);
  maxBytesInFlight = std::max(maxBytesInFlight, bytesInFlight);
}

void NetLinkCounters::RemoveQueued(size_t bytes) {
  --queued;
  bytesInFlight -= bytes;
}

namespace {

template <typename F>
void ForEach(NetLinkCounters* link, NetLinkCounters* total, F&& f) {
  if (link) f(*link);
  if (total) f(*total);
}

}  // namespace

// Flips one random bit and, when a filter is set, keeps the flip only if the filter returns true.
// Bit 13 is byte 1 with mask 0x20. The bytes must not be empty, or there is no bit to pick.
bool CImpairmentModel::Corrupt(std::vector<uint8_t>* bytes) {
  const uint32_t bitCount = static_cast<uint32_t>(bytes->size() * 8);
  const int tries = filter_ ? kMaxCorruptionTries : 1;
  for (int i = 0; i < tries; ++i) {
    const uint32_t bit = random_.NextBelow(bitCount);
    uint8_t& byte = (*bytes)[bit / 8];
    byte ^= static_cast<uint8_t>(1u << (bit % 8));
    if (!filter_ || filter_(bytes->data(), bytes->size())) return true;
    // The same XOR again restores the bit, so the next try starts from the unchanged copy.
    byte ^= static_cast<uint8_t>(1u << (bit % 8));
  }
  return false;
}

void CImpairmentModel::Decide(const ImpairmentSettings& settings, const uint8_t* data, size_t size,
                              std::vector<ImpairedCopy>* copies, NetLinkCounters* link,
                              NetLinkCounters* total) {
  copies->clear();
  ForEach(link, total, [](NetLinkCounters& c) { ++c.sent; });
  if (random_.Chance(settings.lossRate)) {
    ForEach(link, total, [](NetLinkCounters& c) { ++c.lost; });
    return;
  }
  const int copyCount = random_.Chance(settings.duplicateRate) ? 2 : 1;
  if (copyCount == 2) ForEach(link, total, [](NetLinkCounters& c) { ++c.duplicated; });

  for (int i = 0; i < copyCount; ++i) {
    ImpairedCopy copy;
    copy.bytes.assign(data, data + size);
    if (random_.Chance(settings.truncateRate) && !copy.bytes.empty()) {
      copy.bytes.resize(random_.NextBelow(static_cast<uint32_t>(copy.bytes.size())));
      copy.truncated = true;
    }
    // Truncation may have left no bytes, so emptiness is tested again here.
    if (random_.Chance(settings.corruptRate) && !copy.bytes.empty()) {
      if (!Corrupt(&copy.bytes)) {
        ForEach(link, total, [](NetLinkCounters& c) { ++c.lost; });
        continue;
      }
      copy.corrupted = true;
    }
    uint64_t delay = settings.delayMs;
    if (settings.jitterMs) delay += random_.NextBelow(settings.jitterMs + 1);
    if (random_.Chance(settings.reorderRate)) {
      // With a maximum of 20 the extra is 1 to 20 ms; a maximum of 0 counts as 1.
      delay += 1 + random_.NextBelow(std::max<uint32_t>(settings.reorderExtraMaxMs, 1));
      copy.reordered = true;
    }
    // Far beyond any test; keeps due times within half the clock's range.
    copy.delayMs = static_cast<uint32_t>(std::min<uint64_t>(delay, 0x7fffffffu));
    ForEach(link, total, [&](NetLinkCounters& c) {
      c.truncated += copy.truncated;
      c.corrupted += copy.corrupted;
      c.reordered += copy.reordered;
    });
    copies->push_back(std::move(copy));
  }
}

}  // namespace qv
